#pragma once
// Folder pickers over the desktop's folder chooser: BrowseForFolder with its options and a start
// folder chosen at the start (ChooseFolder uses it for the folder recovered data is saved to),
// the plain PickFolder (a backup folder), and NearestExistingFolder, a sensible start folder for
// a path that may not exist yet. The choosers run in the application's loop; main thread only.
//
// The desktop's chooser lists folders and always takes a typed name, and there are no network
// shares to offer, so of the options only the new-folder and validation bits change what it
// does. It places itself over its owner.
#include <string>

#include "platform/win/win_types.h"

class TWinControl;
class TCustomForm;

// Options of BrowseForFolder, a bit set; any other bit has no effect.
enum TBrowseOption : unsigned {
  kBrowseNewFolder = 1,     // new folders may be made
  kBrowseEditBox = 2,       // a box for typing a name
  kBrowseShareable = 4,     // shares are listed
  kBrowseIncludeFiles = 16,  // files are listed as well
  kBrowseValidate = 32,     // a typed name that is no folder is refused with an error box
};

// Lets the user choose a folder below `root` ("": anywhere), starting at `folder` when that is
// an existing folder (else `folder` is cleared first). True and `folder` set to the chosen
// folder's path when one was chosen. The chooser belongs to `owner`'s window (the application's
// when `owner` is null or has none). With kBrowseValidate a name that is no existing folder
// shows an error box and the chooser again, until a folder is chosen or it is cancelled.
bool BrowseForFolder(const std::string& title, const std::string& root, std::string& folder, TWinControl* owner,
                     unsigned options);
// The folder recovered data is saved to: opens inside NearestExistingFolder(start_path), and new
// folders may be made; `result` is the chosen folder, or "" when the user cancels or anything
// fails.
void ChooseFolder(const std::string& title, TCustomForm* owner, const std::string& start_path, std::string& result);
// A folder below `root`, starting at `folder` when it is given; new folders may be made. True
// and `folder` set when one was chosen. `owner`: the chooser's window (null: the active one).
bool PickFolder(HWND owner, const std::string& title, const std::string& root, std::string& folder);
// The path without trailing "/" when it is an existing folder, else its nearest existing parent,
// whatever folder that is (the chooser opens where the path leads); the user's profile folder
// only when no part of it exists (a relative or empty path).
void NearestExistingFolder(const std::string& path, std::string& result);
