// A backup of many contacts as a user meets it in the real program: while the contacts' list
// fills the window keeps answering (the pointer on STOP gives it its hover look), STOP asks at
// once, and a stop keeps the contacts listed so far: the result view shows them and the program
// stays up. Every wait is for a state of the program (a log line, a look of the screen, a hold
// point where the walk keeps it).
#include <cstdlib>
#include <string>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/test_support.h"

namespace {

// The backup file id of the address book in the sample backup.
constexpr char kAddressBookId[] = "31bb7ba8914766d4ba40d6dfb6113c8b614be442";
constexpr int kContacts = 200000;

// The address book, made once for all the walks of this program (in a folder of its own that
// goes when the program ends): "" when it could not be made.
const std::string& ManyContacts() {
  static const ScopedTempFolder folder("tl_e2e_contacts_");
  static const std::string database = [] {
    const std::string file = folder.Path() + "AddressBook.sqlitedb";
    const int status = RunProgram(
        {TestBinDir() + "fixturegen", "addressbook", file, "--rows", std::to_string(kContacts), "--no-oracle"});
    return status == 0 && FileExists(file) ? file : std::string();
  }();
  return database;
}

class ContactsFillWalk : public ProgramWalk {};

TEST_F(ContactsFillWalk, StopWhileManyContactsFillKeepsTheWindowAnsweringAndWhatWasListed) {
  const std::string& contacts = ManyContacts();
  ASSERT_FALSE(contacts.empty()) << "fixturegen could not make the address book";
  CopySampleBackup();
  ReplaceSampleBackupFile(kAddressBookId, contacts);
  HoldWhileAListFills("FormContactFrame", kAddressBookId);
  if (HasFatalFailure()) return;
  StartProgram();
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  ScanFromTheBackupList(input);
  if (HasFatalFailure()) return;

  // While the scan runs STOP takes its hover look; clicked while the contacts' list fills a slice
  // at a time, it asks at once; the stop keeps the contacts listed so far, in the result view.
  StopWhileAListFills(input, "FormContactFrame", "contacts");
  if (HasFatalFailure()) return;
  const std::string log = Log().substr(log_start_);
  const int stopped_after = NumberAfter(log, "The list of FormContactFrame was stopped after ");
  const int listed = NumberAfter(log, "LoadEndEx 2 Complete:True ");
  EXPECT_GT(listed, 0) << log;
  EXPECT_LT(listed, kContacts) << log;
  EXPECT_EQ(listed, stopped_after) << log;
  EXPECT_EQ(log.find("Loaded FormContactFrame"), std::string::npos) << "no contact was listed after the stop";
  SteadyShot("contacts_after_stop");
  EXPECT_TRUE(program_ && program_->Running()) << "the program ended\n" << Log().substr(log_start_);
}

}  // namespace
