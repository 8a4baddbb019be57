#pragma once
// A thread for one job that needs no queue: it runs one method once and frees itself.
#include <functional>

#include "platform/base/thread.h"

class TFrame;  // a page of the user interface; the one-shot thread only hands it on
class THoardexThread;

// (the thread, the frame, the value)
using TFrameThreadProc = std::function<void(THoardexThread* thread, TFrame* frame, int value)>;

// Runs one method once on a thread of its own, which frees itself when the method returns.
// An exception from the method is logged and ends the thread.
class THoardexThread final : public TThread {
 public:
  // Starts the thread at once.
  static void Create(TFrame* frame, TFrameThreadProc method, int value);

 protected:
  void Execute() override;

 private:
  THoardexThread(TFrame* frame, TFrameThreadProc method, int value);

  TFrame* frame_;
  TFrameThreadProc method_;
  int value_;
};
