#pragma once
// What the record page tests share: a generated backup with notes, contacts and Safari data and
// an empty one, loading a page and waiting for its end, running an export or a device write on
// a thread of its own as the results page does, and a virtual device that takes the writes.
#include <functional>
#include <memory>
#include <string>

#include "device/device_monitor.h"
#include "platform/base/temp_folder.h"
#include "tests/device/virtual_device_support.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/support/test_support.h"
#include "ui/page_template.h"

class TRecordPageTest : public VclTest {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Loads the backup into the page and waits for the load's end.
  void Load(TRestoreFrameTemplate* page, const std::string& backup);
  // Sets the filter combo and types the search text.
  void Filter(TRestoreFrameTemplate* page, int combo, const std::string& search);
  // Runs an export or a device write on a thread of its own while the main thread is pumped.
  int OnWorker(const std::function<int()>& work);

  static std::string Backup();
  static std::string EmptyBackup();
  // The note store of iOS 14/15 and Safari's history, without the old notes database and
  // without Bookmarks.db.
  static std::string PartialBackup();
  TForm* form_ = nullptr;

 private:
  static ScopedTempFolder* root_;
};

// A virtual device that takes the written records; one plugged at a time.
class TWriteDevice {
 public:
  TWriteDevice();
  ~TWriteDevice();
  // Plugs a device on this system version and answers it (nullptr when it did not arrive).
  TAMoblieDevice* Plug(const std::string& version);
  // The record file as the device wrote it ("" before the first record).
  std::string Written() const;
  // Makes the record file unwritable.
  void Refuse();

 private:
  ScopedTempFolder root_;
  ScopedEnv env_{TOVALIN_VIRTUAL_DEVICE_ENV, root_.Path()};
  std::string folder_;
  std::unique_ptr<TMobileDevice> monitor_;
  std::unique_ptr<TPluggedDevice> plugged_;
};

// A text as far as it needs no escaping in HTML or XML.
std::string UnescapedPart(const std::string& text);

class TSkLabel;
// The width `label` gives `text` on one line when it draws it, with the flags it draws with:
// an "&" taken for an accelerator mark takes no room ("AT&T" as wide as "ATT"). The label's
// caption is put back.
int DrawnTextWidth(TSkLabel& label, const std::string& text);
