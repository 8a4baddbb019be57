#pragma once
// The device support around the program: where it is installed, which version it has and
// whether that is new enough, whether the device service runs, and the program's own temporary
// folder.
//
// On this system the device maker's iTunes installation is our device support: the folder
// "Apple/Mobile Device Support" with libiTunesMobileDevice.so (kITunesFile, whose version block
// carries the device support's version) and the backup tool, named by the installation's
// values of HKEY_LOCAL_MACHINE (kDeviceSupportKey "InstallDir", kDeviceSupportSharedKey
// "iTunesMobileDeviceDLL").
// There is no 32-bit program on a 64-bit system here, so nothing is ever redirected: the
// WOW64 routines answer as they do without WOW64, and the module redirection only ever undoes
// a redirection it finds. The device service is usbmuxd: it is checked, never started.
#include <cstdint>
#include <string>

// The file of the installation whose version is "the iTunes version".
inline constexpr char kITunesFile[] = "libiTunesMobileDevice.so";
// The lowest supported version unless iTunesVer.ini beside the program says otherwise.
inline constexpr char kDefaultRequiredITunesVersion[] = "12.2.0.0";

// File-system redirection does not exist here: both answer false and change nothing.
bool DisableFsRedirection(void*& old_value);
bool RevertFsRedirection(void* old_value);
bool FileExistsNoRedirect(const std::string& path);
void GetFileVersionNoRedirect(const std::string& path, std::uint32_t kind, std::string& text);

// The installation folder: "InstallDir" of the device support's key ("" when missing). Both
// registry views are one store here; view64 is accepted.
void GetiTunesInstallLocation(bool view64, std::string& folder);
// The library file: "iTunesMobileDeviceDLL" of the Shared key when it names an existing file,
// else the default installation's library (common program files) when it exists; "" otherwise.
void GetiTunesAppPath(std::string& path);
// The installation folder with a trailing "/" when it holds kITunesFile, else the folder of
// GetiTunesAppPath; "" when neither is found.
void GetiTunesDir(std::string& folder);
// The file version (four dotted numbers) of the folder's kITunesFile; "" when it is not found.
void GetiTunesVersion(std::string& version);
// The installed version against the required one ([iTunes] Ver of iTunesVer.ini beside the
// program, default kDefaultRequiredITunesVersion), part by part over four parts.
bool IsiTunesVersionSupported();
// The same comparison for given versions (the installed one's first part counts as 11 when it
// is no number, the required one's as 12; other parts as 0).
bool IsITunesVersionAtLeast(const std::string& installed, const std::string& required);
// Only under WOW64, so never here.
bool IsiTunes121OrLater();
// The rule IsiTunes121OrLater applies under WOW64: the first number above 12, or 12 and the
// second above 0.
bool IsVersion121OrLater(const std::string& version);

// The program's "temp/" folder in its write folder, with a trailing "/"; created when missing.
void GetProgramTempDir(std::string& folder);

// True when the device service answers (usbmuxd, or the virtual device when it is in use). It
// is never started from here: when it does not answer, ScStartAppleMobileDeviceService logs how
// to start it and the answer is false.
bool StartAppleMobileDeviceService();
void ScStartAppleMobileDeviceService();

// Logs "CheckiTunesVer ..."; redirects only under WOW64 with device support 12.1 or later,
// which never happens here.
void CheckiTunesVer();
// Undoes a redirection of the two module values it finds (the value points into the
// program's "iTunesModules_x86/" folder): the saved value is put back, or without one the
// first value is deleted and the second points at the common program files' CoreFP library.
// Keys that cannot be opened for writing are skipped.
void RestoreiTunesModuleRegistry();
