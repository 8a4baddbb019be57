#pragma once
// The main thread's message queue.
//
// Order in which messages are taken: calls queued for the main thread (from RunOnMainThreadAndWait,
// QueueOnMainThread and SendMessage from other threads) run first; then posted messages in
// order; then WM_QUIT; then input (mouse and keys, routed when taken); then WM_PAINT for a window
// with an invalid region (parents before children, lower siblings before upper ones); then
// WM_MOUSEHOVER when a tracked hover is due; then WM_TIMER for a due timer. The backend's own
// events (GLib's loop for GTK) are served by the same loop, also inside modal loops that call
// PeekMessage or GetMessage.
#include <cstdint>

#include "platform/win/win_types.h"

// Window handle filter: a window, null for all, or this for thread messages only.
inline const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(-1);

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// Queues a message and returns at once; any thread. Null hwnd: a thread message of the main
// thread. False for a window that does not exist.
bool PostMessage(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
bool PostThreadMessage(UINT message, WPARAM w_param, LPARAM l_param);
// Calls the window procedure and answers its result. From another thread the call is carried out
// on the main thread when its loop takes messages, and the calling thread waits (an exception is
// raised again in the caller). 0 for a window that does not exist.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
// Makes the next GetMessage answer false with WM_QUIT (wParam: the code).
void PostQuitMessage(int exit_code);

bool PeekMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
// Waits for a message; false when it is WM_QUIT.
bool GetMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max);
// Turns a key press taken by GetMessage/PeekMessage into WM_CHAR (WM_SYSCHAR), put first in the
// queue, one per character the key typed. True when it did.
bool TranslateMessage(const MSG* msg);
// Calls the procedure of the message's window (WM_TIMER with a timer procedure calls that; a
// WM_TIMER of a timer killed in between is dropped).
LRESULT DispatchMessage(const MSG* msg);
// Blocks until a message is waiting; returns at once when the queued calls it ran on the way
// may have changed what the caller waits for.
bool WaitMessage();
// How many queued main-thread calls the loop has run so far (main thread). A loop that waits
// for a state such calls change (a modal loop) compares it before and after taking messages.
std::uint64_t MainThreadCallsRun();
// Takes, translates and dispatches every message that is waiting, without blocking; answers
// how many. (What Application.ProcessMessages does.)
int ProcessMessages();
// Main thread only: whether messages (of any kind, paint and due timers included) are waiting.
bool HasWaitingMessages();

// The time and cursor position of the last message taken.
DWORD GetMessageTime();
TPoint GetMessagePos();

// Hooks: only WH_KEYBOARD (main thread). The hook sees each key message as the loop takes it:
// code HC_ACTION (or HC_NOREMOVE when peeked without removing), wParam the virtual key, lParam
// the key data (as the message's lParam: negative for a key release). A non-zero answer drops the
// message. Hooks made later are called first; CallNextHookEx passes on to the next.
constexpr int WH_KEYBOARD = 2;
constexpr int HC_ACTION = 0;
constexpr int HC_NOREMOVE = 3;
HHOOK SetWindowsHookEx(int id, HOOKPROC proc);
bool UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM w_param, LPARAM l_param);
