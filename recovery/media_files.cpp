/*
 * Saves one found file into a chosen folder without replacing anything there. The content goes
 * into a partial file first, and only a complete one is offered to the folder, under one name
 * after another until one is free. Failures of writing or naming are noted on the folder object; a
 * missing folder or an abort is not.
 */
#include "recovery/media_files.h"

#include <cerrno>
#include <optional>

#include "foundation/flags.h"
#include "foundation/log.h"
#include "foundation/target_folder.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/partial_file.h"

namespace {

// Names tried before giving up: far more than any folder holds of one name.
constexpr int kMaxNumberedNames = 100000;

}  // namespace

std::string MediaSaveName(std::string_view name, std::string_view fallback) { return CleanBaseName(name, fallback); }

TMediaSaveResult SaveUnderFreeName(const TTargetFolder& folder, std::string_view name, std::string_view fallback,
                                   const TFileContentWriter& write, std::string* saved_path) {
  const std::string& base = folder.Path();
  if (!folder.Ok()) {
    WriteLog("'" + base + "' is not exsit!");
    return TMediaSaveResult::FolderMissing;
  }
  const std::string file_name = MediaSaveName(name, fallback);
  const std::string extension = ExtractFileExt(file_name);
  const std::string stem = file_name.substr(0, file_name.size() - extension.size());
  std::string target = file_name;
  TPartialFile file(folder.Descriptor(), 0644);
  // The writer is not called when the partial file could not be created; that error then takes the
  // same path as a failed write.
  const int write_error = file.Ok() ? write(file.Descriptor()) : file.ErrorCode();
  if (write_error != 0) {
    WriteLog("Cannot save " + base + target + ": " + SysErrorMessage(write_error));
    folder.NoteNotSaved(target, write_error);
    return TMediaSaveResult::Failed;
  }
  for (int n = 0;; ++n) {
    if (!IsPathUnder(base, base + target)) {
      folder.NoteNotSaved(file_name, EINVAL);
      return TMediaSaveResult::Failed;
    }
    const int error = folder.PublishFile(file, target);
    if (error == 0) {
      if (saved_path != nullptr) *saved_path = base + target;
      return TMediaSaveResult::Saved;
    }
    if (error != EEXIST) {
      WriteLog("Cannot save " + base + target + ": " + SysErrorMessage(error));
      folder.NoteNotSaved(target, error);
      return TMediaSaveResult::Failed;
    }
    // This loop looks at the abort flag only after a name proved taken, so a free first name is
    // not given up here.
    if (ScanAborted()) return TMediaSaveResult::Aborted;
    if (n >= kMaxNumberedNames) {
      folder.NoteNotSaved(file_name, EEXIST);
      return TMediaSaveResult::Failed;
    }
    // With IMG_1.JPG taken, round 0 sets IMG_1_0.JPG and round 1 sets IMG_1_1.JPG; the last try,
    // in round 100000, is IMG_1_99999.JPG.
    target = stem + "_" + std::to_string(n) + extension;
  }
}

TMediaSaveResult SaveUnderFreeName(const std::string& folder, std::string_view name, std::string_view fallback,
                                   const TFileContentWriter& write, std::string* saved_path) {
  // The temporary folder object lives until the call that refers to it has returned.
  return SaveUnderFreeName(TTargetFolder::Open(folder), name, fallback, write, saved_path);
}
