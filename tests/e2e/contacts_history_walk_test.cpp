// The contacts of a phone's address book as a user meets them: a backup of iOS 14 whose book
// was changed for years (persons added, renamed and renumbered, deleted alone and in runs, some
// sharing a name, a number or a company with a live person). The walk scans it, looks at the
// Contacts page (all, then only the deleted), recovers everything and reads Contacts.html: the
// deleted persons stand there with their names and numbers in one block, none under a name
// that is not theirs, and a renamed live person's earlier name stands under its present name.
// Then it finds those two in the page by searching and looks at their cards. A second walk
// shows only the deleted contacts and recovers them: no live person's current address or
// account (written anew under new row ids by the phone's edits) stands among them. A third finds
// a deleted duplicate of a live card (its name and e-mail address) among the deleted, and in
// Contacts.html, where no block without a name holds a value only live persons have, and no date
// stored as 0 shows as a date.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/base/datetime.h"
#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/test_support.h"
#include "tools/fixturegen/addressbook_history.h"

namespace {

constexpr int kMessageOkX = 585, kMessageOkY = 392;
// The page's filter drop-down (its face, then the rows of its list) and search box.
constexpr int kFilterX = 300, kFilterY = 105, kShowAllY = 125, kOnlyDeletedY = 145;
constexpr int kSearchX = 815, kSearchY = 104;
// The contacts list and the card beside it.
constexpr int kListLeft = 232, kListTop = 130, kListWidth = 400, kListHeight = 400;
constexpr char kUdid[] = "11aa22bb33cc44dd55ee66ff77889900aabbccdd";

// One block of Contacts.html: its heading and its rows (caption, value).
struct TBlock {
  std::string heading;
  std::vector<std::pair<std::string, std::string>> rows;
};

std::string Between(const std::string& text, std::size_t& at, const std::string& open, const std::string& close) {
  const std::size_t begin = text.find(open, at);
  if (begin == std::string::npos) return at = std::string::npos, std::string();
  const std::size_t end = text.find(close, begin + open.size());
  if (end == std::string::npos) return at = std::string::npos, std::string();
  at = end + close.size();
  return text.substr(begin + open.size(), end - begin - open.size());
}

std::vector<TBlock> Blocks(const std::string& html) {
  std::vector<TBlock> blocks;
  std::size_t at = 0;
  while (true) {
    std::size_t from = at;
    const std::string block = Between(html, from, "<div class=\"detail\">", "</div>");
    if (from == std::string::npos) break;
    at = from;
    TBlock parsed;
    std::size_t in = 0;
    parsed.heading = Between(block, in, "<dt>", "</dt>");
    while (in != std::string::npos) {
      std::size_t row = in;
      const std::string dd = Between(block, row, "<dd>", "</dd>");
      if (row == std::string::npos) break;
      in = row;
      std::size_t part = 0;
      const std::string caption = Between(dd, part, "<span>", "</span>");
      part = 0;
      const std::string value = Between(dd, part, "<cite>", "</cite>");
      parsed.rows.emplace_back(caption, value);
    }
    blocks.push_back(std::move(parsed));
  }
  return blocks;
}

bool HasValue(const TBlock& block, const std::string& value) {
  for (const auto& [caption, text] : block.rows)
    if (text == value) return true;
  return false;
}

class ContactsHistoryWalk : public ProgramWalk {
 protected:
  TBookHistory book_;

  // Recovers to the folder what the page shows and returns Contacts.html.
  std::string RecoverShown(TServerInput& input) {
    Recover(input, kToPcX, kToPcY);
    if (HasFatalFailure()) return {};
    EXPECT_TRUE(WaitForLog("recovery end.")) << Log().substr(log_start_);
    EXPECT_TRUE(WaitForButton(kMessageOkX, kMessageOkY - 12)) << Log().substr(log_start_);
    input.Click(kMessageOkX, kMessageOkY);
    EXPECT_TRUE(WaitFor([&] { return !ButtonShows(kMessageOkX, kMessageOkY - 12); }, "the message closing"));
    std::string html;
    for (const auto& [path, bytes] : FolderContent(dir_.Path() + "recovered/"))
      if (path.ends_with("/Contacts.html")) html = bytes;
    return html;
  }

  void MakeBackup() {
    const std::string work = dir_.Path() + "fixtures/";
    ForceDirectories(work);
    TBookOptions options;
    options.layout = TBookLayout::Ios10;
    options.persons = 400;
    book_ = BuildAddressBookHistory(options, work + "AddressBook.sqlitedb");
    ASSERT_EQ(RunProgram({TestBinDir() + "makebackup", "--folder", BackupFolder() + kUdid, "--version", "14.3",
                          "--name", "Walk iPhone", "--file", "HomeDomain", "Library/AddressBook/AddressBook.sqlitedb",
                          work + "AddressBook.sqlitedb"}),
              0);
    ForceDirectories(SettingsFolder());
    WriteStringToFile(SettingsFolder() + "Main.ini", "[Recover]\r\nPath=" + dir_.Path() + "recovered\r\n");
  }

