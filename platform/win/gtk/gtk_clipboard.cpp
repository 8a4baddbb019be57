/*
 * Mirrors the desktop clipboard's text and fetches it asynchronously. Construction, owner changes
 * and callers all go through Request; OnText queues the answer to the main thread, where it
 * updates the copy before the callback runs. Set writes clipboard and copy together.
 */
#include "platform/win/gtk/gtk_clipboard.h"

#include "platform/base/main_queue.h"

namespace {

struct TPending {
  std::shared_ptr<bool> alive;
  std::function<void(std::optional<std::string>)> done;
};

// Takes over the TPending that Request allocated, so an early return frees it too.
void OnText(GtkClipboard*, const gchar* text, gpointer data) {
  std::shared_ptr<TPending> pending(static_cast<TPending*>(data));
  if (!*pending->alive) return;
  std::optional<std::string> result;
  if (text != nullptr) result = std::string(text);
  // The caller's code runs from the message loop, not inside GLib's dispatch.
  QueueOnMainThread([pending = std::move(pending), result = std::move(result)] {
    // Checked again: the object may be destroyed between queueing and running, and done uses its
    // this pointer.
    if (*pending->alive) pending->done(result);
  });
}

}  // namespace

TGtkClipboard::TGtkClipboard() : clipboard_(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)) {
  owner_change_ = g_signal_connect(clipboard_, "owner-change", G_CALLBACK(OnOwnerChange), this);
  // The signal reports only later changes, so text already there is requested now.
  Refresh();
}

TGtkClipboard::~TGtkClipboard() {
  *alive_ = false;
  if (owner_change_ != 0) g_signal_handler_disconnect(clipboard_, owner_change_);
}

void TGtkClipboard::Set(const std::string& text) {
  gtk_clipboard_set_text(clipboard_, text.data(), static_cast<gint>(text.size()));
  known_ = text;
  ++sets_;
}

void TGtkClipboard::OnOwnerChange(GtkClipboard*, GdkEvent*, gpointer self) {
  static_cast<TGtkClipboard*>(self)->Refresh();
}

void TGtkClipboard::Refresh() {
  Request([](std::optional<std::string>) {});
}

void TGtkClipboard::Request(std::function<void(std::optional<std::string>)> done) {
  // Every answer also refreshes the copy that synchronous readers get.
  auto keep = [this, sets = sets_, done = std::move(done)](std::optional<std::string> text) {
    // If Set raises sets_ from 3 to 4 meanwhile, known_ stays, yet done still gets the answer.
    if (sets == sets_) known_ = text;
    done(std::move(text));
  };
  gtk_clipboard_request_text(clipboard_, OnText, new TPending{alive_, std::move(keep)});
}
