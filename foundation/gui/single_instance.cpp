#include "foundation/gui/single_instance.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "foundation/log.h"
#include "foundation/named_pipe.h"
#include "platform/base/command_line.h"
#include "platform/base/exception_text.h"
#include "platform/base/main_queue.h"
#include "platform/base/utf.h"
#include "platform/os/instance_mutex.h"
#include "platform/vcl/forms.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/screen.h"
#include "platform/win/window.h"

namespace {

// How long a second start keeps asking an instance that owns the mutex but does not answer
// yet (it is starting its pipe server).
constexpr auto kAskStartingInstanceFor = std::chrono::seconds(5);
constexpr auto kAskStartingInstanceStep = std::chrono::milliseconds(100);

struct TInstanceState {
  std::mutex lock;  // the mutex object and the server flag (main thread and finalisation)
  std::unique_ptr<TInstanceMutex> mutex;
  bool server_started = false;
  std::atomic<bool> shutting_down{false};
  // Requests of second starts that came while the window was still being made (main thread
  // only); each is answered once the window exists.
  int bring_to_front_pending = 0;
};

TInstanceState& State() {
  static TInstanceState* state = new TInstanceState;  // lives until the process ends
  return *state;
}

// Ends this process at once, as a second instance does: exit code 0, nothing torn down.
[[noreturn]] void EndThisProcess() { _exit(0); }

// Brings the main form to the front when it exists, else once it does; runs on the main thread.
void PostBringToFront() {
  try {
    TCustomForm* form = Application().MainForm();
    if (State().shutting_down) return;
    if (form != nullptr && form->HandleAllocated()) {
      PostMessage(form->Handle(), WM_BRING_TO_FRONT, 0, 0);
    } else {
      ++State().bring_to_front_pending;
    }
  } catch (...) {
  }
}

}  // namespace

std::string GetInstanceName() { return std::string("Tovalin") + "_3962_main_uac_APP_Mutex_2014_" + "V1" + "_123"; }

bool SendInstanceRequest(const std::string& name, const std::string& text) {
  try {
    return SendPipeString(name, text) == kInstanceReply;
  } catch (...) {
    return false;
  }
}

void InstanceRequestHandler(const std::string& name, std::span<const std::uint8_t> request,
                            std::span<std::uint8_t> reply, int& reply_size) {
  TInstanceState& state = State();
  if (!SameText(name, GetInstanceName()) || state.shutting_down) return;
  const std::size_t zeroed = std::min<std::size_t>(reply.size(), reply_size > 0 ? reply_size : 0);
  std::fill_n(reply.begin(), zeroed, std::uint8_t{0});
  reply_size = 0;
  if (state.shutting_down) return;
  const std::string text = PipeBytesToText(request);
  if ((SameText(text, kInstanceShowMainForm) || SameText(text, kInstanceAreYouLive)) && !state.shutting_down) {
    // The form belongs to the main thread: it is looked at there.
    try {
      QueueOnMainThread(PostBringToFront);
    } catch (...) {
    }
  }
  if (state.shutting_down) return;
  const std::vector<std::uint8_t> bytes = PipeTextToBytes(kInstanceReply);
  if (bytes.size() > reply.size()) return;
  std::copy(bytes.begin(), bytes.end(), reply.begin());
  reply_size = static_cast<int>(bytes.size());
}

bool EnsureSingleInstance() {
  const std::string name = GetInstanceName();
  if (SendInstanceRequest(name, kInstanceAreYouLive)) {
    SendInstanceRequest(name, kInstanceShowMainForm);
    EndThisProcess();
  }
  // "SkipUac", "fixskipuac" and "miniStart" are accepted here; nothing is relaunched.
  TInstanceState& state = State();
  bool already_exists = false;
  try {
    std::unique_ptr<TInstanceMutex> mutex = TInstanceMutex::Create(name, already_exists);
    std::lock_guard guard(state.lock);
    state.mutex = std::move(mutex);
  } catch (const std::exception& e) {
    // Without a mutex the program still starts; the pipe keeps a second start away.
    WriteLog(std::string("Single instance: ") + e.what());
  }
  if (already_exists) {
    // The owner may still be starting its server: it is asked until it answers. Its window
    // cannot be reached from here in any other way.
    const auto until = std::chrono::steady_clock::now() + kAskStartingInstanceFor;
    while (!SendInstanceRequest(name, kInstanceShowMainForm) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(kAskStartingInstanceStep);
    EndThisProcess();
  }
  try {
    StartSimplePipeServer(name, InstanceRequestHandler);
  } catch (...) {
  }
  std::lock_guard guard(state.lock);
  state.server_started = true;
  return false;
}

bool IsProcessElevated() { return geteuid() == 0; }

std::string GetCommandLineArgs() {
  std::string line;
  const int count = ParamCount();
  for (int i = 1; i <= count; ++i) {
    const std::string arg = ParamStr(i);
    line += arg.find(' ') != std::string::npos ? " \"" + arg + "\"" : " " + arg;
  }
  return line.empty() ? line : line.substr(1);
}

bool IsMiniStart() { return FindCmdLineSwitch("miniStart"); }

HWND FindMainWindow() { return FindWindow(kMainWindowClassName, kMainWindowTitle); }

bool ForceForegroundWindow(HWND window) {
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  // Even the active window is raised: another program's window may cover it.
  BringWindowToTop(window);
  SetForegroundWindow(window);
  if (GetForegroundWindow() != window) {
    // The same once more with the foreground lock time-out at 0.
    DWORD saved = 0;
    SystemParametersInfo(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &saved, 0);
    SystemParametersInfo(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, SPIF_SENDCHANGE);
    BringWindowToTop(window);
    SetForegroundWindow(window);
    SystemParametersInfo(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(saved)),
                         SPIF_SENDCHANGE);
  }
  return GetForegroundWindow() == window;
}

void ForceForeground(HWND window) {
  try {
    if (window == nullptr) {
      TCustomForm* form = Application().MainForm();
      if (form == nullptr) return;
      window = form->Handle();
    }
    WriteLog("Bring to front");
    ForceForegroundWindow(window);
  } catch (...) {
  }
}

void ReleaseSingleInstance() {
  TInstanceState& state = State();
  state.shutting_down = true;
  bool stop_server = false;
  {
    std::lock_guard guard(state.lock);
    state.mutex.reset();
    stop_server = state.server_started;
    state.server_started = false;
  }
  if (stop_server) {
    try {
      StopPipeServer(GetInstanceName());
    } catch (...) {
    }
  }
}

bool SingleInstanceShuttingDown() { return State().shutting_down; }

void DeliverPendingBringToFront() {
  const int pending = std::exchange(State().bring_to_front_pending, 0);
  if (pending == 0 || State().shutting_down) return;
  try {
    if (TCustomForm* form = Application().MainForm()) {
      for (int i = 0; i < pending; ++i) PostMessage(form->Handle(), WM_BRING_TO_FRONT, 0, 0);
    }
  } catch (...) {
  }
}