  std::vector<unsigned> List() { return PixelsIn(kListLeft, kListTop, kListWidth, kListHeight); }

  // Picks a row of the filter's drop-down and waits for the list to change.
  void Filter(TServerInput& input, int row_y, const std::string& what) {
    const std::vector<unsigned> list = List();
    const std::vector<unsigned> closed = PixelsIn(kFilterX - 75, kFilterY + 14, 180, 60);
    input.Click(kFilterX, kFilterY);
    ASSERT_TRUE(WaitFor([&] { return PixelsIn(kFilterX - 75, kFilterY + 14, 180, 60) != closed; }, "the filter's list"));
    input.Click(kFilterX, row_y);
    ASSERT_TRUE(WaitFor([&] { return List() != list; }, what));
    input.Move(400, 10);
  }

  // Types a search in place of what the box held and waits for the list to change. The box has
  // taken the click (its hint goes, or its caret moves) before the keys are typed.
  void Search(TServerInput& input, const std::string& text) {
    const std::vector<unsigned> list = List();
    const std::vector<unsigned> box = PixelsIn(kSearchX - 50, kSearchY - 7, 100, 14);
    input.Click(kSearchX, kSearchY);
    ASSERT_TRUE(
        WaitFor([&] { return PixelsIn(kSearchX - 50, kSearchY - 7, 100, 14) != box; }, "the search box's caret"));
    input.Press("a", true);
    if (text.empty()) {
      input.Press("BackSpace");
    } else {
      input.Type(text);
    }
    ASSERT_TRUE(WaitFor([&] { return List() != list; }, "the list to show what was searched for"));
    input.Move(400, 10);
  }
};

TEST_F(ContactsHistoryWalk, DeletedPersonsWholeAndEarlierNamesUnderTheLiveName) {
  device_root_ = dir_.Path() + "no_device/";
  ForceDirectories(device_root_);
  MakeBackup();
  if (HasFatalFailure()) return;
  StartProgram();
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  ScanTheBackupToItsResults(input);
  if (HasFatalFailure()) return;
  // The results page opens on the contacts, the first category with records: the deleted ones
  // first, marked.
  SteadyShot("contacts_history_page");
  Filter(input, kOnlyDeletedY, "the list to show only the deleted contacts");
  if (HasFatalFailure()) return;
  SteadyShot("contacts_history_only_deleted");
  Filter(input, kShowAllY, "the list to show every contact again");
  if (HasFatalFailure()) return;

  // Everything recovered to the folder.
  const std::string html = RecoverShown(input);
  if (HasFatalFailure()) return;
  ASSERT_FALSE(html.empty()) << "no Contacts.html";
  WriteStringToFile(TestBinDir() + "../e2e_shots/contacts_history_Contacts.html", html);

  // What Contacts.html holds of the book's persons: every block's numbers are its heading's.
  const std::vector<TBlock> blocks = Blocks(html);
  std::map<std::string, std::set<std::string>> names_of_number;  // a number: the names of its owners now and before
  for (const TBookPerson& p : book_.persons) {
    std::set<std::string> names = {p.FullName()};
    for (const auto& [first, last] : p.earlier_names) names.insert(first + " " + last);
    for (const auto* values : {&p.values, &p.lost_values})
      for (const TBookValue& v : *values)
        if (v.property == 3) names_of_number[v.value].insert(names.begin(), names.end());
  }
  int deleted = 0, whole = 0;
  for (const TBookPerson& p : book_.persons) {
    if (!p.deleted) continue;
    ++deleted;
    for (const TBlock& block : blocks)
      if (block.heading == p.FullName() && !p.values.empty() && p.values.front().property == 3 &&
          HasValue(block, p.values.front().value)) {
        ++whole;
        break;
      }
  }
  std::string deleted_whole, earlier_name_block, earlier_name;
  for (const TBlock& block : blocks) {
    for (const auto& [caption, value] : block.rows) {
      const auto owners = names_of_number.find(value);
      // (A card without a name is headed by its number.)
      const bool named = std::any_of(block.heading.begin(), block.heading.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80;
      });
      if (owners != names_of_number.end() && block.heading != "Unknown" && named) {
        EXPECT_EQ(owners->second.count(block.heading), 1u) << value << " under " << block.heading;
      }
      // (One the walk can type: the server's keyboard has no umlauts.)
      const bool ascii = std::all_of(value.begin(), value.end(), [](char c) { return c > 0 && c < 0x7F; });
      if (caption == "earlier name" && earlier_name_block.empty() && ascii) {
        earlier_name_block = block.heading;
        earlier_name = value;
      }
    }
  }
  std::string deleted_number;
  for (const TBookPerson& p : book_.persons)
    if (p.deleted && p.kind == TBookPersonKind::SharesFullName && deleted_whole.empty())
      for (const TBlock& block : blocks)
        if (block.heading == p.FullName() && HasValue(block, p.values.front().value)) {
          deleted_whole = p.FullName();
          deleted_number = p.values.front().value;
        }
  EXPECT_GT(deleted, 40);
  EXPECT_GE(whole * 2, deleted) << whole << " of " << deleted << " deleted persons stand whole in Contacts.html";
  ASSERT_FALSE(earlier_name_block.empty()) << "no renamed person's earlier name in Contacts.html";
  ASSERT_FALSE(deleted_whole.empty()) << "no deleted person of a live person's name stands whole";

