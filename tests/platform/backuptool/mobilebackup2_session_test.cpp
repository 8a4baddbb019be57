/*
 * Runs TMobileBackup2Session against a device played from a script, with a real TBackupTarget in a
 * temporary folder. A test queues the device's messages and, for uploads, fills raw_in with the
 * bytes that follow them. Run takes the messages from the front until an outcome, a disconnect or
 * an error ends the session. The answers collect in statuses and raw_out in the order given, so
 * the tests pair a status with its request by position.
 */
#include "platform/tools/backuptool/mobilebackup2_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/tools/backuptool/backup_protocol.h"
#include "platform/tools/backuptool/backup_target.h"
#include "platform/tools/backuptool/tool_reporter.h"
#include "tests/support/test_support.h"

namespace {

struct TStatus {
  int code;
  std::string text;
  std::string status2;  // XML, "" for none
};

// The device end, scripted: the messages it sends, the raw bytes it streams, and what the
// computer answered.
class TScriptedDevice : public IBackupDeviceLink {
 public:
  std::deque<TToolPlist> messages;
  std::string raw_in;
  std::string raw_out;
  std::vector<TStatus> statuses;

  TLinkResult ReceiveMessage(TToolPlist& message) override {
    // An empty queue fails at once and does not wait, so a session that asks for more than was
    // scripted ends with an error and the test cannot hang.
    if (messages.empty()) return TLinkResult::Failed;
    message = std::move(messages.front());
    messages.pop_front();
    return TLinkResult::Ok;
  }
  bool SendStatus(int code, const std::string& text, plist_t status2) override {
    // The node is turned into text straight away, so nothing here refers to it after the call
    // returns, and tests can search the text.
    statuses.push_back({code, text, status2 != nullptr ? PlistToXml(status2) : std::string()});
    return true;
  }
  bool SendRaw(std::span<const std::uint8_t> bytes) override {
    raw_out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }
  bool ReceiveRaw(std::span<std::uint8_t> bytes) override {
    // It is all or nothing: when fewer bytes are left than asked for, none are taken and the call
    // fails. This is how a stream that breaks off is played.
    if (raw_in.size() < bytes.size()) return false;
    std::copy_n(raw_in.begin(), bytes.size(), bytes.begin());
    raw_in.erase(0, bytes.size());
    return true;
  }
};

class TRecordingReporter : public TBackupReporter {
 public:
  std::vector<int> percents;
  void Progress(int percent) override { percents.push_back(percent); }
  void Failure(std::uint32_t, const std::string&) override {}
};

// Writes the highest byte first whatever the machine's own order is: 300 becomes 00 00 01 2C.
std::string BE32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// One file of an upload stream: names, data blocks, then the end block (code 0 or remote error 0x0B).
std::string UploadedFile(const std::string& path, const std::vector<std::string>& blocks, std::uint8_t end = 0) {
  // The name goes out twice, each time after its length. A block's length counts the code byte
  // too, so "first ", with 6 bytes, is announced as 7 and followed by 0x0C and the text.
  std::string out = BE32(static_cast<std::uint32_t>(path.size())) + path + BE32(static_cast<std::uint32_t>(path.size())) + path;
  for (const std::string& block : blocks) out += BE32(static_cast<std::uint32_t>(block.size() + 1)) + '\x0C' + block;
  const std::string message = end == 0 ? "" : "remote failure";
  // A clean end has no message, so its length is 1 for the code alone. A remote error adds a text
  // of 14 bytes and is announced as 15.
  out += BE32(static_cast<std::uint32_t>(message.size() + 1)) + static_cast<char>(end) + message;
  return out;
}

// A device-link message: [name, items...].
TToolPlist Message(const std::string& name, std::vector<plist_t> items = {}) {
  TToolPlist array(plist_new_array());
  plist_array_append_item(Node(array), plist_new_string(name.c_str()));
  // The array takes ownership of each appended node and frees it with itself. A node must
  // therefore be new, go into one message only, and not be freed by the caller.
  for (plist_t item : items) plist_array_append_item(Node(array), item);
  return array;
}

// Returns a bare node that nothing frees by itself; the callers hand it to Message, which passes
// it on to an array that does.
plist_t Strings(const std::vector<std::string>& texts) {
  plist_t array = plist_new_array();
  for (const std::string& text : texts) plist_array_append_item(array, plist_new_string(text.c_str()));
  return array;
}

// Ends a session. Code 0 comes with an empty description and any other code with "No space", the
// text the failure test looks for in the result.
TToolPlist Outcome(std::uint64_t code) {
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "ErrorCode", plist_new_uint(code));
  plist_dict_set_item(dict, "ErrorDescription", plist_new_string(code == 0 ? "" : "No space"));
  return Message("DLMessageProcessMessage", {dict});
}

class SessionTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(target_.Open()); }

  // Each call makes a new session, while the device, target and reporter stay, so one test can run
  // several sessions in a row and their statuses and percentages add up.
  TSessionResult Run() { return TMobileBackup2Session(device_, target_, reporter_).Run(); }
  std::string Local(const std::string& relative) const { return root_.Path() + "UDID/" + relative; }

  // root_ has to be declared before target_, whose initialiser reads its path.
  ScopedTempFolder root_;
  TBackupTarget target_{root_.Path(), "UDID"};
  TScriptedDevice device_;
  TRecordingReporter reporter_;
};

}  // namespace

TEST_F(SessionTest, UploadedFilesAreStoredAndTheManifestWaitsForTheOutcome) {
  device_.messages.push_back(Message("DLMessageCreateDirectory", {plist_new_string("UDID/Snapshot")}));
  device_.messages.push_back(Message("DLMessageUploadFiles", {Strings({}), plist_new_uint(0), plist_new_real(40.5)}));
  // The manifest arrives below Snapshot, where it is an ordinary file; it is held only when the
  // move takes it to the top of the device's folder. The closing zero stands where the next name's
  // length would be and ends the upload.
  device_.raw_in = UploadedFile("UDID/Snapshot/ab/ab01", {"first ", "second"}) + UploadedFile("UDID/Snapshot/Manifest.db", {"db"}) + BE32(0);
  plist_t moves = plist_new_dict();
  plist_dict_set_item(moves, "UDID/Snapshot/Manifest.db", plist_new_string("UDID/Manifest.db"));
  plist_dict_set_item(moves, "UDID/Snapshot/ab", plist_new_string("UDID/ab"));
  device_.messages.push_back(Message("DLMessageMoveItems", {moves, plist_new_uint(0), plist_new_real(90.0)}));
  device_.messages.push_back(Outcome(0));

  const TSessionResult result = Run();
  EXPECT_EQ(result.Code, 0u) << result.Description;
  EXPECT_EQ(ReadFileToString(Local("ab/ab01")), "first second");
  EXPECT_FALSE(FileExists(Local("Manifest.db")));  // held back for the caller's commit
  EXPECT_TRUE(target_.HoldsManifest());
  ASSERT_TRUE(target_.Commit());
  EXPECT_EQ(ReadFileToString(Local("Manifest.db")), "db");
  // The 1 belongs to no message, as the first one carries no percentage. The 40.5 of the upload is
  // reported as 40.
  EXPECT_EQ(reporter_.percents, (std::vector<int>{1, 40, 90}));
  // Four messages give three statuses, because the outcome ends the session and is not answered.
  ASSERT_EQ(device_.statuses.size(), 3u);
  for (const TStatus& status : device_.statuses) EXPECT_EQ(status.code, 0);
  EXPECT_TRUE(device_.raw_in.empty());
}

TEST_F(SessionTest, FileOutsideTheDevicesFolderIsRefusedAndTheStreamStaysInStep) {
  ScopedTempFolder outside;
  device_.messages.push_back(Message("DLMessageUploadFiles"));
  // The refused file's block and end still have to be read and dropped. Otherwise the next length
  // would be taken from the middle of its content and Status.plist would not be found.
  device_.raw_in = UploadedFile("../escaped", {"evil"}) + UploadedFile("UDID/Status.plist", {"status"}) + BE32(0);
  device_.messages.push_back(Outcome(0));
  const TSessionResult result = Run();
  // The device reported success with code 0, but a file that could not be stored outweighs that.
  EXPECT_EQ(result.Code, kBackupToolFolderFailed);
  EXPECT_FALSE(FileExists(root_.Path() + "escaped"));
  EXPECT_EQ(ReadFileToString(Local("Status.plist")), "status");
  ASSERT_EQ(device_.statuses.size(), 1u);
  EXPECT_EQ(device_.statuses[0].code, -1);
}

TEST_F(SessionTest, FileTheDeviceCouldNotReadIsSkipped) {
  device_.messages.push_back(Message("DLMessageUploadFiles"));
  // The content "half" has already arrived when the end block brings the error, so what was
  // written must be dropped. Unlike a refused path, this leaves both the status and the session's
  // result at 0.
  device_.raw_in = UploadedFile("UDID/aa/aa01", {"half"}, 0x0B) + BE32(0);
  device_.messages.push_back(Outcome(0));
  EXPECT_EQ(Run().Code, 0u);
  EXPECT_FALSE(FileExists(Local("aa/aa01")));
  EXPECT_EQ(device_.statuses[0].code, 0);
}

