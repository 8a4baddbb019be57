// The start page's backup list: the backups of a folder, newest first, and the scan of one.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "controls/page_note.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "device/backup_folder.h"
#include "device/backup_rotation.h"
#include "device/plist_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/flags.h"
#include "foundation/log.h"
#include "foundation/gui/folder_pickers.h"
#include "foundation/usage_statistics.h"
#include "listview/item_quick_list.h"
#include "listview/list_item.h"
#include "listview/list_items.h"
#include "listview/sk_list_view.h"
#include "platform/base/files.h"
#include "platform/os/backup_location.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/gfx/drawable_text.h"
#include "ui/exit_cleanup.h"
#include "ui/main_form.h"
#include "ui/msg_box.h"
#include "ui/start_page.h"

namespace {

// A folder itself, not a link to one: a backup is read only where it lies.
bool IsPlainFolder(const std::string& path) {
  struct stat st;
  return lstat(ExcludeTrailingPathDelimiter(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A device-given name as a list row shows it: control characters (which the list reads as
// cell kinds and line breaks) become blanks, and no more than a line ever shows is kept, so a
// name of megabytes costs the list what a short one does.
std::string ShownName(const std::string& name) {
  std::string shown(LeadingCharacters(name, kShownLineCharacters));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return Trim(shown);
}

// Letter by letter with ASCII case folded, up to the first difference: two names cost what
// their common start does, never a copy of either.
int CompareNames(std::string_view a, std::string_view b) {
  const auto fold = [](char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end(),
                                    [&](char p, char q) { return fold(p) == fold(q); });
  if (x != a.end() && y != b.end()) return fold(*x) < fold(*y) ? -1 : 1;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The fourth sub-item of a row whose backup did not read.
constexpr char kUnreadableMark[] = "unreadable";

bool IsUnreadableRow(TListItem* item) {
  return item != nullptr && item->SubItems()->Count() > 3 && item->SubItems()->Strings(3) == kUnreadableMark;
}

std::string FolderOf(TListItem* item) {
  return item != nullptr && item->SubItems()->Count() > 1 ? item->SubItems()->Strings(1) : std::string();
}

// A folder with a manifest and something named Info.plist: a backup, also where that is no file
// that reads (it is then listed as one that cannot be read).
bool LooksLikeBackup(const std::string& folder) {
  return IsBackupFolder(folder) || (PathExists(JoinPath(folder, "Info.plist")) && HasBackupManifest(folder));
}

// The backup folders a list of `folder` shows ("" the default folder): the folder itself when it
// is a backup, else its sub-folders that are backups (links are not followed).
std::vector<std::string> BackupCandidates(const std::string& folder) {
  std::vector<std::string> candidates;
  if (folder.empty() || !IsBackupFolder(folder)) {
    const std::string parent = folder.empty() ? GetDefaultBackupDir() : folder;
    if (!parent.empty()) ListFiles(parent, candidates, 1, false, "");
  } else {
    candidates.push_back(folder);
  }
  for (std::string& c : candidates) c = ExcludeTrailingPathDelimiter(c);
  candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                  [](const std::string& c) { return !IsPlainFolder(c) || !LooksLikeBackup(c); }),
                   candidates.end());
  return candidates;
}

// What the list of `folder` depends on: the folder and each sub-folder with the times and sizes
// of the files a backup is listed by. A backup copied in, written, moved or removed changes it.
std::string BackupFolderSignature(const std::string& folder) {
  const std::string top = ExcludeTrailingPathDelimiter(folder.empty() ? GetDefaultBackupDir() : folder);
  if (top.empty()) return {};
  std::vector<std::string> entries;
  ListFiles(top, entries, 1, false, "");
  entries.insert(entries.begin(), top);
  std::string signature;
  for (const std::string& entry : entries) {
    const std::string path = ExcludeTrailingPathDelimiter(entry);
    for (const char* name : {"", "/Info.plist", "/Manifest.plist", "/Manifest.db", "/Manifest.mbdb", "/Status.plist"}) {
      struct stat st;
      if (lstat((path + name).c_str(), &st) != 0) continue;
      signature += path + name + ' ' + std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) +
                   ' ' + std::to_string(st.st_size) + '\n';
    }
  }
  return signature;
}

}  // namespace

int CompareBackupRecs(const TBackupRec& a, const TBackupRec& b) {
  if (a.Date > b.Date) return -1;
  if (a.Date < b.Date) return 1;
  return CompareNames(a.DeviceName, b.DeviceName);
}

bool TFrameHalfPageForm::IsBackupEncrypted(const std::string& folder) {
  cdl_plist_t root = nullptr;
  if (!PlistFromFileShown(root, IncludeTrailingPathDelimiter(folder) + "Manifest.plist")) return false;
  const TPlistPtr manifest(root);
  return manifest && PlistDictGetBool(manifest.get(), "IsEncrypted", false);
}

void TFrameHalfPageForm::LoadBackupList(const std::string& folder) {
  FBackupListLoaded = true;
  btnScanBackup->SetEnabled(false);
  const std::string signature = BackupFolderSignature(folder);
  const std::vector<std::string> candidates = BackupCandidates(folder);
  if (folder.empty()) {
    FListFolder.clear();
    FListSignature = signature;
  }
  if (candidates.empty()) {
    UpdateNoBackupPanel();
    return;
  }
  // The list shows this folder's backups from now on.
  FListFolder = folder;
  FListSignature = signature;

  std::vector<TBackupRec> recs;
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    const std::string& path = *it;
    if (!PathExists(path + "/Info.plist")) continue;
    TBackupRec rec;
    bool own = false;
    ReadBackupSummary(path, rec.DeviceName, &rec.Date, &own, &rec.ProductVersion);
    if (rec.DeviceName.empty()) {
      // A backup whose Info.plist does not read stays in sight: under its folder's name, marked,
      // after the dated ones; why is in the log, and the user is told when picking it.
      WriteLog("Backup list: " + path + " cannot be read. " + BackupSummaryProblem(path));
      rec.DeviceName = ExtractFileName(path);
      rec.Date = 0;
      rec.ProductVersion.clear();
      rec.Unreadable = true;
    }
    // An earlier backup this program moved aside, once a complete backup of the device at
    // least as new stands in its place: the clean-up deletes it.
    if (own && IsLeftoverBackup(path)) continue;
    rec.Path = path;
    recs.push_back(std::move(rec));
  }
  std::stable_sort(recs.begin(), recs.end(), [](const TBackupRec& a, const TBackupRec& b) { return CompareBackupRecs(a, b) < 0; });

  TkListItems* items = lvBackupList->Items();
  items->BeginUpdate();
  try {
    items->Clear();
    for (const TBackupRec& rec : recs) {
      TkListItem* item = items->AddToGroup(-1);
      SetItemCaption(item, ShownName(rec.DeviceName) + (rec.Unreadable ? " " + FUnreadable : std::string()));
      item->SubItems()->Add(rec.Unreadable ? std::string() : DateTimeToStr(rec.Date));
      item->SubItems()->Add(IncludeTrailingPathDelimiter(rec.Path));
      item->SubItems()->Add(rec.ProductVersion);
      item->SubItems()->Add(rec.Unreadable ? kUnreadableMark : "");
      item->SetImageIndex(!rec.Unreadable && IsBackupEncrypted(rec.Path) ? 1 : 0);
    }
  } catch (...) {
    items->EndUpdate();
    throw;
  }
  items->EndUpdate();
  if (items->Count() > 0) {
    lvBackupList->SetSelected(items->Item(0));
    btnScanBackup->SetEnabled(true);
  }
  UpdateNoBackupPanel();
}

void TFrameHalfPageForm::RefreshBackupList() {
  if (!FBackupListLoaded || FBackup) return;
  const std::string signature = BackupFolderSignature(FListFolder);
  if (signature == FListSignature) return;
  const std::string selected = FolderOf(lvBackupList->Selected());
  if (BackupCandidates(FListFolder).empty()) {
    // The folder holds no backup any more: the list empties.
    FListSignature = signature;
    lvBackupList->Items()->Clear();
    btnScanBackup->SetEnabled(false);
    UpdateNoBackupPanel();
    return;
  }
  LoadBackupList(FListFolder);
  for (int i = 0; !selected.empty() && i < lvBackupList->Items()->Count(); ++i) {
    TListItem* item = lvBackupList->Items()->Item(i);
    if (FolderOf(item) == selected) {
      lvBackupList->SetSelected(item);
      break;
    }
  }
}

void TFrameHalfPageForm::BackupWatchTimer(TObject*) {
  if (Showing() && ActivePage() == ptBackupList) RefreshBackupList();
}

void TFrameHalfPageForm::UpdateNoBackupPanel() {
  const bool empty = lvBackupList->AllItems.GetCount() == 0;
  pnlNoBackup->SetVisible(empty);
  if (empty) pnlNoBackup->BringToFront();
  lvBackupList->SetEnabled(!empty);
  // Another folder can be picked whether or not the list shows backups.
  lblImportMore->SetCaption(lblImportBackup->Caption());
  lblImportMore->SetVisible(!empty);
}

void TFrameHalfPageForm::btnScanBackupClick(TObject*) {
  TListItem* item = lvBackupList->Selected();
  if (item == nullptr) return;
  const std::string folder = FolderOf(item);
  if (IsUnreadableRow(item) && DirectoryExists(folder)) {
    // Read again: a backup that has been mended meanwhile is scanned.
    const std::string problem = BackupSummaryProblem(folder);
    if (!problem.empty()) {
      WriteLog("Backup not scanned: " + folder + " cannot be read. " + problem);
      ShowMessage(FUnreadableDes);
      return;
    }
  }
  if (!IsBackupFolder(folder)) {
    ShowMessage(FNoBackUpExist);
    item->Delete();
    if (lvBackupList->AllItems.GetCount() == 0) UpdateNoBackupPanel();
    btnScanBackup->SetEnabled(lvBackupList->Selected() != nullptr);
    return;
  }
  if (IsBackupEncrypted(folder)) {
    // An earlier backup of a device in the default folder becomes the device's current one
    // again; the current one is moved aside, nothing is replaced.
    const std::string path = ExcludeTrailingPathDelimiter(folder);
    const std::string parent = ExtractFilePath(path);
    const std::optional<std::string> id = AsideBackupBase(ExtractFileName(path));
    if (id && SameText(parent, IncludeTrailingPathDelimiter(GetDefaultBackupDir()))) {
      const std::string current = parent + *id;
      std::string moved;
      if (FileExists(current) || DirectoryExists(current)) {
        if (MoveBackupAside(parent, *id, moved) && !moved.empty()) {
          for (int i = 0; i < lvBackupList->Items()->Count(); ++i) {
            TListItem* row = lvBackupList->Items()->Item(i);
            if (FolderOf(row) == current + "/") row->SubItems()->SetStrings(1, moved + "/");
          }
        }
      }
      if (!DirectoryExists(current) && RenameNoReplace(path, current)) {
        item->SubItems()->SetStrings(1, current + "/");
      }
    }
    ShowEncryptHelpBox(FUnCheck);
    return;
  }
  EnableTitleButtons(false);
  ScanSource = 2;
  SetIOSVersionFlag(item->SubItems()->Count() > 2 ? item->SubItems()->Strings(2) : std::string());
  ShowResultsPage(folder, false);
  CountUsage(300);
  CountUsageEx(301);
}

void TFrameHalfPageForm::lvBackupListClick(TObject*) { btnScanBackup->SetEnabled(lvBackupList->Selected() != nullptr); }

void TFrameHalfPageForm::lvBackupListSelectItem(TObject*, TListItem*, bool) {
  btnScanBackup->SetEnabled(lvBackupList->Selected() != nullptr);
}

void TFrameHalfPageForm::lvBackupListColumnClick(TObject*, TListColumn* column) {
  if (column != nullptr) lvBackupList->SortByColumn(column->Index());
}

void TFrameHalfPageForm::lvBackupListCompare(TObject*, TListItem* a, TListItem* b, std::intptr_t data, int& compare) {
  compare = 0;
  if (data == 0) {
    compare = CompareNames(Trim(GetItemCaption(a)), Trim(GetItemCaption(b)));
  } else if (data == 1) {
    // The date texts ("yyyy/mm/dd hh:nn:ss", the date alone at midnight) order as their times.
    const std::string x = a->SubItems()->Count() > 0 ? a->SubItems()->Strings(0) : std::string();
    const std::string y = b->SubItems()->Count() > 0 ? b->SubItems()->Strings(0) : std::string();
    compare = x > y ? 1 : x < y ? -1 : 0;
  }
  if (lvBackupList->FSortState == ssDesc) compare = -compare;
}

void TFrameHalfPageForm::SkImageButton1Click(TObject*) {
  std::string folder;
  const char* home = std::getenv("HOME");
  if (home != nullptr) folder = IncludeTrailingPathDelimiter(home);
  const bool chosen = OnPickFolder ? OnPickFolder(folder) : PickFolder(nullptr, "Select a Directory", "", folder);
  if (!chosen) return;
  LoadBackupList(folder);
  if (pnlNoBackup->Visible()) ShowMessage(FNoBackUp);
}

void TFrameHalfPageForm::lblImportBackupClick(TObject* sender) {
  SkImageButton1Click(sender);
  UpdateNoBackupPanel();
}

void TFrameHalfPageForm::lblImportBackupMouseEnter(TObject* sender) {
  if (auto* link = dynamic_cast<TSkLabel*>(sender)) link->Font()->SetColor(static_cast<TColor>(16756788));
}

void TFrameHalfPageForm::lblImportBackupMouseLeave(TObject* sender) {
  if (auto* link = dynamic_cast<TSkLabel*>(sender)) link->Font()->SetColor(static_cast<TColor>(13930533));
}
