#include "platform/win/gtk/gtk_chooser.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/base/files.h"

TGtkChooser::~TGtkChooser() { Cancel(); }

std::string ChooserTitle(const TChooserRequest& request) {
  if (!request.title.empty()) return request.title;
  return request.kind == TChooserKind::Folder ? "Select a Folder" : "Open a File";
}

namespace {

// The work area of the monitor the chooser opens on: its owner's, else the pointer's.
GdkRectangle WorkAreaFor(GtkWindow* owner) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = nullptr;
  if (owner != nullptr) {
    if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(owner))) monitor = gdk_display_get_monitor_at_window(display, window);
  }
  if (monitor == nullptr) {
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), nullptr, &x, &y);
    monitor = gdk_display_get_monitor_at_point(display, x, y);
  }
  GdkRectangle area{0, 0, 800, 600};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// The folder the chooser opens in: the request's when it is a folder that is there, else the
// user's home folder. Never none: GTK then opens on its list of recently used files, where a
// path typed into its location box is not taken until the user first goes to a folder.
std::string StartFolder(const std::string& wanted) {
  if (!wanted.empty() && DirectoryExists(wanted)) return wanted;
  // $HOME as it is now (GLib keeps the first answer it gave), else the password database's.
  for (const char* home : {static_cast<const char*>(std::getenv("HOME")), g_get_home_dir()})
    if (home != nullptr && *home == '/' && DirectoryExists(home)) return home;
  return "/";
}

// Room a window manager's frame takes around a dialog (title bar and borders).
constexpr int kFrameRoomX = 16;
constexpr int kFrameRoomY = 48;

}  // namespace

bool TGtkChooser::Show(const TChooserRequest& request, GtkWindow* owner, TChooserDone done) {
  if (dialog_ != nullptr) return false;
  const bool folder = request.kind == TChooserKind::Folder;
  const std::string title = ChooserTitle(request);
  dialog_ = gtk_file_chooser_dialog_new(title.c_str(), owner,
                                        folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
                                        "_Cancel", GTK_RESPONSE_CANCEL, folder ? "_Select" : "_Open",
                                        GTK_RESPONSE_ACCEPT, nullptr);
  g_object_ref_sink(dialog_);
  GtkWindow* window = GTK_WINDOW(dialog_);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_position(window, owner != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  // It fits the screen it opens on, its frame included: never larger than the work area.
  const GdkRectangle area = WorkAreaFor(owner);
  const int most_width = std::max(1, area.width - kFrameRoomX);
  const int most_height = std::max(1, area.height - kFrameRoomY);
  gtk_window_set_default_size(window, std::min(760, most_width), std::min(540, most_height));
  GdkGeometry limits{};
  limits.max_width = most_width;
  limits.max_height = most_height;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MAX_SIZE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog_);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  if (folder) gtk_file_chooser_set_create_folders(chooser, request.create_folders);
  const std::string start = StartFolder(request.folder);
  gtk_file_chooser_set_current_folder(chooser, start.c_str());
  if (!request.file_name.empty()) {
    const std::string path =
        request.file_name.front() == '/' ? request.file_name : JoinPath(start, request.file_name);
    // A name that is not there would take the chooser off to a folder that is missing.
    if (PathExists(path)) gtk_file_chooser_set_filename(chooser, path.c_str());
  }
  for (std::size_t i = 0; i < request.filters.size(); ++i) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filters[i].name.c_str());
    for (const std::string& pattern : request.filters[i].patterns) {
      gtk_file_filter_add_pattern(filter, CaseInsensitivePattern(pattern).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
    if (i == request.filter_index) gtk_file_chooser_set_filter(chooser, filter);
  }
  done_ = std::move(done);
  g_signal_connect(dialog_, "response", G_CALLBACK(OnResponse), this);
  gtk_widget_show(dialog_);
  return true;
}

void TGtkChooser::OnResponse(GtkDialog*, gint response, gpointer self) {
  auto* chooser = static_cast<TGtkChooser*>(self);
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser->dialog_))) {
      path = std::string(name);
      g_free(name);
    }
  }
  chooser->Finish(std::move(path));
}

void TGtkChooser::Cancel() {
  if (dialog_ == nullptr) return;
  gtk_widget_hide(dialog_);
  Finish(std::nullopt);
}

void TGtkChooser::Finish(std::optional<std::string> path) {
  if (dialog_ == nullptr) return;
  GtkWidget* dialog = std::exchange(dialog_, nullptr);
  g_signal_handlers_disconnect_matched(dialog, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
  gtk_widget_destroy(dialog);
  g_object_unref(dialog);
  const TChooserDone done = std::exchange(done_, nullptr);
  if (done) done(std::move(path));
}
