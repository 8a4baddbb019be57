/*
 * Starts a heap-allocated thread that runs one stored callback with its frame and value and then
 * deletes itself, so callers get no pointer to keep.
 */
#include "foundation/hoardex_thread.h"

#include "foundation/log.h"
#include "platform/base/exception_text.h"

void THoardexThread::Create(TFrame* frame, TFrameThreadProc method, int value) {
  new THoardexThread(frame, std::move(method), value);  // frees itself when the method has run
}

THoardexThread::THoardexThread(TFrame* frame, TFrameThreadProc method, int value)
    : TThread(false), frame_(frame), method_(std::move(method)), value_(value) {
  SetFreeOnTerminate(true);
  AfterConstruction();
}

void THoardexThread::Execute() {
  // An empty std::function would throw when called.
  if (!method_) return;
  try {
    method_(this, frame_, value_);
  } catch (...) {
    WriteLog("Thread ended by an exception: " + CurrentExceptionMessage());
  }
}
