/*
 * Holds state that threads share: atomic flags, and a hook whose mutex guards just a pointer,
 * which LookupContactName copies before it calls the handler.
 */
#include "foundation/flags.h"

#include "platform/base/text.h"

std::atomic<std::uint8_t> ScanAbortFlag{0};
std::atomic<bool> IsIOS10OrLater{false};
std::atomic<bool> ITunesReady{false};
std::atomic<bool> ScanFromDevice{false};
TContactNameHook OnGetContactName;

void SetIOSVersionFlag(const std::string& version) {
  IsIOS10OrLater = false;
  if (version.empty() || version == ".") return;
  const std::vector<std::string> parts = SplitString(version, ".");
  // "10.3.1" gives 10 and sets the flag; "9.3" gives 9 and leaves it false.
  IsIOS10OrLater = StrToIntDef(parts.front(), 0) >= 10;
}

void TContactNameHook::Set(TGetContactNameEvent handler) {
  // An empty handler becomes null, so setting one acts like Clear.
  auto shared = handler ? std::make_shared<const TGetContactNameEvent>(std::move(handler)) : nullptr;
  std::lock_guard guard(lock_);
  handler_ = std::move(shared);
}

void TContactNameHook::Clear() {
  std::lock_guard guard(lock_);
  handler_.reset();
}

bool TContactNameHook::IsSet() const {
  std::lock_guard guard(lock_);
  return handler_ != nullptr;
}

std::shared_ptr<const TGetContactNameEvent> TContactNameHook::Get() const {
  std::lock_guard guard(lock_);
  return handler_;
}

void LookupContactName(TObject* sender, const std::string& address, std::string& name) {
  // One copy serves both test and call; IsSet followed by Get could find the handler cleared in
  // between.
  const auto handler = OnGetContactName.Get();
  if (handler) {
    (*handler)(sender, address, name);
  } else {
    name.clear();
  }
}