TEST_F(SessionTest, DownloadSendsWhatThereIsAndReportsTheRest) {
  WriteTestFile(Local("Status.plist"), "old status");
  device_.messages.push_back(Message("DLMessageDownloadFiles", {Strings({"UDID/Status.plist", "UDID/Manifest.plist", "../x"})}));
  device_.messages.push_back(Outcome(0));
  EXPECT_EQ(Run().Code, 0u);
  // The lengths are 17 for the name, 11 for the code byte plus the 10 bytes of content, and 1 for
  // a clean end with no text. The zero is appended as a character, so it is not lost as a string's
  // end.
  const std::string expected_start = BE32(17) + "UDID/Status.plist" + BE32(11) + '\x0C' + "old status" + BE32(1) + '\0' +
                                     BE32(19) + "UDID/Manifest.plist";
  // Only the beginning is compared, up to the missing file's name, so the wording of its error
  // block is left open.
  EXPECT_EQ(device_.raw_out.substr(0, expected_start.size()), expected_start);
  EXPECT_EQ(device_.raw_out.substr(device_.raw_out.size() - 4), BE32(0));
  ASSERT_EQ(device_.statuses.size(), 1u);
  // One file was sent, yet the status is not 0: the two that were not are listed in status2, and
  // the path leading outside is reported there just like the missing one.
  EXPECT_EQ(device_.statuses[0].code, -13);
  EXPECT_NE(device_.statuses[0].status2.find("UDID/Manifest.plist"), std::string::npos);
  EXPECT_NE(device_.statuses[0].status2.find("../x"), std::string::npos);
}

TEST_F(SessionTest, FolderRequests) {
  WriteTestFile(Local("old/file"), "content");
  WriteTestFile(Local("keep/file"), "kept");
  device_.messages.push_back(Message("DLContentsOfDirectory", {plist_new_string("UDID")}));
  device_.messages.push_back(Message("DLMessageCopyItem", {plist_new_string("UDID/keep"), plist_new_string("UDID/copy")}));
  // The list mixes a folder that exists, one that does not and the device's folder itself. The
  // answer is still 0, so neither of the last two spoils the request.
  device_.messages.push_back(Message("DLMessageRemoveItems", {Strings({"UDID/old", "UDID/missing", "UDID"})}));
  device_.messages.push_back(Message("DLMessageGetFreeDiskSpace"));
  device_.messages.push_back(Message("DLMessagePurgeDiskSpace"));
  device_.messages.push_back(Message("DLMessageRemoveItems", {Strings({"/etc"})}));
  device_.messages.push_back(Outcome(0));
  EXPECT_EQ(Run().Code, 0u);
  ASSERT_EQ(device_.statuses.size(), 6u);
  EXPECT_NE(device_.statuses[0].status2.find("DLFileTypeDirectory"), std::string::npos);
  // The listing was asked for before the removal, so it still shows "old" although the folder is
  // gone by now.
  EXPECT_NE(device_.statuses[0].status2.find("<key>old</key>"), std::string::npos);
  EXPECT_EQ(ReadFileToString(Local("copy/file")), "kept");
  EXPECT_FALSE(PathExists(Local("old")));
  EXPECT_TRUE(DirectoryExists(Local("")));  // the device's folder itself is never removed
  EXPECT_EQ(device_.statuses[2].code, 0);
  EXPECT_NE(device_.statuses[3].status2.find("<integer>"), std::string::npos);
  EXPECT_EQ(device_.statuses[4].code, -1);  // not supported
  EXPECT_NE(device_.statuses[5].code, 0);   // refused
}

TEST_F(SessionTest, OutcomesOtherThanSuccess) {
  device_.messages.push_back(Outcome(105));
  TSessionResult result = Run();
  EXPECT_EQ(result.Code, kBackupToolDeviceRefused);
  EXPECT_NE(result.Description.find("No space"), std::string::npos);

  device_.messages.push_back(Message("DLMessageDisconnect"));
  EXPECT_EQ(Run().Code, kBackupToolDeviceFailed);

  EXPECT_EQ(Run().Code, kBackupToolDeviceFailed);  // the link fails

  device_.messages.push_back(Message("DLMessageUploadFiles"));
  // Five bytes are announced and two follow, so reading the name fails.
  device_.raw_in = BE32(5) + "UD";  // the stream breaks off
  EXPECT_EQ(Run().Code, kBackupToolProtocolError);

  device_.messages.push_back(Message("DLMessageUploadFiles"));
  // The bytes are assigned and not appended, so that nothing left of the broken stream can stand
  // before this length, which is one more than a name may have.
  device_.raw_in = BE32(TMobileBackup2Session::kMaxNameBytes + 1);
  EXPECT_EQ(Run().Code, kBackupToolProtocolError);
}
