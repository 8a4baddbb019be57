/*
 * Swaps the application's hint procedures for skinned ones and puts them back, keeping the
 * replaced ones in one static record. A mouse message finds the control whose hint applies,
 * prepares the hint window and starts the timer or shows the hint. When the hint is about to show,
 * SkinShowHint sets its timeout and window class, then passes on to the chained handler. Both
 * paths find the skinned hint through SkinHintFor.
 */
#include "controls/sk_hint_hooks.h"

#include <typeinfo>

#include "controls/sk_skin_hint.h"
#include "controls/sk_skin_hint_window.h"
#include "controls/use_skin_hint.h"

namespace {

// The application's OnShowHint while skinned hints are in use: SkinShowHint, then the handler
// that was there before.
struct TSkinShowHintHandler {
  void operator()(std::string& hint_str, bool& can_show, THintInfo& hint_info) const {
    SkinShowHint(hint_str, can_show, hint_info);
  }
};

struct THooks {
  bool installed = false;
  TApplication::THintMouseMessageProc previous_mouse_message;
  TControl::TSetCustomHintProc previous_set_custom_hint;
  TShowHintEvent chained_show_hint;
};

THooks& Hooks() {
  static THooks hooks;
  return hooks;
}

// Recognises the handler by its functor type, so a handler assigned by other code gives false.
bool ShowHintIsOurs() { return Application().OnShowHint.target<TSkinShowHintHandler>() != nullptr; }

THintWindowClass SkinHintWindowClass() { return THintWindowClass::Of<TSkSkinHintWindow>(); }

}  // namespace

void InstallSkinHintHooks() {
  THooks& hooks = Hooks();
  // The procedures are swapped once only: a second swap would save the skinned procedures as the
  // previous ones, and SkinSetCustomHint would then call itself without end.
  if (!hooks.installed) {
    hooks.installed = true;
    hooks.previous_mouse_message = Application().SetHintMouseMessageProc(SkinHintMouseMessage);
    hooks.previous_set_custom_hint = TControl::ReplaceSetCustomHintProc(SkinSetCustomHint);
  }
  if (!ShowHintIsOurs()) {
    hooks.chained_show_hint = Application().OnShowHint;
    Application().OnShowHint = TSkinShowHintHandler{};
  }
}

void RemoveSkinHintHooks() {
  THooks& hooks = Hooks();
  if (!hooks.installed) return;
  Application().SetHintMouseMessageProc(std::move(hooks.previous_mouse_message));
  TControl::ReplaceSetCustomHintProc(std::move(hooks.previous_set_custom_hint));
  // A handler that someone else assigned in the meantime stays in place.
  if (ShowHintIsOurs()) Application().OnShowHint = std::move(hooks.chained_show_hint);
  hooks = THooks{};
}

bool SkinHintHooksInstalled() { return Hooks().installed; }

TSkSkinHint* SkinHintFor(TControl* control) {
  if (control == nullptr) return nullptr;
  // The mark goes first, then the CustomHint, which also sets the mark, and last the common hint.
  if (TSkSkinHint* marked = MarkedSkinHint(control)) return marked;
  if (auto* hint = dynamic_cast<TSkSkinHint*>(control->CustomHint())) {
    MarkForSkinHint(control, hint);
    return hint;
  }
  return ShownSkinHint(control);
}

void SetHintWindowClass(TApplication& application, const THintWindowClass* window_class) {
  const THintWindowClass& wanted = window_class != nullptr ? *window_class : HintWindowClass();
  const THintWindow* current = application.HintWindow();
  // Compares the exact type, so a window of a derived class is replaced too, while a matching
  // window is kept rather than created again.
  if (current != nullptr && std::type_index(typeid(*current)) == wanted.type) return;
  application.SetHintWindow(wanted.factory());
}

