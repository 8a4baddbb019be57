#pragma once
// What the results page's source files and its recover-confirm dialog share: the kinds of events
// its progress queue carries, the state that queue shares with the page, and two text helpers.
#include <atomic>
#include <string>

// What the progress pool's thread shares with the page: whether the page still exists (read
// and written on the main thread only) and whether the stop question is open.
struct TResultsAlive {
  bool Alive = true;
  std::atomic<bool> StopQuestionOpen{false};
};

enum TProgressKind { pkProgress = 0, pkLoadEnd = 1, pkRecoveryResult = 2 };

inline constexpr char kResultsSection[] = "Velmora_Show_M";
// The RECOVER button: its least width, and where its text (its hint, drawn over its pictures)
// stands: from 43 pixels (right of its icon) to 17 pixels from its right edge.
inline constexpr int kRecoverWidth = 148;
inline constexpr int kRecoverCaptionLeft = 43;
inline constexpr int kRecoverCaptionRight = 17;

// Every "%s", whatever its case, replaced by the argument.
inline std::string ReplaceEveryS(const std::string& text, const std::string& argument) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'S')) {
      out += argument;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

inline std::string ReplaceFirst(const std::string& text, const std::string& what, const std::string& argument) {
  const auto at = text.find(what);
  if (at == std::string::npos) return text;
  return text.substr(0, at) + argument + text.substr(at + what.size());
}

