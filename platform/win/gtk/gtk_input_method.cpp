#include "platform/win/gtk/gtk_input_method.h"

#include <utility>

#include "platform/win/backend.h"
#include "platform/win/messages.h"

TGtkInputMethod::TGtkInputMethod() : context_(gtk_im_multicontext_new()) {
  // Compositions show in the input method's own window: the program draws no preedit text.
  gtk_im_context_set_use_preedit(context_, FALSE);
  g_signal_connect(context_, "commit", G_CALLBACK(OnCommit), this);
}

TGtkInputMethod::~TGtkInputMethod() {
  g_signal_handlers_disconnect_matched(context_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
  gtk_im_context_set_client_window(context_, nullptr);
  g_object_unref(context_);
}

void TGtkInputMethod::FocusIn(GdkWindow* window) {
  if (window != client_) {
    gtk_im_context_set_client_window(context_, window);
    client_ = window;
  }
  gtk_im_context_focus_in(context_);
}

void TGtkInputMethod::FocusOut(GdkWindow* window) {
  if (window != client_) return;
  gtk_im_context_focus_out(context_);
  composing_keys_.clear();
}

void TGtkInputMethod::Forget(GdkWindow* window) {
  if (window == nullptr || window != client_) return;
  gtk_im_context_focus_out(context_);
  gtk_im_context_set_client_window(context_, nullptr);
  client_ = nullptr;
  composing_keys_.clear();
}

void TGtkInputMethod::OnCommit(GtkIMContext*, const gchar* text, gpointer self) {
  auto* im = static_cast<TGtkInputMethod*>(self);
  if (text == nullptr) return;
  if (im->filtering_) {
    im->committed_ += text;  // what the key being filtered typed
  } else {
    InjectText(text);  // committed on the input method's own account
  }
}

bool TGtkInputMethod::HandleKey(GdkEventKey* event, unsigned virtual_key, const std::string& typed) {
  const bool down = event->type == GDK_KEY_PRESS;
  committed_.clear();
  // Keys come to the window that has the keyboard, whether or not its focus was reported.
  if (event->window != nullptr && event->window != client_) FocusIn(event->window);
  filtering_ = true;
  const bool filtered = gtk_im_context_filter_keypress(context_, event) != FALSE;
  filtering_ = false;
  const std::string text = std::exchange(committed_, std::string());
  if (!filtered) {
    if (virtual_key == 0) return false;
    if (!down && composing_keys_.erase(event->hardware_keycode) != 0) virtual_key = VK_PROCESSKEY;
    InjectKey(virtual_key, down, down ? typed : std::string());
    return true;
  }
  if (!down) {
    const bool composing = composing_keys_.erase(event->hardware_keycode) != 0;
    if (composing || virtual_key != 0) InjectKey(composing ? VK_PROCESSKEY : virtual_key, false);
    return true;
  }
  // Plain typing: the key with what it types. Anything else the input method made of the key
  // (a composed character, or nothing yet) comes as VK_PROCESSKEY with the text committed.
  if (virtual_key != 0 && text == typed && !text.empty()) {
    InjectKey(virtual_key, true, text);
    return true;
  }
  composing_keys_.insert(event->hardware_keycode);
  InjectKey(VK_PROCESSKEY, true, text);
  return true;
}
