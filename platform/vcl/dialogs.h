#pragma once
// The class library's choosers: a file to open (TOpenDialog) and a folder (SelectDirectory), over
// the desktop's choosers. They run inside the application's message loop, so timers, hints and
// calls from other threads go on while they show; the program's other windows are disabled
// meanwhile.
#include <optional>
#include <string>

#include "platform/vcl/controls.h"
#include "platform/win/chooser.h"

class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* owner) : TComponent(owner) {}

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }
  // The chosen file (and the file chosen at the start).
  const std::string& FileName() const { return file_name_; }
  void SetFileName(const std::string& name) { file_name_ = name; }
  const std::string& InitialDir() const { return initial_dir_; }
  void SetInitialDir(const std::string& folder) { initial_dir_ = folder; }
  // Pairs of a name and patterns: "Firmware (*.ipsw)|*.ipsw|All files|*.*"; patterns are
  // separated by ";" and match without regard to case.
  const std::string& Filter() const { return filter_; }
  void SetFilter(const std::string& filter) { filter_ = filter; }
  // The filter in force at the start, from 1.
  int FilterIndex() const { return filter_index_; }
  void SetFilterIndex(int index) { filter_index_ = index; }
  // The extension the program expects (without the dot); an open chooser only picks files that exist.
  const std::string& DefaultExt() const { return default_ext_; }
  void SetDefaultExt(const std::string& ext) { default_ext_ = ext; }

  // Shows the chooser; true when a file was chosen (FileName holds it).
  virtual bool Execute();

 private:
  std::string title_;
  std::string file_name_;
  std::string initial_dir_;
  std::string filter_;
  int filter_index_ = 1;
  std::string default_ext_;
};

enum TSelectDirExtOpt { sdNewFolder, sdShowEdit, sdShowShares, sdNewUI, sdShowFiles, sdValidateDir };
using TSelectDirExtOpts = TSet<TSelectDirExtOpt>;

// Lets the user choose a folder, starting at `directory` (or at `root` when that is empty); true
// and `directory` set when one was chosen. sdNewFolder allows making folders; `parent`'s form
// owns the chooser.
bool SelectDirectory(const std::string& caption, const std::string& root, std::string& directory,
                     TSelectDirExtOpts options = {sdNewUI}, TWinControl* parent = nullptr);

// Runs a chooser inside the application's loop (a terminating application cancels it): the
// chosen path, or nothing when it was cancelled.
std::optional<std::string> RunChooserInApplication(const TChooserRequest& request);

// The class library's text for a folder name that names no folder ("%s": the name).
inline constexpr char SInvalidPath[] = "\"%s\" is not a folder that exists.";

// A modal error box over the program's forms: the text and an OK button (Enter and Esc press
// it), centred on the main form; the caption is the application's title. Returns when the box
// is closed. Its label is named "lblMessage".
void ShowErrorBox(const std::string& text);
