#pragma once
// The desktop's input method (dead keys, compose sequences, IBus and the like) for the GTK
// backend: key events go through a GtkIMContext first, and what it commits is what the key
// typed. Keys it keeps for a composition arrive as VK_PROCESSKEY, so they never act as
// themselves (Enter confirming a composition does not press a dialog's default button).
#include <gtk/gtk.h>

#include <set>
#include <string>

class TGtkInputMethod {
 public:
  TGtkInputMethod();
  ~TGtkInputMethod();
  TGtkInputMethod(const TGtkInputMethod&) = delete;
  TGtkInputMethod& operator=(const TGtkInputMethod&) = delete;

  // A window of the program got or lost the desktop's focus.
  void FocusIn(GdkWindow* window);
  void FocusOut(GdkWindow* window);
  // A native window goes away.
  void Forget(GdkWindow* window);
  // Hands the key event to the window system: through the input method, else as the key itself
  // with `typed` as its text. Answers whether anything was handed on.
  bool HandleKey(GdkEventKey* event, unsigned virtual_key, const std::string& typed);

 private:
  static void OnCommit(GtkIMContext* context, const gchar* text, gpointer self);

  GtkIMContext* context_ = nullptr;
  GdkWindow* client_ = nullptr;
  bool filtering_ = false;
  std::string committed_;
  std::set<guint16> composing_keys_;  // pressed keys that went to a composition
};