  // The page: the deleted person of a live person's full name, found by its number among the
  // deleted contacts (its card shows its name and number); the renamed live person's deleted
  // row, found by its earlier name, that name on its card.
  Filter(input, kOnlyDeletedY, "the list to show only the deleted contacts");
  if (HasFatalFailure()) return;
  std::string digits;
  for (const char c : deleted_number)
    if (c >= '0' && c <= '9') digits += c;
  Search(input, digits);
  if (HasFatalFailure()) return;
  SteadyShot("contacts_history_deleted_namesake");
  Search(input, earlier_name);
  if (HasFatalFailure()) return;
  SteadyShot("contacts_history_earlier_name");
  EXPECT_TRUE(program_ && program_->Running()) << "the program ended\n" << Log().substr(log_start_);
}

TEST_F(ContactsHistoryWalk, OnlyTheDeletedHoldNoLivePersonsCurrentValues) {
  device_root_ = dir_.Path() + "no_device/";
  ForceDirectories(device_root_);
  MakeBackup();
  if (HasFatalFailure()) return;
  // The live persons' current streets and account names (every person's are its own).
  std::set<std::string> live_values;
  int edited = 0;
  for (const TBookPerson& p : book_.persons) {
    if (p.deleted) continue;
    edited += p.kind == TBookPersonKind::Edited ? 1 : 0;
    for (const TBookValue& v : p.values)
      for (const auto& [key, text] : v.entries)
        if (key == "Street" || key == "username") live_values.insert(text);
  }
  ASSERT_GT(edited, 5);
  StartProgram();
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  ScanTheBackupToItsResults(input);
  if (HasFatalFailure()) return;
  Filter(input, kOnlyDeletedY, "the list to show only the deleted contacts");
  if (HasFatalFailure()) return;
  SteadyShot("contacts_history_only_deleted_no_live");
  const std::string html = RecoverShown(input);
  if (HasFatalFailure()) return;
  ASSERT_FALSE(html.empty()) << "no Contacts.html";
  WriteStringToFile(TestBinDir() + "../e2e_shots/contacts_history_only_deleted_Contacts.html", html);
  const std::vector<TBlock> blocks = Blocks(html);
  int addresses = 0;
  for (const TBlock& block : blocks)
    for (const auto& [caption, value] : block.rows) {
      EXPECT_EQ(live_values.count(value), 0u) << value << " under " << block.heading;
      addresses += value.find("traße") != std::string::npos || value.starts_with("Am Markt") ? 1 : 0;
    }
  EXPECT_GT(blocks.size(), 40u);
  EXPECT_GT(addresses, 0) << "no deleted person's address in Contacts.html";
  EXPECT_TRUE(program_ && program_->Running()) << "the program ended\n" << Log().substr(log_start_);
}

// At the scale: finds a person whose birthday is stored as 0 by its name (its card shows no
// birthday), then shows only the deleted, finds the deleted duplicate by its e-mail address,
// recovers the deleted and checks Contacts.html.
class ContactsDuplicateWalk : public ContactsHistoryWalk {
 protected:
  // A screen of twice the size, for the window at scale 2.
  ContactsDuplicateWalk() {
    screen_width_ = 2 * kScreenWidth;
    screen_height_ = 2 * kScreenHeight;
  }

