#pragma once
// Folder kinds and the folders the program works from.
//
// The kinds keep the numbers the rest of the system uses; on Linux they map to these folders
// ($X means the environment variable, XDG user folders come from ~/.config/user-dirs.dirs):
//
//  kind | Windows folder              | here
//  -----+-----------------------------+------------------------------------------------
//    0  | Windows folder              | /usr
//    1  | system folder               | /usr/lib
//    2  | temporary folder            | the process's private temporary folder, trailing "/"
//    3  | internet cache              | $XDG_CACHE_HOME (~/.cache)
//    4  | cookies                     | (none)
//    5  | history                     | (none)
//    6  | recent                      | $XDG_DATA_HOME/recently-used (none when missing)
//    7  | desktop                     | XDG_DESKTOP_DIR (~/Desktop)
//    8  | start menu programs         | $XDG_DATA_HOME/applications
//    9  | favourites                  | (none)
//   10  | startup                     | $XDG_CONFIG_HOME/autostart
//   11  | user profile                | $HOME
//   12  | application data (roaming)  | $XDG_CONFIG_HOME (~/.config)
//   13  | local application data      | $XDG_DATA_HOME (~/.local/share)
//   14  | nothing: the path is left as it was
//   15  | program files               | /usr/lib
//   16  | common program files        | /usr/lib
//   17  | start menu                  | $XDG_DATA_HOME/applications
//   18  | common application data     | /var/lib
//   19  | local application data      | $XDG_DATA_HOME (~/.local/share)
//   20  | fonts                       | $XDG_DATA_HOME/fonts
//   21  | templates                   | XDG_TEMPLATES_DIR (~/Templates)
//   22  | network shortcuts           | (none)
//   23  | send to                     | (none)
//   24  | music                       | XDG_MUSIC_DIR (~/Music)
//   25  | videos                      | XDG_VIDEOS_DIR (~/Videos)
//   26  | printer shortcuts           | (none)
//   27  | pictures                    | XDG_PICTURES_DIR (~/Pictures)
//   28  | system folder, 32-bit       | /usr/lib
//   29  | program files, 32-bit       | /usr/lib
//   30  | common program files        | /usr/lib
//   31  | common program files 32-bit | /usr/lib
//   32  | administrative tools        | (none)
//   33  | resources                   | /usr/share
//   34  | CD burning area             | (none)
//   35  | documents                   | XDG_DOCUMENTS_DIR (~/Documents)
//   >35 | nothing: the path is left as it was
//
// "(none)" answers "", as the shell call answers for a folder that is not there. Folders
// are given without a trailing "/" except kind 2.
#include <cstdint>
#include <string>

class TAppFrame {
 public:
  TAppFrame();

  void GetFolder(std::uint32_t kind, std::string& path) const;
  void GetAppDataFallback(bool common, std::string& path) const;

  const std::string& UserAppData() const { return user_app_data_; }
  const std::string& CommonAppData() const { return common_app_data_; }
  const std::string& ProgramFolder() const { return program_folder_; }  // with a trailing "/"

 private:
  std::string user_app_data_;
  std::string common_app_data_;
  std::string program_folder_;
};

// One-off look-up through a TAppFrame.
void GetSpecialFolderPath(int kind, std::string& path);

// The environment variable that names the folder GetProgramWriteDir answers for one run: an
// absolute path of a folder that is there. Test programs set it to a folder of their own, so
// that no record or setting of theirs lands beside the programs of a build.
inline constexpr char kProgramWriteDirVariable[] = "TOVALIN_WRITE_DIR";

// The folder for the files the program writes "beside the program" (log, detaillog.ldt check,
// bugreport.txt, temp and Thumb folders, small ini files, the records of moved temporary
// folders and of export folders): the folder kProgramWriteDirVariable names when it is set,
// else the program's own folder when it is writable (a build tree or a portable copy), otherwise
// $XDG_STATE_HOME/Tovalin (~/.local/state/Tovalin), created when missing. With a trailing "/".
// Nothing else decides it.
std::string GetProgramWriteDir();

// GetProgramWriteDir() + "TempFolders.txt": where the private temporary folders made in places
// the user chose are noted (MovePrivateTempDir), for the start after a kill to remove them.
std::string GetTempFolderRecord();

// The per-user product folder: "Quenlow/Tovalin/" under the application-data folder (kind 12),
// with a trailing "/"; created when missing (errors ignored).
std::string GetUserProductDir();
