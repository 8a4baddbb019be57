#pragma once
// Process-wide flags by which the user interface steers long-running work, and the hook
// through which parsers and exporters ask the contacts page for a contact's name.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/tobject.h"

// 0 lets all work run; any other value stops every parser, scan, export, backup and restore
// loop at its next test. 1: stopped by the user or back home; 2: results closed or the
// restore-mode device gone; 3: the scanned device was disconnected.
extern std::atomic<std::uint8_t> ScanAbortFlag;
// Whether the work that runs is to stop: ScanAbortFlag holds any value but 0. Any thread; a
// loop that tests it sees a stop at its next test.
inline bool ScanAborted() { return ScanAbortFlag.load(std::memory_order_relaxed) != 0; }
// The device or backup in use runs iOS 10 or later (written only by SetIOSVersionFlag).
extern std::atomic<bool> IsIOS10OrLater;
// Set once the device library is bound and notifications are subscribed; never cleared.
extern std::atomic<bool> ITunesReady;
// True when the results come from a backup just made of the connected device.
extern std::atomic<bool> ScanFromDevice;

// Clears IsIOS10OrLater, then sets it when the first dot-separated part of the version text
// is a decimal number of 10 or more.
void SetIOSVersionFlag(const std::string& version);

// (Sender, address, name): name receives the display name of the contact with that phone
// number or e-mail address.
using TGetContactNameEvent = std::function<void(TObject* sender, const std::string& address, std::string& name)>;

// The contact-name hook. Set and cleared on the main thread, called on scan and export
// threads: a caller takes a reference-counted copy of the handler under the lock and calls it
// outside, so a handler that is replaced or cleared meanwhile stays alive for that call.
// Handlers should therefore hold what they read (an immutable name index) by shared pointer,
// not point back into a page that may go away.
class TContactNameHook {
 public:
  void Set(TGetContactNameEvent handler);
  void Clear();
  bool IsSet() const;
  std::shared_ptr<const TGetContactNameEvent> Get() const;

 private:
  mutable std::mutex lock_;
  std::shared_ptr<const TGetContactNameEvent> handler_;
};

extern TContactNameHook OnGetContactName;

// Calls the hook when it is set, else name := "". Runs on the caller's thread.
void LookupContactName(TObject* sender, const std::string& address, std::string& name);
