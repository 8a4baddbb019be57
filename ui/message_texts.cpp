/*
 * Builds one table of default message texts and looks texts up in it by section and key. The fixed
 * entries of kMessages come first, and AllMessages appends the titles and messages that the
 * category pages supply. MessageDefaults builds the joined table once, at its first call, and
 * hands out a view of it; MessageDefault searches that same view, so a listing of the table and a
 * lookup of a single text agree.
 */
#include "ui/message_texts.h"

#include <vector>

#include "export/message_export.h"
#include "ui/category_pages.h"

namespace {

// An entry is found by section and key together, so a key may recur under other sections with
// another text: M_Discon stands under three of them, and under Velmora_Show_M it is just
// "disconnected.". Keys are matched letter for letter, so M_SCanResult is not found as
// M_ScanResult. The placeholders belong to the contract with the code that fills a text:
// M_ScanFilesMissing has %s and then %d, while M_ScanFileMissing has the number 1 in its words and
// only a %s. Changing their kind, number or order needs a matching change where the text is filled
// in.
constexpr TMessageText kMessages[] = {
    {"Velmora_FormMsgBox_M", "EncryptHint", "How to uncheck \"Encrypt iPhone backup\"?"},
    {"Velmora_IOSFix_M", "M_SelFirm", "Please select an iOS firmware."},
    {"Velmora_IOSFix_M", "M_IPSW", "The iOS firmware is broken. Please download it again from Apple."},
    {"Velmora_IOSFix_M", "M_UnMat", "IPSW file doesn't match this iOS device."},
    {"Velmora_IOSFix_M", "M_UnIpswMat", "IPSW file doesn't match this iOS device."},
    {"Velmora_IOSFix_M", "M_AreYouSure", "Are you sure you want to stop it?"},
    {"Velmora_IOSFix_M", "M_ReSuc", "Repaired successfully."},
    {"Velmora_IOSFix_M", "M_FixErr", "Fix Error:"},
    {"Velmora_IOSFix_M", "M_Step1", "Step 1: Download iOS firmware for your %s from Apple."},
    {"Velmora_IOSFix_M", "M_Repairing", "Repairing your iOS system ..."},
    {"Velmora_IOSFix_M", "M_ReUnex", "The repair process ended unexpectedly. Please click OK to exit the process."},
    {"Velmora_IOSFix_M", "M_CloseiTunes",
     "In order to reinstall iOS successfully, please keep your iTunes closed during the recovery."},
    {"Velmora_IOSFix_M", "M_Cancel", "Cancel"},
    {"Velmora_IOSFix_M", "M_Close", "Close iTunes"},
    {"Velmora_Main_M", "M_AryYouSure", "Are you sure you want to quit Tovalin?"},
    {"Velmora_Main_M", "M_Quit", "Quit"},
    {"Velmora_Main_M", "M_Cancel", "Cancel"},
    {"Velmora_Main_M", "M_Notquit", "Cannot quit Tovalin now. It is repairing the system."},
    {"Velmora_Main_M", "M_LinkFailed", "This could not be opened here. Please open it yourself: %s"},
    {"Velmora_FrameHalfPageForm_M", "M_AreYouSure", "Are you sure you want to stop analyzing the device?"},
    {"Velmora_FrameHalfPageForm_M", "M_Stop", "Stop"},
    {"Velmora_FrameHalfPageForm_M", "M_Cancel", "Cancel"},
    {"Velmora_FrameHalfPageForm_M", "M_NoBackUp", "No backup files found in the directory."},
    {"Velmora_FrameHalfPageForm_M", "M_NoBackUpExist", "The selected backup does not exist. Please select another one."},
    {"Velmora_FrameHalfPageForm_M", "M_UnCheck", "Please uncheck the \"Encrypt local backup\" on iTunes to start the scan."},
    {"Velmora_FrameHalfPageForm_M", "M_Discon", "%s disconnected. Please re-connect it and click SCAN to continue analyzing."},
    {"Velmora_FrameHalfPageForm_M", "M_AnalFail", "Analyze failed. Please make sure your iOS device is connected, or reboot it and try again."},
    {"Velmora_FrameHalfPageForm_M", "M_Insert", "Please insert your iOS device."},
    {"Velmora_FrameHalfPageForm_M", "M_WillEncrypt", "Please make sure your device is connected successfully and your iTunes backup is not encrypted."},
    {"Velmora_FrameHalfPageForm_M", "M_Continue", "Continue"},
    {"Velmora_FrameHalfPageForm_M", "M_Unreadable", "(cannot be read)"},
    {"Velmora_FrameHalfPageForm_M", "M_UnreadableDes",
     "This backup cannot be read: the file in it that names the device (Info.plist) is damaged or cannot be "
     "opened. Nothing in the backup was changed. Please make a new backup of the device, or choose another one."},
    {"Velmora_FormRecoverConfirm_M", "M_Discon", "%s disconnected."},
    {"Velmora_FormRecoverConfirm", "lblToDevDesc.Caption",
     "The function \u201cRecover to iOS device\u201d only recover the data of Contacts, Notes, Safari Bookmarks and "
     "Calendar."},
    {"Velmora_FormRecoverConfirm_M", "M_NoDes", "iOS device disconnected. Please re-connect it to continue."},
    {"Velmora_Show_M", "M_IOS", "iOS device"},
    {"Velmora_Show_M", "M_Discon", "disconnected."},
    {"Velmora_Show_M", "M_FailReco", "Failed to recover %s to your iOS device."},
    {"Velmora_Show_M", "M_FailReco1", "Please turn off %s in iCloud settings on your iOS device. Then recover them again."},
    {"Velmora_Show_M", "M_ReFunc",
     "The function \u201cRecover to iOS device\u201d only recover the data of Contacts, Notes, Safari Bookmark and "
     "Calendar."},
    {"Velmora_Show_M", "M_RecSuc", "Data recovered successfully!"},
    {"Velmora_Show_M", "M_RecSucDevice", "Written to your iOS device %s: %s."},
    {"Velmora_Show_M", "M_DisRe",
     "%s disconnected. Please connect it and click \u201cRecover\u201d to recover the files selected."},
    {"Velmora_Show_M", "M_Failed", "Failed to recover %s."},
    {"Velmora_Show_M", "M_Failed1", "Please recheck %s and click Recover button to recover them again."},
    {"Velmora_Show_M", "M_NotSaved", "Not saved: %s."},
    {"Velmora_Show_M", "M_NotSavedMore", "and %d more (the log names them all)"},
    {"Velmora_Show_M", "M_FilesMissing", "Files missing from the backup, so not recovered: %d."},
    {"Tovalin_Export_M", "M_AttachMissing", kAttachmentMissingText},
    {"Tovalin_Export_M", "M_AttachUnshown", kAttachmentUnshownText},
    {"Tovalin_Export_M", "M_TextUnreadable", kTextUnreadableText},
    {"Velmora_Show_M", "M_NoFolder", "Cannot create the folder %s. Please choose another folder and recover again."},
    {"Velmora_Show_M", "M_BackupUnread",
     "This backup could not be read. It may be incomplete or damaged. Please choose another backup, or make a new "
     "one and scan again."},
    {"Velmora_Show_M", "M_RecStopped", "Recovery stopped before it was complete: %s may be missing or incomplete."},
    {"Velmora_Show_M", "M_ScanStopped", "Scan stopped. The results may be incomplete."},
    {"Velmora_Show_M", "M_ScanPart", "Scan finished, but not all data could be read."},
    {"Velmora_Show_M", "M_ScanPartDes",
     "%s could not be read from this backup. The backup may be incomplete or damaged."},
    {"Velmora_Show_M", "M_ScanNotRead", "Not read: %s."},
    {"Velmora_Show_M", "M_ScanReadInPart", "Read in part: %s."},
    {"Velmora_Show_M", "M_ScanFilesMissing", "%s: %d files listed by the backup are missing from its folder."},
    {"Velmora_Show_M", "M_ScanFileMissing", "%s: 1 file listed by the backup is missing from its folder."},
    {"Velmora_Show_M", "M_ScanUnreadWhy", "%s could not be read: %s."},
    {"Velmora_Show_M", "M_ScanPartWhy", "%s could be read only in part: %s. What was found is shown; what is missing is left empty."},
    {"Velmora_Show_M", "M_ScanTempFullDes",
     "Free some space, or scan again and choose another folder for temporary files when asked."},
    {"Velmora_Show_M", "M_TempLow",
     "The folder for temporary files (%s) has %s free, but this scan needs about %s for working copies of the "
     "backup's databases. Without the room, some categories cannot be read. Choose another folder for temporary "
     "files, or go on?"},
    {"Velmora_Show_M", "M_TempChoose", "Choose Folder"},
    {"Velmora_Show_M", "M_TempGoOn", "Go On"},
    {"Velmora_Show_M", "M_TempPick", "Choose a folder for temporary files"},
    {"Velmora_Show_M", "M_TempNoFolder", "Temporary files cannot be kept in %s. Please choose another folder."},
    {"Velmora_Show_M", "M_TempInBackup",
     "Temporary files cannot go to %s, which is part of the backups in %s: a backup is never written to. Please "
     "choose a folder outside the backups."},
    {"Velmora_Show_M", "M_ScanDamaged", "Scan finished. Some results may be incomplete."},
    {"Velmora_Show_M", "M_ScanBudgetDes",
     "%s could not be read completely: this backup needs more temporary disk space and memory than a scan may "
     "use. What was found is shown."},
    {"Velmora_Show_M", "M_ScanDamagedDes",
     "%s came from damaged data in this backup: what was found is shown, but some of it may be missing."},
    {"Velmora_Show_M", "M_SureBack", "Are you sure you want to go back?"},
    {"Velmora_Show_M", "M_Des",
     "The current scan results will not be saved. You will need to run a new scan to locate these items."},
    {"Velmora_Show_M", "M_Cancel", "Cancel"},
    {"Velmora_Show_M", "M_Stop", "Stop"},
    {"Velmora_Show_M", "M_OK", "OK"},
    {"Velmora_Show_M", "M_ScanCom", "Scan completed."},
    {"Velmora_Show_M", "M_SCanResult",
     "<a>%d</a> deleted files found. You can select them and click \u201cRecover\u201d to recover them."},
    {"Velmora_Show_M", "M_SCanResult1",
     "No deleted files found. You can select files and click \u201cRecover\u201d to back up or transfer them."},
    {"Velmora_Show_M", "M_Recover", "Recovering"},
    {"Velmora_Show_M", "M_Recovering", "Recovering data ..."},
    {"Velmora_Show_M", "M_Scaning", "Scanning %s files:"},
    {"Velmora_Show_M", "M_SelCount", "Selected %d files."},
    {"Velmora_Show_M", "M_SureStop", "Are you sure you want to stop scanning?"},
};

// The program's own messages, then each category's title and its page's messages.
std::vector<TMessageText> AllMessages() {
  // Copying an entry copies its three pointers, not the characters. The fixed texts are string
  // literals or named constants, and whatever is appended below must likewise point to characters
  // that live as long as the table, which is until the program ends.
  std::vector<TMessageText> all(std::begin(kMessages), std::end(kMessages));
  // The titles of all pages are added before the messages of the first page, hence two loops over
  // the same pages. Every title goes under Velmora_Show_M, the section many fixed entries use too,
  // so a TitleKey has to differ from the keys there: with a duplicate, a lookup would find the
  // earlier entry and the title would never be reached.
  for (const TCategoryPage& page : CategoryPages()) all.push_back({"Velmora_Show_M", page.TitleKey, page.Title});
  // These entries bring their own section names with them, unlike the titles. A page without
  // messages adds nothing. Growing the vector may move its entries, which harms no one here
  // because no view of it has been handed out yet.
  for (const TCategoryPage& page : CategoryPages()) all.insert(all.end(), page.Messages.begin(), page.Messages.end());
  return all;
}

}  // namespace

std::span<const TMessageText> MessageDefaults() {
  // The static vector is filled when the function is first called, and the language makes other
  // threads wait for that to finish. It is const and outlives the call, so the returned span stays
  // valid and may be read from several threads without a lock. A local that was not static would
  // leave the span pointing at freed memory. Category pages are read only at this one time, so a
  // later change to them would not show here.
  static const std::vector<TMessageText> all = AllMessages();
  return all;
}

// Gives back a string of its own, so the caller may fill in or change the text without touching
// the table. Placeholders such as %s are returned as they stand. The search runs through the table
// from its start each time, with no index, so a text needed in a tight loop is better fetched once
// and kept.
std::string MessageDefault(const std::string& section, const std::string& key) {
  for (const TMessageText& m : MessageDefaults()) {
    // Both parts must be equal, case included. std::string compares with the characters behind the
    // pointer, not with the pointer itself, so a section and key put together at run time match as
    // well as literals do. The first match ends the search: a fixed entry wins over a category
    // page's entry with the same section and key.
    if (section == m.section && key == m.key) return m.text;
  }
  // An unknown pair is no error and is not logged here. The caller gets an empty string, which
  // looks the same as an entry whose text is empty.
  return {};
}
