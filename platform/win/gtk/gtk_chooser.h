#pragma once
// The desktop's file chooser for the GTK backend (GTK's own file chooser dialog). It is shown and
// left to answer through its response signal, which the message loop serves; nothing here waits
// for it. It always carries a title (the kind's own when the request gives none) and fits the
// work area of the monitor it opens on, centred on its owner. It always opens in a folder (the
// request's, else the user's home folder), where a path typed into it (Ctrl+L) is taken.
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
  static void OnResponse(GtkDialog* dialog, gint response, gpointer self);
  void Finish(std::optional<std::string> path);

  GtkWidget* dialog_ = nullptr;
  TChooserDone done_;
};

// The title a chooser shows: the request's, else one that says what it picks.
std::string ChooserTitle(const TChooserRequest& request);
