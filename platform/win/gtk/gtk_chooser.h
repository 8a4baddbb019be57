#pragma once
// The desktop's file chooser for the GTK backend (GtkFileChooserNative: the desktop portal where
// there is one, else GTK's own dialog). It is shown and left to answer through its response
// signal, which the message loop serves; nothing here waits for it.
#include <gtk/gtk.h>

#include "platform/win/chooser.h"

class TGtkChooser {
 public:
  TGtkChooser() = default;
  ~TGtkChooser();
  TGtkChooser(const TGtkChooser&) = delete;
  TGtkChooser& operator=(const TGtkChooser&) = delete;

  // False while one shows.
  bool Show(const TChooserRequest& request, GtkWindow* owner, TChooserDone done);
  void Cancel();

 private:
  static void OnResponse(GtkNativeDialog* dialog, gint response, gpointer self);
  void Finish(std::optional<std::string> path);

  GtkFileChooserNative* dialog_ = nullptr;
  TChooserDone done_;
};
