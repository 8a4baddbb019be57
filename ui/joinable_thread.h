#pragma once
// A thread that runs one function and is joined by its owner: the owner waits for it before it
// starts the next run and before it goes, so the function never outlives what it reads. Waiting
// on the main thread handles the main thread's call queue meanwhile, so a function that hands
// calls to the main thread can end.
#include <functional>

#include "platform/base/thread.h"

class TJoinableThread final : public TThread {
 public:
  explicit TJoinableThread(std::function<void()> body) : TThread(false), body_(std::move(body)) {
    AfterConstruction();
  }
  ~TJoinableThread() override {
    if (Started() && !Finished()) WaitFor();
  }

 protected:
  void Execute() override { body_(); }

 private:
  std::function<void()> body_;
};
