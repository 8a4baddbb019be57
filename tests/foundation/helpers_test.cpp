/*
 * Exercises small foundation helpers, mostly through tables of inputs and expected results:
 * progress scaling, text clean-up, version comparison and file version texts. The iOS flag and the
 * contact-name hook are state shared by the whole process, so the tests that change them reset
 * them at the end. Two tests cross threads: one runs the hook on a worker, the other lets a worker
 * hand a call to the main thread, which has to pump its queue for that call to finish.
 */
#include <gtest/gtest.h>

#include <thread>

#include "foundation/flags.h"
#include "foundation/sync_call.h"
#include "foundation/system_helpers.h"
#include "foundation/text_helpers.h"
#include "foundation/version_info.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"

// The result is total * part / whole with the fraction dropped, held at the total: 100 * 1 / 3
// gives 33, and 100 * 5 / 3 would be 166 but gives 100. A whole of zero or less gives 0. The last
// case needs 64-bit counts, since 4000000000 does not fit a signed 32-bit integer.
TEST(Helpers, ScaleProgress) {
  struct Case {
    std::int64_t total, part, whole, expected;
  };
  const Case cases[] = {
      {100, 1, 3, 33}, {100, 5, 3, 100}, {100, 3, 3, 100}, {100, 0, 7, 0},
      {100, 1, 0, 0},  {100, 1, -5, 0},  {100, 4000000000LL, 8000000000LL, 50},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScaleProgress(ProgressTotal{c.total}, ProgressPart{c.part}, ProgressWhole{c.whole}), c.expected)
        << c.total << " " << c.part << " " << c.whole;
}

TEST(Helpers, StripChars) {
  EXPECT_EQ(StripChars("a-b-c", "-"), "abc");
  // The explicit length 6 keeps the inner NUL in the string. The result stops there, so "a-b"
  // becomes "ab" and the "c" behind the NUL is lost.
  EXPECT_EQ(StripChars(std::string("a-b\0-c", 6), "-"), "ab");
  EXPECT_EQ(StripChars(std::string("\0abc", 4), "-"), "");
  EXPECT_EQ(StripChars("", "-"), "");
  EXPECT_EQ(StripChars("(555) 12", "() "), "55512");
}

TEST(Helpers, NormalizePhoneNumber) {
  struct Case {
    std::string input, output;
    bool result;
  };
  // The text is rewritten in place even when the result is false: "abc" comes back empty. Brackets
  // go but hyphens stay, and a blank before dropped letters remains, as after "0199". "+-" is
  // refused because it has no digit.
  const Case cases[] = {
      {"(555) 123-4567", "555 123-4567", true},
      {"   +1 (800) 555-0199 ext", "+1 800 555-0199 ", true},
      {"+-", "+-", false},
      {"   ", "", false},
      {"abc", "", false},
      {"*#06#", "*#06#", true},
      {"\xE2\x80\xAA+33 6 12\xE2\x80\xAC", "+33 6 12", true},  // direction marks dropped
  };
  for (const Case& c : cases) {
    std::string text = c.input;
    EXPECT_EQ(NormalizePhoneNumber(text), c.result) << c.input;
    EXPECT_EQ(text, c.output) << c.input;
  }
}

TEST(Helpers, CompareVersionParts) {
  struct Case {
    const char* a;
    const char* b;
    int count, expected;
  };
  const Case cases[] = {
      {"10.3", "10.3.1", 3, 0},   // different numbers of parts
      {"10.3.2", "10.3.1", 3, 1}, {"9.0", "10.0", 3, -1}, {"10.3.2", "10.3.1", 2, 0},
      {"12.1.0.5", "12.1.0.4", 3, 0}, {"12.1.0.5", "12.1.0.4", 4, 1}, {"x.1", "0.1", 2, 0},
      {"", "", 3, 0}, {"7", "", 3, 0}, {"8.1", "8.10", 2, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareVersionParts(c.a, c.b, c.count), c.expected) << c.a << " vs " << c.b;
}

TEST(Flags, IosVersionFlag) {
  struct Case {
    const char* version;
    bool expected;
  };
  const Case cases[] = {{"10.3.1", true}, {"9.3.5", false}, {"", false}, {"abc", false},
                        {".", false},      {"11", true},     {"10.", true}, {".10", false}};
  for (const Case& c : cases) {
    // Starting from the opposite of the expected value makes the case fail if the call leaves the
    // flag alone.
    IsIOS10OrLater = !c.expected;
    SetIOSVersionFlag(c.version);
    EXPECT_EQ(IsIOS10OrLater.load(), c.expected) << c.version;
  }
  IsIOS10OrLater = false;
}

TEST(Flags, ContactNameHook) {
  std::string name = "stale";
  LookupContactName(nullptr, "+1 555", name);
  EXPECT_EQ(name, "");
  OnGetContactName.Set([](TObject*, const std::string& address, std::string& out) { out = "Ann <" + address + ">"; });
  // The main thread waits in join without pumping its queue, so the handler has to run on the
  // calling thread. The join also orders the write to name before the read below.
  std::thread([&] { LookupContactName(nullptr, "+1 555", name); }).join();
  EXPECT_EQ(name, "Ann <+1 555>");
  OnGetContactName.Clear();
  EXPECT_FALSE(OnGetContactName.IsSet());
}

TEST(SystemHelpers, RandomNamesAndTempDir) {
  const std::string a = GetRandomName(), b = GetRandomName();
  EXPECT_EQ(a.size(), 6u);
  for (const char c : a) EXPECT_TRUE(c >= 'a' && c <= 'z');
  EXPECT_NE(a, b);  // no repeat within one clock tick
  EXPECT_EQ(GetTempDir().back(), '/');
  EXPECT_TRUE(DirectoryExists(GetTempDir()));
  EXPECT_FALSE(IsWow64());
}

// A file without version data and a file that does not exist both give "Unknown", while an item of
// the program's own data may come back empty.
TEST(VersionInfo, OwnVersionAndFilesWithout) {
  EXPECT_EQ(GetFileVersionText(GetExecutablePath(), 3), "1.0.0.1");
  EXPECT_EQ(GetFileVersionText(GetExecutablePath(), 8), "Tovalin");
  EXPECT_EQ(GetFileVersionText(GetExecutablePath(), 11), "");
  EXPECT_EQ(GetFileVersionText("/bin/sh", 3), "Unknown");
  EXPECT_EQ(GetFileVersionText("/no/such/file", 1), "Unknown");
  TFileInfo info;
  EXPECT_TRUE(GetFileVersionInfoRecord(GetExecutablePath(), info, "ProductName"));
  EXPECT_EQ(info.ExtraValue, "Tovalin");
  // This is the signature that opens a Windows VS_FIXEDFILEINFO record.
  EXPECT_EQ(info.FixedInfo[0], 0xFEEF04BDu);
}

TEST(SyncCall, RunsOnTheMainThreadAndWaits) {
  int seen_value = 0;
  bool on_main = false;
  bool done = false;
  std::thread worker([&] {
    // The callback may capture locals by reference because SynchronizeCall returns only after the
    // main thread has run it. Joining the worker before pumping would leave both threads waiting
    // for each other.
    SynchronizeCall(42, nullptr, [&](int value, TObject*) {
      seen_value = value;
      on_main = IsMainThread();
    });
    SynchronizeCall(1, nullptr, nullptr);  // unset: nothing happens
    done = true;
  });
  while (!done) WaitAndPumpMainThreadQueue(20);
  worker.join();
  EXPECT_EQ(seen_value, 42);
  EXPECT_TRUE(on_main);
}