void SkinHintMouseMessage(TApplication& app, TControl* control, TMessage& message) {
  if (!app.ShowHint() || control == nullptr) return;
  const TPoint screen = control->ClientToScreen(message.Pos());
  TControl* hint_control = FindDragTarget(screen, true);
  while (hint_control != nullptr && !hint_control->ShowHint()) hint_control = hint_control->Parent();
  if (hint_control == nullptr) {
    app.CancelHint();
    return;
  }
  // Still inside the area of the current hint, so the running timer or visible hint is left alone.
  if (hint_control == app.HintControl() && app.HintCursorRect().Contains(screen)) return;
  bool was_active = app.HintActive();
  int pause = was_active ? app.HintShortPause() : app.HintPause();
  // The control can change the pause through the pointer; a skinned hint's own pause then replaces
  // the result.
  hint_control->Perform(CM_HINTSHOWPAUSE, was_active ? 1 : 0, reinterpret_cast<LPARAM>(&pause));
  if (TSkSkinHint* hint = SkinHintFor(hint_control)) {
    pause = hint->HintPause();
    const THintWindowClass skinned = SkinHintWindowClass();
    SetHintWindowClass(app, &skinned);
    // The cast relies on the call above, which leaves a window of exactly this class.
    auto* window = static_cast<TSkSkinHintWindow*>(app.HintWindow());
    window->SetSkinHint(hint);
    int hide_pause = hint->HintHidePause();
    if (hint->OnBeforeActive) hint->OnBeforeActive(hint, hint_control, window, was_active, pause, hide_pause);
    window->SetHidePause(hide_pause);
  } else if (auto* window = dynamic_cast<TSkSkinHintWindow*>(app.HintWindow())) {
    window->SetSkinHint(nullptr);
  }
  // Only a visible hint with no pause left switches to the new control at once. With was_active
  // true and a pause of 0 ActivateHint runs; with was_active false the same 0 still goes through
  // the timer. The active state and control are set after CancelHint, so that they hold for the
  // new hint.
  if (!was_active || pause > 0) {
    app.CancelHint();
    app.SetHintActive(was_active);
    app.SetHintControl(hint_control);
    app.StartHintTimer(pause, TApplication::tmShow);
  } else {
    app.SetHintActive(was_active);
    app.SetHintControl(hint_control);
    app.ActivateHint(screen);
  }
}

void SkinSetCustomHint(TControl& control, TCustomHint* value) {
  const TControl::TSetCustomHintProc& previous = Hooks().previous_set_custom_hint;
  if (previous) {
    previous(control, value);
  } else {
    control.DefaultSetCustomHint(value);
  }
  if (auto* hint = dynamic_cast<TSkSkinHint*>(value)) hint->RegisterControl(&control);
}

void SkinShowHint(std::string& hint_str, bool& can_show, THintInfo& info) {
  TApplication& app = Application();
  TSkSkinHint* hint = info.HintControl != nullptr ? SkinHintFor(info.HintControl) : nullptr;
  if (auto* window = dynamic_cast<TSkSkinHintWindow*>(app.HintWindow())) {
    // Falls back to the hint that the last mouse message gave the window.
    if (hint == nullptr) hint = window->SkinHint();
    info.HideTimeout = window->HidePause();
    // The window stays: for a control without a skinned hint it shows the plain hint itself.
    info.HintWindowClass = THintWindowClass{typeid(*window), SkinHintWindowClass().factory};
  } else if (hint != nullptr) {
    info.HideTimeout = hint->HintHidePause();
  }
  if (hint != nullptr) {
    const THintWindow* current = app.HintWindow();
    // A window class derived from the skinned one also counts when it is the current window's, so
    // it is not replaced by the plain skinned class.
    const bool skinned = info.HintWindowClass.type == typeid(TSkSkinHintWindow) ||
                         (dynamic_cast<const TSkSkinHintWindow*>(current) != nullptr &&
                          info.HintWindowClass.type == std::type_index(typeid(*current)));
    if (!skinned) info.HintWindowClass = SkinHintWindowClass();
    if (hint->OnActiveHint) hint->OnActiveHint(hint_str, can_show, info);
  }
  // Calls a copy, so the handler stays alive even if it removes the hooks while it runs.
  if (const TShowHintEvent chained = Hooks().chained_show_hint) chained(hint_str, can_show, info);
}
