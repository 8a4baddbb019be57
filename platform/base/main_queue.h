#pragma once
// Calls handed to the main thread: the queue that thread synchronisation posts to and that
// the main thread's message loop (or a test) pumps.
#include <chrono>
#include <cstddef>
#include <functional>

// The main thread is the one that started the process (recorded at load time).
bool IsMainThread();

// Runs the call on the main thread and waits until it has run. Called on the main thread it
// runs at once. An exception the call raises is raised again in the waiting thread.
// Must not be called from a thread the main thread is waiting for.
void RunOnMainThreadAndWait(std::function<void()> call);

// Queues the call for the main thread and returns at once.
void QueueOnMainThread(std::function<void()> call);
// The same, with the object the call belongs to, so that the object can take back its calls
// that have not run yet before it goes (RemoveQueuedCalls).
void QueueOnMainThread(std::function<void()> call, const void* owner);
// Drops the queued calls of that owner that have not started; returns how many.
std::size_t RemoveQueuedCalls(const void* owner);

// Runs every call queued so far, in order; returns how many ran. Main thread only.
// When a call raises, the calls after it stay queued and the exception goes to the caller.
std::size_t PumpMainThreadQueue();
// The same, except that it stops after a call once `enough` answers true; what is left waits for
// the next pump.
std::size_t PumpMainThreadQueue(const std::function<bool()>& enough);

// The same, except that it also stops after a call once it has run for `turn`: a run of queued
// calls gives the window its turn back by the clock, however many calls wait (what is left runs
// at the next pump, which the queue's descriptor asks for). The first call always runs.
std::size_t PumpMainThreadQueueFor(std::chrono::steady_clock::duration turn, const std::function<bool()>& enough = {});
// How long a pump of the window's loop runs queued calls at most before the window paints and
// takes input again (less than a frame).
inline constexpr std::chrono::milliseconds kMainQueueTurn{8};

// Waits up to timeout_ms for a queued call (or forever with -1) and pumps for one turn
// (kMainQueueTurn), as the window's loop does. Main thread only.
std::size_t WaitAndPumpMainThreadQueue(int timeout_ms);

// A descriptor that polls readable while calls wait in the queue (for the message loop).
int MainThreadQueueFd();
