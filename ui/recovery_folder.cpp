/*
 * Makes the folder a recovery writes into, one level inside the other: the chosen folder is
 * opened, the device's folder is made or entered through it, and the dated folder is made through
 * that, with the two name functions supplying the inner names.
 */
#include "ui/recovery_folder.h"

#include "foundation/log.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"

std::string RecoveryDateText(TDateTime when) {
  std::string text = FormatDateTime(std::string(kShortDateFormat) + " " + std::string(kLongTimeFormat), when);
  for (char& c : text) {
    switch (c) {
      case '\\': case '/': case '*': case '?': case '|': case '<': case '>': case '"': c = '-'; break;
      case ':': c = '.'; break;
      default: break;
    }
  }
  return text;
}

std::string RecoveryDeviceFolderName(const std::string& device_name) {
  std::string name = device_name;
  for (char& c : name) {
    // Both separators go first, so a device called a/b gives the one name a-b.
    if (c == '/' || c == '\\') c = '-';
  }
  return CleanBaseName(name, "Device");
}

TTargetFolder MakeRecoveryFolder(const std::string& chosen, const std::string& device_name, TDateTime when) {
  // The folder the user named is made when it is missing, as the user named it.
  if (!DirectoryExists(chosen)) ForceDirectories(chosen);
  const TTargetFolder base = TTargetFolder::Open(chosen);
  if (!base.Ok()) {
    WriteLog("Cannot open the recovery folder \"" + chosen + "\": " + SysErrorMessage(base.ErrorCode()));
    return base;
  }
  const TTargetFolder device =
      base.MakeFolder(RecoveryDeviceFolderName(device_name), TTargetFolder::TExisting::kEnterOwn);
  // A failed level is returned as it is, so the caller can read its error code.
  if (!device.Ok()) return device;
  return device.MakeFolder(RecoveryDateText(when), TTargetFolder::TExisting::kMakeNew);
}
