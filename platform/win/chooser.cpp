#include "platform/win/chooser.h"

#include <fnmatch.h>

#include <memory>
#include <utility>

#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char OtherCase(char c) { return static_cast<char>(c ^ 0x20); }

// The window system's own loop: one message, or a wait for one.
bool HandleOneMessage() {
  MSG msg;
  const std::uint64_t calls = MainThreadCallsRun();
  if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Calls from other threads that ran on the way may have answered: the caller looks first.
    if (MainThreadCallsRun() == calls) WaitMessage();
    return true;
  }
  if (msg.message == WM_QUIT) {
    PostQuitMessage(static_cast<int>(msg.wParam));  // for the outer loop
    return false;
  }
  TranslateMessage(&msg);
  DispatchMessage(&msg);
  return true;
}

// The program's visible, enabled top-level windows are disabled while a chooser shows.
std::vector<HWND> DisableTopLevels() {
  std::vector<HWND> disabled;
  for (HWND h : std::vector<HWND>(Sys().top_levels)) {
    if (IsWindowVisible(h) && IsWindowEnabled(h)) {
      EnableWindow(h, false);
      disabled.push_back(h);
    }
  }
  return disabled;
}

}  // namespace

std::string CaseInsensitivePattern(const std::string& pattern) {
  std::string out;
  bool in_bracket = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      const char next = pattern[++i];
      if (IsAsciiLetter(next) && !in_bracket) {
        out += {'[', next, OtherCase(next), ']'};
      } else {
        out += {'\\', next};
      }
      continue;
    }
    if (in_bracket) {
      const bool range = i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']';
      if (range) {
        const char last = pattern[i + 2];
        out += {c, '-', last};
        if (IsAsciiLetter(c) && IsAsciiLetter(last)) out += {OtherCase(c), '-', OtherCase(last)};
        i += 2;
        continue;
      }
      out += c;
      if (IsAsciiLetter(c)) out += OtherCase(c);
      if (c == ']') in_bracket = false;
      continue;
    }
    if (c == '[') {
      in_bracket = true;
      out += c;
      // A leading "!" or "]" belongs to the bracket expression.
      if (i + 1 < pattern.size() && (pattern[i + 1] == '!' || pattern[i + 1] == '^')) out += pattern[++i];
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') out += pattern[++i];
      continue;
    }
    if (IsAsciiLetter(c)) {
      out += {'[', c, OtherCase(c), ']'};
    } else {
      out += c;
    }
  }
  return out;
}

bool MatchesChooserFilter(const std::string& name, const TChooserFilter& filter) {
  for (const std::string& pattern : filter.patterns) {
    if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
  }
  return false;
}

std::optional<std::string> RunChooser(const TChooserRequest& request, const std::function<bool()>& handle_message) {
  if (!IsMainThread()) return std::nullopt;  // choosers belong to the main thread's loop
  TWindowSystem& sys = Sys();
  TChooserRequest shown = request;
  shown.owner = shown.owner != nullptr ? RootOf(shown.owner) : sys.active;
  const HWND owner = shown.owner;

  struct TState {
    bool done = false;
    bool restored = false;
    std::optional<std::string> answer;
    std::vector<HWND> disabled;
    HWND owner = nullptr;
  };
  const auto state = std::make_shared<TState>();
  state->disabled = DisableTopLevels();
  state->owner = owner;
  // The windows take input again the moment the chooser answers: a click that follows the answer
  // (on the owner's OK as soon as the chooser is gone) may be routed before this loop has ended.
  const auto restore = [state] {
    if (std::exchange(state->restored, true)) return;
    for (HWND h : state->disabled) {
      if (IsWindow(h)) EnableWindow(h, true);
    }
    if (state->owner != nullptr && IsWindowVisible(state->owner)) SetActiveWindow(state->owner);
  };
  const bool shows = sys.Backend().ShowChooser(shown, [state, restore](std::optional<std::string> path) {
    if (state->done) return;
    state->done = true;
    state->answer = std::move(path);
    restore();
  });
  if (!shows) {
    restore();
    return std::nullopt;
  }
  try {
    while (!state->done) {
      if (!(handle_message ? handle_message() : HandleOneMessage())) break;
    }
  } catch (...) {
    if (!state->done) sys.Backend().CancelChooser();
    restore();
    throw;
  }
  if (!state->done) sys.Backend().CancelChooser();
  restore();
  return state->done ? state->answer : std::nullopt;
}
