#pragma once
// One instance of the program per user. The first instance owns the instance mutex (a lock
// file in the private runtime folder) and serves the instance pipe; a later start asks it over
// the pipe to bring its main window to the front, and ends.
//
// There is no user account control here: the program never relaunches itself with more
// rights. The switches "SkipUac", "fixskipuac" and "miniStart" are accepted and change nothing.
#include <cstdint>
#include <span>
#include <string>

#include "platform/win/win_types.h"

// The message that brings the main window to the front (posted with wParam 0, lParam 0).
constexpr UINT WM_BRING_TO_FRONT = 0x8000 + 0x20C;

inline constexpr char kInstanceAreYouLive[] = "UAC_AreYouLive";
inline constexpr char kInstanceShowMainForm[] = "UAC_ShowMainForm";
inline constexpr char kInstanceReply[] = "RecvOK.";
// The class name and title by which the main window is found.
inline constexpr char kMainWindowClassName[] = "TFormTovalinMain";
inline constexpr char kMainWindowTitle[] = "Tovalin";

// "Tovalin_3962_main_uac_APP_Mutex_2014_V1_123": names the mutex and the pipe.
std::string GetInstanceName();

// Sends the text over the instance pipe of that name; true when the reply is exactly "RecvOK.".
// Every pipe failure (no server, busy beyond the client's time-out, a broken reply) is false.
bool SendInstanceRequest(const std::string& name, const std::string& text);

// The instance pipe's handler (runs on the pipe server's thread). Every request gets "RecvOK."
// (16 bytes) while the program is not shutting down; "UAC_ShowMainForm" and "UAC_AreYouLive"
// also have the main window brought to the front. Once shutting down, requests get an empty
// text (a zero-filled reply) or nothing.
void InstanceRequestHandler(const std::string& name, std::span<const std::uint8_t> request,
                            std::span<std::uint8_t> reply, int& reply_size);

// Called once by the program entry. Answers false when this process is the one instance (it
// then owns the mutex and serves the pipe). When another instance runs, that instance is asked
// to come to the front and this process ends here with exit code 0; the call does not return.
bool EnsureSingleInstance();

// A process is elevated when it runs as root.
bool IsProcessElevated();
// The program's own arguments as one command line: each preceded by a blank, an argument with
// a blank in double quotes, without the leading blank.
std::string GetCommandLineArgs();
// The switch "miniStart" is present.
bool IsMiniStart();

// The main window of this process (class kMainWindowClassName, title kMainWindowTitle), or null.
HWND FindMainWindow();
// A second start that asked while the main window was still being made is answered once it
// exists; the program calls this after making the window (main thread).
void DeliverPendingBringToFront();

// Brings the window (null: the application's main form) to the front; errors are swallowed.
void ForceForeground(HWND window);
// Restores a minimised window and makes it the foreground window; true when it is.
bool ForceForegroundWindow(HWND window);

// Sets shutting down (for good), gives the mutex back and stops the instance server. Safe to
// call more than once.
void ReleaseSingleInstance();
// Shutting down has begun.
bool SingleInstanceShuttingDown();
