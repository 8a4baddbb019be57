/*
 * Each picker fills a TChooserRequest for a folder, has RunChooserInApplication show it and turns
 * the optional path that comes back into its own result. BrowseForFolder keeps its request so that
 * it can run it again after a refused name; ChooseFolder and PickFolder go through
 * ChooseWithNewFolders and ask once. A cancelled chooser leaves PickFolder's folder as it was but
 * empties ChooseFolder's result. Nothing is kept between calls.
 */
#include "foundation/gui/folder_pickers.h"

#include <cstdio>
#include <exception>

#include "foundation/system_folders.h"
#include "platform/base/files.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"

namespace {

constexpr int kUserProfileFolder = 11;

std::string UserProfileFolder() {
  std::string profile;
  GetSpecialFolderPath(kUserProfileFolder, profile);
  return ExcludeTrailingPathDelimiter(profile);
}

std::string ParentFolder(const std::string& path) { return ExcludeTrailingPathDelimiter(ExtractFilePath(path)); }

std::string InvalidPathText(const std::string& name) {
  // The first call only measures: with no buffer snprintf returns the length without the closing
  // null. The second may write size() + 1 characters, as the null falls on the one the string
  // already ends with.
  const int size = std::snprintf(nullptr, 0, SInvalidPath, name.c_str());
  std::string text(static_cast<std::size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, SInvalidPath, name.c_str());
  return text;
}

HWND OwnerWindow(TWinControl* owner) {
  if (owner != nullptr && owner->HandleAllocated()) return owner->Handle();
  return Application().Handle();
}

// The chooser in `start`, with `chosen` picked in its folder ("": none, the chooser opens inside
// `start`); new folders may be made.
std::optional<std::string> ChooseWithNewFolders(HWND owner, const std::string& title, const std::string& start,
                                                const std::string& chosen) {
  TChooserRequest request;
  request.kind = TChooserKind::Folder;
  request.owner = owner;
  request.title = title;
  request.folder = start;
  request.file_name = chosen;
  request.create_folders = true;
  return RunChooserInApplication(request);
}

}  // namespace

bool BrowseForFolder(const std::string& title, const std::string& root, std::string& folder, TWinControl* owner,
                     unsigned options) {
  if (!DirectoryExists(folder)) folder.clear();
  TChooserRequest request;
  request.kind = TChooserKind::Folder;
  request.owner = OwnerWindow(owner);
  request.title = title;
  // From here `folder` is an existing folder or empty: "/data/a" opens the chooser there, while ""
  // opens it at `root` with nothing picked.
  request.folder = folder.empty() ? root : folder;
  request.file_name = folder;
  request.create_folders = (options & kBrowseNewFolder) != 0;
  for (;;) {
    const std::optional<std::string> chosen = RunChooserInApplication(request);
    if (!chosen) return false;
    if ((options & kBrowseValidate) != 0 && !DirectoryExists(*chosen)) {
      // The chooser stays: the error box, then the chooser again where the user was.
      ShowErrorBox(InvalidPathText(*chosen));
      // For a refused "/data/a/x" the chooser reopens in "/data/a" if that exists, else where it
      // started before.
      request.folder = DirectoryExists(ParentFolder(*chosen)) ? ParentFolder(*chosen) : request.folder;
      request.file_name.clear();
      continue;
    }
    folder = *chosen;
    return true;
  }
}

void ChooseFolder(const std::string& title, TCustomForm* owner, const std::string& start_path, std::string& result) {
  try {
    NearestExistingFolder(start_path, result);
    // Inside that folder, where the user can make the one the data should go to.
    const std::optional<std::string> chosen = ChooseWithNewFolders(OwnerWindow(owner), title, result, "");
    result = chosen ? *chosen : std::string();
  } catch (const std::exception&) {
    // By now `result` may hold the start folder, which the caller would take for a choice.
    result.clear();
  }
}

bool PickFolder(HWND owner, const std::string& title, const std::string& root, std::string& folder) {
  const std::optional<std::string> chosen = ChooseWithNewFolders(owner, title, folder.empty() ? root : folder, folder);
  if (!chosen || chosen->empty()) return false;
  folder = *chosen;
  return true;
}

void NearestExistingFolder(const std::string& path, std::string& result) {
  result = ExcludeTrailingPathDelimiter(path);
  while (!DirectoryExists(result)) {
    const std::string parent = ParentFolder(result);
    // A missing "a/b" goes to "a", then to "", whose parent is "" again; without this test the
    // loop would never end.
    if (parent == result) {
      result = UserProfileFolder();
      return;
    }
    result = parent;
  }
}
