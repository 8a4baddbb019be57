#include "platform/win/gtk/gtk_chooser.h"

#include <utility>

#include "platform/base/files.h"

TGtkChooser::~TGtkChooser() { Cancel(); }

bool TGtkChooser::Show(const TChooserRequest& request, GtkWindow* owner, TChooserDone done) {
  if (dialog_ != nullptr) return false;
  const bool folder = request.kind == TChooserKind::Folder;
  dialog_ = gtk_file_chooser_native_new(request.title.c_str(), owner,
                                        folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
                                        nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog_);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog_), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  if (folder) gtk_file_chooser_set_create_folders(chooser, request.create_folders);
  if (!request.folder.empty()) gtk_file_chooser_set_current_folder(chooser, request.folder.c_str());
  if (!request.file_name.empty()) {
    const std::string path = request.file_name.front() == '/' || request.folder.empty()
                                 ? request.file_name
                                 : JoinPath(request.folder, request.file_name);
    gtk_file_chooser_set_filename(chooser, path.c_str());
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
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog_));
  return true;
}

void TGtkChooser::OnResponse(GtkNativeDialog*, gint response, gpointer self) {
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
  gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog_));
  Finish(std::nullopt);
}

void TGtkChooser::Finish(std::optional<std::string> path) {
  if (dialog_ == nullptr) return;
  GtkFileChooserNative* dialog = std::exchange(dialog_, nullptr);
  g_signal_handlers_disconnect_matched(dialog, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
  g_object_unref(dialog);
  const TChooserDone done = std::exchange(done_, nullptr);
  if (done) done(std::move(path));
}
