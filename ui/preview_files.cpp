#include "ui/preview_files.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "recovery/media_files.h"

TPreviewFiles::TPreviewFiles() = default;
TPreviewFiles::~TPreviewFiles() = default;

std::string TPreviewFiles::Folder() const { return folder_ ? folder_->Path() : std::string(); }

std::string TPreviewFiles::Make(const std::string& name, std::string_view fallback,
                                const std::function<bool(const std::string& folder)>& save) {
  if (!folder_) folder_ = std::make_unique<ScopedTempFolder>("preview_");
  // A new folder for every copy: the copy keeps its own name, and a name that is taken (a
  // copy still open in a viewer) is never written over.
  std::string folder;
  for (;;) {
    folder = folder_->Path() + std::to_string(next_++) + "/";
    if (mkdir(folder.c_str(), 0700) == 0) break;
    if (errno != EEXIST) return {};
  }
  if (!save(folder)) return {};
  const std::string path = folder + MediaSaveName(name, fallback);
  return FileExists(path) ? path : std::string();
}
