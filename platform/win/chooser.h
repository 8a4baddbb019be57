#pragma once
// Choosers: the desktop's dialog for picking a file to open or a folder (GTK's file chooser), or,
// headless, a stand-in that tests answer. A chooser runs inside the program's own message loop:
// timers, posted messages, paints and calls from other threads go on while it shows. The other
// windows of the program are disabled meanwhile, as under a modal dialog.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/win_types.h"

enum class TChooserKind { OpenFile, Folder };

// Files a chooser lists: a name ("Firmware (*.ipsw)") and glob patterns ("*.ipsw"). Patterns
// match without regard to case, as the system's own dialogs do.
struct TChooserFilter {
  std::string name;
  std::vector<std::string> patterns;
};

struct TChooserRequest {
  TChooserKind kind = TChooserKind::OpenFile;
  HWND owner = nullptr;       // the window the chooser belongs to (null: the active one)
  std::string title;
  std::string folder;         // where it starts ("" or no folder that is there: the user's home folder)
  std::string file_name;      // chosen at the start (a file, or a folder in the start folder)
  std::vector<TChooserFilter> filters;
  std::size_t filter_index = 0;  // the filter in force at the start
  bool create_folders = false;   // a folder chooser may make new folders
};

using TChooserDone = std::function<void(std::optional<std::string> path)>;

// Shows the chooser and handles messages until it is answered: the chosen path, or nothing when
// it was cancelled (also when WM_QUIT comes, which is posted again for the outer loop, or when
// another chooser is showing). `handle_message` handles one message or waits for one (the class
// library passes its application's); it answers false to give up, which cancels the chooser.
// Main thread only (another thread gets nothing).
std::optional<std::string> RunChooser(const TChooserRequest& request, const std::function<bool()>& handle_message = {});

// A glob pattern that matches without regard to case ("*.IPSW" -> "*.[iI][pP][sS][wW]").
std::string CaseInsensitivePattern(const std::string& pattern);
// Whether a file name matches one of the patterns (case ignored).
bool MatchesChooserFilter(const std::string& name, const TChooserFilter& filter);

// The headless backend's chooser: the request waiting for an answer, if any.
std::optional<TChooserRequest> PendingHeadlessChooser();
// Answers the waiting headless chooser (nothing: cancel); false when none waits. Any thread.
bool AnswerHeadlessChooser(std::optional<std::string> path);
