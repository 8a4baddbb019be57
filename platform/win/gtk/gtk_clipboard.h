#pragma once
// The desktop's clipboard for the GTK backend, read without waiting: a copy of its text is kept
// and refreshed whenever the clipboard changes hands, and a fresh read answers from the message
// loop when the owner has sent the text (GTK's own waiting read runs a loop inside the caller in
// which the program's timers, posted messages and paints stall).
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class TGtkClipboard {
 public:
  TGtkClipboard();
  ~TGtkClipboard();
  TGtkClipboard(const TGtkClipboard&) = delete;
  TGtkClipboard& operator=(const TGtkClipboard&) = delete;

  void Set(const std::string& text);
  std::optional<std::string> Known() const { return known_; }
  void Request(std::function<void(std::optional<std::string>)> done);

 private:
  static void OnOwnerChange(GtkClipboard* clipboard, GdkEvent* event, gpointer self);
  void Refresh();

  GtkClipboard* clipboard_;
  gulong owner_change_ = 0;
  std::optional<std::string> known_;
  unsigned sets_ = 0;  // texts put there by the program; older answers do not overwrite them
  // Answers may come after the backend is gone; they then find this flag cleared.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