  void Walk(int scale) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    scale_ = scale;
    std::filesystem::remove_all(dir_.Path() + "recovered/");
    MakeBackup();
    if (HasFatalFailure()) return;
    // A deleted duplicate of a live card: its name and e-mail address; and a person whose birthday
    // is stored as 0 (a deleted one where the book has one), found by its first number, which no
    // other person has.
    const TBookPerson* duplicate = nullptr;
    const TBookPerson* zero_birthday = nullptr;
    std::map<std::string, int> owners_of_number;
    for (const TBookPerson& p : book_.persons)
      for (const TBookValue& v : p.values) owners_of_number[v.value] += v.property == 3 ? 1 : 0;
    for (const TBookPerson& p : book_.persons) {
      if (!duplicate && p.kind == TBookPersonKind::DuplicateNameEmail) duplicate = &p;
      const bool unique =
          !p.values.empty() && p.values.front().property == 3 && owners_of_number[p.values.front().value] == 1;
      if (p.birthday == "0" && unique && (!zero_birthday || (p.deleted && !zero_birthday->deleted))) zero_birthday = &p;
    }
    ASSERT_NE(duplicate, nullptr);
    ASSERT_NE(zero_birthday, nullptr);
    // What live persons hold now and no deleted person ever had (numbers by their digits).
    const auto digits = [](const std::string& text) {
      std::string d;
      for (const char c : text)
        if (c >= '0' && c <= '9') d += c;
      return d;
    };
    const auto keys = [&](const TBookValue& v) {
      std::vector<std::string> k;
      if (v.property == 3) k.push_back(digits(v.value));
      if (v.property == 4 || v.property == 22) k.push_back(v.value);
      for (const auto& [key, text] : v.entries)
        if (key == "Street" || key == "username") k.push_back(text);
      return k;
    };
    std::set<std::string> deleted_had, live_only;
    for (const TBookPerson& p : book_.persons)
      for (const auto* values : {&p.values, &p.lost_values})
        for (const TBookValue& v : *values)
          for (const std::string& k : keys(v))
            if (p.deleted || values == &p.lost_values) deleted_had.insert(k);
    for (const TBookPerson& p : book_.persons)
      if (!p.deleted)
        for (const TBookValue& v : p.values)
          for (const std::string& k : keys(v))
            if (deleted_had.count(k) == 0) live_only.insert(k);

    StartProgram();
    TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
    ASSERT_TRUE(input.Open());
    ScanTheBackupToItsResults(input);
    if (HasFatalFailure()) return;
    std::string number;
    for (const char c : zero_birthday->values.front().value)
      if (c >= '0' && c <= '9') number += c;
    Search(input, number);
    if (HasFatalFailure()) return;
    SteadyShot("contacts_zero_birthday_card");
    Search(input, "");
    if (HasFatalFailure()) return;
    Filter(input, kOnlyDeletedY, "the list to show only the deleted contacts");
    if (HasFatalFailure()) return;
    // The duplicate, by its e-mail address: the deleted card alone (the live one is not shown).
    const std::string email = duplicate->values.front().value;
    Search(input, email.substr(0, email.find('@')));
    if (HasFatalFailure()) return;
    SteadyShot("contacts_duplicate_only_deleted");
    Search(input, "");
    if (HasFatalFailure()) return;
    const std::string html = RecoverShown(input);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(html.empty()) << "no Contacts.html";
    WriteStringToFile(TestBinDir() + "../e2e_shots/contacts_duplicate_Contacts.html", html);
    const std::vector<TBlock> blocks = Blocks(html);
    bool duplicate_found = false, zero_birthday_found = false;
    // A stored 0 shown as a date is the clock's first day.
    const std::string first_day = DateToStr(UnixToDateTime(978307200));
    for (const TBlock& block : blocks) {
      duplicate_found = duplicate_found || (block.heading == duplicate->FullName() && HasValue(block, email));
      zero_birthday_found = zero_birthday_found || block.heading == zero_birthday->FullName();
      for (const auto& [caption, value] : block.rows) {
        EXPECT_NE(value, first_day) << caption << " under " << block.heading;
        if (block.heading != "Unknown") continue;
        EXPECT_EQ(live_only.count(value) + live_only.count(digits(value)), 0u) << value << " alone under Unknown";
      }
    }
    EXPECT_TRUE(duplicate_found) << duplicate->FullName() << " " << email << " is not in Contacts.html";
    EXPECT_TRUE(zero_birthday_found || !zero_birthday->deleted)
        << zero_birthday->FullName() << " is not in Contacts.html";
    EXPECT_GT(blocks.size(), 40u);
    EXPECT_TRUE(program_ && program_->Running()) << "the program ended\n" << Log().substr(log_start_);
  }
};

TEST_F(ContactsDuplicateWalk, OnlyTheDeletedShowTheDeletedDuplicateAndNoLiveValueAloneAtScale1And2) {
  device_root_ = dir_.Path() + "no_device/";
  ForceDirectories(device_root_);
  Walk(1);
  if (HasFatalFailure()) return;
  EndProgramAndForgetIt();
  if (HasFatalFailure()) return;
  Walk(2);
}

}  // namespace
