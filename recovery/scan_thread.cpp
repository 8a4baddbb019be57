#include "recovery/scan_thread.h"

#include "foundation/log.h"
#include "platform/base/exception_text.h"
#include "recovery/data_category.h"
#include "recovery/manifest_helpers.h"
#include "recovery/unread_reason.h"

TScanThread::TScanThread(bool create_suspended, std::string device_path_fragment)
    : TThread(create_suspended), DevicePathFragment(std::move(device_path_fragment)) {
  AfterConstruction();
}

TScanThread::~TScanThread() {
  // Execute reads this object's members: it must have ended before they go.
  if (Started()) WaitFor();
}

void TScanThread::Execute() {
  // Done is set on every way out, so that whoever polls it stops waiting.
  struct TDoneGuard {
    std::atomic<bool>& done;
    ~TDoneGuard() { done = true; }
  } done_guard{Done};
  try {
    DatabaseFile = Manifest ? FindManifestFile(*Manifest, DevicePathFragment) : std::string();
    if (DatabaseFile.empty()) WriteLog("The sqlite database not exist.");
    if (const TCategorySource* category = ScannedCategory(Flags); category != nullptr && category->Scan != nullptr)
      category->Scan(*this);
  } catch (...) {
    // Nothing leaves the thread: the category keeps what was read and says what was not.
    WriteLog("The scan of " + DevicePathFragment + " failed: " + CurrentExceptionMessage());
    Damage.NoteUnread(UnreadReasonOf(std::current_exception()));
  }
}
