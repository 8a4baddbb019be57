// The contacts page over a generated backup: the list with its deleted rows, filter and search,
// the card of a contact with every kind of field and of an unnamed deleted one, the name
// look-ups before and after the list is loaded, Contacts.html and contacts written to a device.
#include "ui/contact_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "controls/sk_label.h"
#include "controls/sk_scroll_box.h"
#include "device/manifest_file.h"
#include "device/mobile_device.h"
#include "export/contact_export.h"
#include "foundation/check_helpers.h"
#include "foundation/flags.h"
#include "listview/sk_list_view.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "recovery/contact_photos.h"
#include "recovery/contacts_source.h"
#include "recovery/data_category.h"
#include "tests/ui/record_page_support.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/backupcontent/personal_content.h"
#include "tools/fixturegen/fixture_build.h"
#include "tools/fixturegen/personal_schemas.h"
#include "tools/picturegen/heif_shapes.h"
#include "tools/picturegen/jpeg_shapes.h"
#include "ui/category_records.h"
#include "ui/contact_write.h"

namespace {

TContactKeyValueObject Entry(const std::string& label, const std::string& value) {
  TContactKeyValueObject entry;
  entry.Label = label;
  entry.Value = value;
  return entry;
}

std::string NameOf(const std::string& address) {
  std::string name = "untouched";
  LookupContactName(nullptr, address, name);
  return name;
}

class ContactPageTest : public TRecordPageTest {
 protected:
  void SetUp() override {
    TRecordPageTest::SetUp();
    page_ = MakeComponent<TFormContactFrame>(form_);
    page_->SetParent(form_);
    source_.LoadFromFile(BackupFileOfId(Backup(), SourceOf(dcContact).FileId),
                         BackupFileOfId(Backup(), SourceOf(dcContact).CompanionFileId));
    for (const auto& c : source_.Contacts) deleted_ += c->Deleted ? 1 : 0;
  }
  void TearDown() override {
    if (page_ != nullptr) page_->Free();
    TRecordPageTest::TearDown();
  }
  TContactObject* ContactOf(int row) { return static_cast<TContactObject*>(page_->lv->Items()->Item(row)->Data()); }
  // The row of the first contact (in list order) that satisfies the test.
  int RowWhere(const std::function<bool(const TContactObject&)>& test) {
    for (int i = 0; i < page_->lv->Items()->Count(); ++i) {
      if (test(*ContactOf(i))) return i;
    }
    return -1;
  }
  bool HasRow(const std::string& caption, const std::string& value) {
    for (const auto& row : page_->CardRows()) {
      if (row.first == caption && row.second == value) return true;
    }
    return false;
  }

  TFormContactFrame* page_ = nullptr;
  TContactParase source_;
  int deleted_ = 0;
};

TEST_F(ContactPageTest, ListsEveryContactWithNamePhoneAndMailAndDeletedOnesMarked) {
  Load(page_, Backup());
  ASSERT_GT(source_.Contacts.size(), 0u);
  ASSERT_GT(deleted_, 0);
  ASSERT_EQ(page_->GetItemCount(), static_cast<int>(source_.Contacts.size()));
  EXPECT_EQ(page_->GetDeletedCount(), deleted_);
  EXPECT_EQ(page_->GetCheckedCount(), page_->GetItemCount());
  EXPECT_EQ(page_->GetCheckedDeletedCount(), deleted_);
  for (int i = 0; i < page_->lv->Items()->Count(); ++i) {
    const TContactObject& expected = *source_.Contacts[i];
    TListItem* item = page_->lv->Items()->Item(i);
    EXPECT_EQ(item->Caption(), expected.GetDisplayName());
    EXPECT_EQ(item->SubItems()->Strings(0), expected.Phones.empty() ? "" : expected.Phones.front().Value);
    EXPECT_EQ(item->SubItems()->Strings(1), expected.Emails.empty() ? "" : expected.Emails.front().Value);
    EXPECT_EQ(ContactOf(i)->Deleted, expected.Deleted);
  }
  // The first contact's card shows at once.
  EXPECT_TRUE(page_->SkSB->Visible());
  EXPECT_EQ(page_->CardContact(), ContactOf(0));
}

TEST_F(ContactPageTest, FilterAndSearchShowTheirContacts) {
  Load(page_, Backup());
  const int all = static_cast<int>(source_.Contacts.size());
  // A phone number searched without its symbols, and an e-mail address in capitals.
  const int with_phone = RowWhere([](const TContactObject& c) { return !c.Deleted && !c.Phones.empty(); });
  const int with_mail = RowWhere([](const TContactObject& c) { return !c.Deleted && !c.Emails.empty(); });
  ASSERT_GE(with_phone, 0);
  ASSERT_GE(with_mail, 0);
  const std::string phone = RemovePhoneSymbols(ContactOf(with_phone)->Phones.front().Value);
  const std::string mail = AsciiUpper(ContactOf(with_mail)->Emails.front().Value);
  struct Case {
    int combo;
    std::string search;
    bool some;     // at least one row
    int rows;      // exact count, or -1
  } cases[] = {
      {0, "", true, all}, {1, "", true, deleted_}, {2, "", true, all - deleted_},
      {2, phone, true, -1}, {0, mail, true, -1}, {0, "no contact is called this", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.combo) + " '" + c.search + "'");
    Filter(page_, c.combo, c.search);
    if (c.rows >= 0) EXPECT_EQ(page_->GetItemCount(), c.rows);
    EXPECT_EQ(page_->GetItemCount() > 0, c.some);
    EXPECT_EQ(page_->pnlNoData->Visible(), !c.some);
    if (!c.some) EXPECT_EQ(page_->lblNoData->Caption(), "No Contact Found");
    // After every refill the first row's card shows; without rows the card is hidden.
    EXPECT_EQ(page_->SkSB->Visible(), c.some);
    if (c.some) EXPECT_EQ(page_->CardContact(), ContactOf(0));
    for (int i = 0; i < page_->lv->Items()->Count(); ++i) {
      if (c.combo == 1) EXPECT_TRUE(ContactOf(i)->Deleted);
      if (c.combo == 2) EXPECT_FALSE(ContactOf(i)->Deleted);
    }
  }
}

// At the page's default width, a column that no listed contact has a text in is as narrow as its
// heading and the name takes the room it leaves, so names are whole: the deleted contacts of an
// address book that kept none of their phones and addresses (as a phone's often does), or a
// contact without an address alone. A listed row with a text there gives the column its width
// back. A column the user dragged keeps the width given it.
TEST_F(ContactPageTest, AColumnNoListedContactFillsGivesItsRoomToTheName) {
  const ScopedTempFolder dir;
  const std::string backup = dir.Path() + "backup/";
  TBackupBuilder builder(backup, TManifestKind::ManifestDb);
  BuildFixture(AddressBookWipedValuesFixture({}), dir.Path() + "AddressBook.sqlitedb");
  builder.AddFileFrom(kAddressBookSpot.domain, kAddressBookSpot.path, dir.Path() + "AddressBook.sqlitedb");
  builder.Write();
  Load(page_, backup);
  TSkListView* lv = page_->lv;
  const auto widths = [&] {
    // Once the list has laid out its columns for its own bar, come or gone with the rows.
    for (int i = 0; i < 3; ++i) Pump();
    return std::vector<int>{lv->Column(0)->Width(), lv->Column(1)->Width(), lv->Column(2)->Width()};
  };
  const auto all_empty = [&](int sub_item) {
    for (int i = 0; i < lv->Items()->Count(); ++i)
      if (!lv->Items()->Item(i)->SubItems()->Strings(sub_item).empty()) return false;
    return true;
  };
  const auto room_given_out = [&](const std::vector<int>& w) {
    const int room = lv->ClientWidth();
    EXPECT_LE(w[0] + w[1] + w[2], room) << "no column past the list's edge";
    EXPECT_GE(w[0] + w[1] + w[2], room - 20) << "the room is all given out";
  };
  const std::vector<int> full = widths();
  ASSERT_EQ(full[1], 110) << "every contact listed: the columns as laid out";
  ASSERT_GE(full[2], 140);
  room_given_out(full);

  // Deleted contacts without a phone or an address: those of a first name whose deleted persons
  // all lost theirs (the book wiped their values; a few kept them elsewhere in the file).
  Filter(page_, 1, "");
  std::vector<std::string> first_names;
  for (int i = 0; i < lv->Items()->Count(); ++i) {
    const TContactObject& c = *ContactOf(i);
    if (c.Phones.empty() && c.Emails.empty() && c.FirstName.size() >= 3) first_names.push_back(c.FirstName);
  }
  std::string bare;
  for (const std::string& name : first_names) {
    Filter(page_, 1, name);
    if (lv->Items()->Count() > 0 && all_empty(0) && all_empty(1)) {
      bare = name;
      break;
    }
  }
  ASSERT_FALSE(bare.empty()) << "deleted contacts of one first name without phones and addresses";
  SCOPED_TRACE(bare);
  EXPECT_TRUE(lv->ColumnEmpty(1) && lv->ColumnEmpty(2));
  const std::vector<int> deleted = widths();
  EXPECT_EQ(deleted[1], lv->HeadingWidth(1)) << "the empty Phone column is as wide as its heading";
  EXPECT_EQ(deleted[2], lv->HeadingWidth(2)) << "the empty Email column is as wide as its heading";
  EXPECT_LT(deleted[1], 60);
  EXPECT_LT(deleted[2], 60);
  EXPECT_GT(deleted[0], full[0] + 150) << "the name takes the room";
  room_given_out(deleted);

  // A contact with a phone and no address, found by its number: the address's room goes to the
  // name alone, the phone keeps its column.
  Filter(page_, 0, "");
  const int row = RowWhere([](const TContactObject& c) { return !c.Deleted && c.Emails.empty() && !c.Phones.empty(); });
  ASSERT_GE(row, 0);
  const TContactObject* without_address = ContactOf(row);
  Filter(page_, 0, RemovePhoneSymbols(without_address->Phones.front().Value));
  ASSERT_GT(lv->Items()->Count(), 0);
  ASSERT_TRUE(all_empty(1));
  EXPECT_FALSE(lv->ColumnEmpty(1));
  EXPECT_TRUE(lv->ColumnEmpty(2));
  const std::vector<int> one = widths();
  EXPECT_EQ(one[1], 110);
  EXPECT_EQ(one[2], lv->HeadingWidth(2));
  EXPECT_GT(one[0], full[0] + 100);
  room_given_out(one);

  // Every contact again: the columns as before.
  Filter(page_, 0, "");
  EXPECT_EQ(widths(), full) << "with addresses listed again, the columns are as before";

  // A width the user gave the Phone column by a drag of its divider stays, empty or not.
  lv->Column(1)->SetWidth(95);
  lv->Column(1)->SetUserSized(true);
  Filter(page_, 1, bare);
  ASSERT_TRUE(lv->ColumnEmpty(1));
  const std::vector<int> dragged = widths();
  EXPECT_EQ(dragged[1], 95);
  EXPECT_EQ(dragged[2], lv->HeadingWidth(2));
  room_given_out(dragged);
  Filter(page_, 0, "");
  EXPECT_EQ(widths()[1], 95);
}

TEST_F(ContactPageTest, TheCardShowsEveryKindOfField) {
  ScopedTimeZone zone("UTC");
  Load(page_, Backup());
  // The contact with the most kinds of field, given one of each kind it lacks.
  const auto kinds = [](const TContactObject& c) {
    return int(!c.Phones.empty()) + !c.Emails.empty() + !c.Addresses.empty() + !c.Dates.empty() + !c.IMs.empty() +
           !c.RelatedNames.empty() + !c.URLs.empty() + (c.Birthday != 0) + !c.Nickname.empty() + !c.Note.empty() +
           !c.Organization.empty() + !c.EarlierNames.empty();
  };
  int best = 0;
  for (int i = 0; i < page_->lv->Items()->Count(); ++i) {
    if (kinds(*ContactOf(i)) > kinds(*ContactOf(best))) best = i;
  }
  TContactObject& c = *ContactOf(best);
  if (c.Phones.empty()) c.Phones.push_back(Entry("mobile", "+47 555 01 234"));
  if (c.Emails.empty()) c.Emails.push_back(Entry("work", "anna@example.com"));
  if (c.Addresses.empty()) {
    TContactAddressObject address;
    address.Label = "home";
    address.Street = "Storgata 1";
    address.City = "Oslo";
    address.Country = "Norway";
    address.ZIP = "0155";
    c.Addresses.push_back(address);
  }
  if (c.Dates.empty()) {
    TContactDateObject date;
    date.Label = "anniversary";
    date.Date = EncodeDate(1995, 5, 17);
    c.Dates.push_back(date);
  }
  if (c.IMs.empty()) {
    TContactIMObject im;
    im.Service = "Skype";
    im.UserName = "anna.k";
    c.IMs.push_back(im);
  }
  if (c.RelatedNames.empty()) c.RelatedNames.push_back(Entry("sister", "Kari"));
  if (c.URLs.empty()) c.URLs.push_back(Entry("homepage", "https://anna.example.com"));
  if (c.Birthday == 0) c.Birthday = EncodeDate(1980, 2, 29);
  if (c.Nickname.empty()) c.Nickname = "Annie";
  if (c.Note.empty()) c.Note = "Met at the\nconference";
  if (c.Organization.empty()) c.Organization = "Example AS";
  if (c.EarlierNames.empty()) c.EarlierNames.push_back("Anna Berg");
  ASSERT_EQ(kinds(c), 12);
  page_->HideCard();
  page_->lv->SetSelected(page_->lv->Items()->Item(best));
  page_->lvClick(page_->lv);
  ASSERT_EQ(page_->CardContact(), &c);
  EXPECT_EQ(page_->lblUserName->Caption(), c.GetDisplayName());
  if (!c.Organization.empty()) EXPECT_EQ(page_->lblCompany->Caption().rfind(c.Organization, 0), 0u);
  for (const auto& phone : c.Phones) {
    if (!phone.Value.empty()) EXPECT_TRUE(HasRow(AppendPhoneLabel(phone.Label), phone.Value) ||
                                          HasRow(phone.Label, phone.Value)) << phone.Value;
  }
  for (const auto& email : c.Emails) EXPECT_TRUE(HasRow(AppendEmailLabel(email.Label), email.Value)) << email.Value;
  for (const auto& a : c.Addresses) {
    std::string lines;
    for (const std::string* part : {&a.Street, &a.City, &a.State, &a.Country}) {
      if (!part->empty()) lines += (lines.empty() ? "" : "\r") + *part;
    }
    if (!lines.empty()) EXPECT_TRUE(HasRow(AppendAddressLabel(a.Label), lines)) << lines;
    if (!a.ZIP.empty()) EXPECT_TRUE(HasRow("Zip", a.ZIP));
  }
  for (const auto& url : c.URLs) {
    if (!url.Value.empty()) EXPECT_TRUE(HasRow(url.Label, url.Value));
  }
  for (const auto& related : c.RelatedNames) {
    if (!related.Value.empty()) EXPECT_TRUE(HasRow(related.Label, related.Value));
  }
  for (const auto& im : c.IMs) {
    if (!im.UserName.empty()) EXPECT_TRUE(HasRow(im.Service, im.UserName));
  }
  for (const auto& date : c.Dates) {
    if (date.Date != 0) EXPECT_TRUE(HasRow(date.Label, FormatContactDate(date.Date)));
  }
  if (c.Birthday != 0) EXPECT_TRUE(HasRow("birthday", FormatContactDate(c.Birthday)));
  if (!c.Nickname.empty()) EXPECT_TRUE(HasRow("nickname", c.Nickname));
  if (!c.Note.empty()) EXPECT_TRUE(HasRow("note", c.Note));
  for (const auto& name : c.EarlierNames) EXPECT_TRUE(HasRow("earlier name", name)) << name;
  // No row stands empty, and the scroll range reaches below the rows.
  for (const auto& row : page_->CardRows()) EXPECT_FALSE(row.second.empty() && row.first.empty());
  EXPECT_GT(page_->lblBottom->Height(), page_->lblCompany->Top() + 30 * static_cast<int>(page_->CardRows().size()) / 2);
}

// The card's captions take the room they need on one line ("Mobile Phone", "Work Email"); the
// values wrap beside them within the card.
TEST_F(ContactPageTest, TheCardsCaptionsStandOnOneLineAndItsValuesWrap) {
  Load(page_, Backup());
  ASSERT_GT(page_->lv->Items()->Count(), 1);
  TContactObject& c = *ContactOf(0);
  const auto pair = [](const char* label, const char* value) {
    TContactKeyValueObject p;
    p.Label = label;
    p.Value = value;
    return p;
  };
  c.Phones.assign(1, pair("Mobile", "+47 912 34 567"));
  c.Emails.assign(1, pair("Work", "a.long.address.that.needs.more.than.one.line.of.the.card@example.com"));
  c.Note = "A note long enough to take more than one line beside its caption in the card.";
  page_->HideCard();
  page_->lv->SetSelected(page_->lv->Items()->Item(0));
  page_->lvClick(page_->lv);
  ASSERT_EQ(page_->CardContact(), &c);
  const auto label = [&](const std::string& caption) -> TSkLabel* {
    for (int i = 0; i < page_->SkSB->ControlCount(); ++i) {
      auto* l = dynamic_cast<TSkLabel*>(page_->SkSB->Controls(i));
      if (l != nullptr && l->Visible() && l->Caption() == caption) return l;
    }
    return nullptr;
  };
  TSkLabel* const phone = label("Mobile Phone");
  TSkLabel* const mail = label("Work Email");
  TSkLabel* const note = label("note");
  TSkLabel* const number = label("+47 912 34 567");
  TSkLabel* const address = label(c.Emails[0].Value);
  TSkLabel* const note_text = label(c.Note);
  for (TSkLabel* l : {phone, mail, note, number, address, note_text}) ASSERT_NE(l, nullptr);
  // One line: as high as a one-line value.
  EXPECT_EQ(phone->Height(), number->Height()) << "the caption breaks onto two lines";
  EXPECT_EQ(mail->Height(), number->Height()) << "the caption breaks onto two lines";
  EXPECT_GT(address->Height(), number->Height()) << "the value does not wrap";
  EXPECT_GT(note_text->Height(), number->Height()) << "the value does not wrap";
  // The values stand right of their captions, within the card.
  for (TSkLabel* l : {phone, mail, note}) {
    EXPECT_LE(l->Left() + l->Width(), number->Left());
    EXPECT_EQ(l->Width(), phone->Width()) << "the captions' column is one";
  }
  EXPECT_LE(address->Left() + address->Width(), page_->SkSB->Width());
}

TEST_F(ContactPageTest, TheCardShowsTextsAsTheyAre) {
  Load(page_, Backup());
  ASSERT_GT(page_->lv->Items()->Count(), 1);
  TContactObject& c = *ContactOf(0);
  c.Organization = "AT&T";
  // The card is titled with the contact's row.
  page_->lv->Items()->Item(0)->SetCaption("Procter&Gamble");
  page_->HideCard();
  page_->lv->SetSelected(page_->lv->Items()->Item(0));
  page_->lvClick(page_->lv);
  ASSERT_EQ(page_->CardContact(), &c);
  EXPECT_EQ(page_->lblUserName->Caption(), "Procter&Gamble");
  EXPECT_EQ(page_->lblCompany->Caption().rfind("AT&T", 0), 0u);
  // "&" marks no accelerator: "AT&T" is drawn wider than "ATT".
  for (TSkLabel* label : {page_->lblUserName, page_->lblCompany})
    EXPECT_GT(DrawnTextWidth(*label, "AT&T"), DrawnTextWidth(*label, "ATT")) << label->Name();
}

TEST_F(ContactPageTest, TheCardShowsTheContactsPictureAndSaysWhatCannotBeShown) {
  // An image database of pictures for the first persons: a whole one, one cut inside its header,
  // bytes of no picture, one of thousands of empty scans (past what decoding may cost), and one
  // larger than a contact's picture may be (a picture followed by zeros the file keeps as holes).
  const std::string whole = MakeShapedJpeg(640, 480, 3, false);
  const std::vector<std::uint8_t> ios18_bytes = MakeIos18Heic(320, 240, 0);
  const std::string ios18(ios18_bytes.begin(), ios18_bytes.end());
  const std::vector<THostileHeic> hostile = MakeHostileHeics();
  const auto Hostile = [&hostile](const std::string& name) {
    for (const THostileHeic& h : hostile)
      if (h.Name == name) return std::string(h.Bytes.begin(), h.Bytes.end());
    ADD_FAILURE() << name;
    return std::string();
  };
  const struct {
    const char* what;
    std::string head;
    std::uint64_t size;
    TFormContactFrame::TCardPhoto shown;
  } cases[] = {
      {"a whole picture", whole, whole.size(), TFormContactFrame::TCardPhoto::Shown},
      {"a picture cut short inside its header", whole.substr(0, 12), 12, TFormContactFrame::TCardPhoto::CannotBeShown},
      {"bytes of no picture", "no picture at all", 17, TFormContactFrame::TCardPhoto::CannotBeShown},
      {"a picture of 3,000 empty scans", MakeManyScanJpeg(1200, 900, 3000), 0,
       TFormContactFrame::TCardPhoto::CannotBeShown},
      {"a picture of 17 MB", whole, kMaxContactPhotoShownBytes + (1 << 20), TFormContactFrame::TCardPhoto::TooLarge},
      // HEIC pictures: an iPhone's of iOS 18 (a grid of tiles), one whose thumbnail declares
      // 160 x 120 and is coded at 8192 x 8192 (the picture itself is shown), one whose picture
      // does so, one whose grid asks a canvas of 8192 x 8192 in a few hundred bytes.
      {"an iPhone's HEIC of iOS 18", ios18, ios18.size(), TFormContactFrame::TCardPhoto::Shown},
      {"a HEIC whose thumbnail lies about its size", Hostile("thumbnail_declares_160x120_holds_8192"), 0,
       TFormContactFrame::TCardPhoto::Shown},
      {"a HEIC that lies about its size", Hostile("picture_declares_160x120_holds_8192"), 0,
       TFormContactFrame::TCardPhoto::CannotBeShown},
      {"a HEIC grid that asks 8192 x 8192", Hostile("grid_of_64_on_canvas_of_8192"), 0,
       TFormContactFrame::TCardPhoto::CannotBeShown},
  };
  const ScopedTempFolder dir;
  TBackupBuilder builder(dir.Path() + "backup", TManifestKind::ManifestDb);
  {
    const ScopedTempFolder work;
    BuildFixture(AddressBookFixture({}, BackupPersonColumns(builder.Kind())), work.Path() + "AddressBook.sqlitedb");
    builder.AddFileFrom(kAddressBookSpot.domain, kAddressBookSpot.path, work.Path() + "AddressBook.sqlitedb");
    std::vector<TContactPicture> pictures;
    for (std::size_t i = 0; i < std::size(cases); ++i)
      pictures.push_back({FixturePersonRowId(static_cast<int>(i)), cases[i].head,
                          std::max<std::uint64_t>(cases[i].size, cases[i].head.size())});
    WriteContactPicturesDb(work.Path() + "AddressBookImages.sqlitedb", pictures);
    builder.AddFileFrom(kAddressBookImagesSpot.domain, kAddressBookImagesSpot.path,
                        work.Path() + "AddressBookImages.sqlitedb");
  }
  builder.Write();
  Load(page_, builder.Folder());
  const auto show = [&](int row) {
    page_->lv->SetSelected(page_->lv->Items()->Item(row));
    page_->lvClick(page_->lv);
    for (int i = 0; i < 6000 && page_->PhotosPending() > 0; ++i) WaitAndPumpMainThreadQueue(10);
    ASSERT_EQ(page_->PhotosPending(), 0) << "the picture was never made";
    Pump();
  };
  const int pictured = RowWhere([](const TContactObject& c) { return !c.Deleted && c.RowId == FixturePersonRowId(0); });
  ASSERT_GE(pictured, 0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const std::int64_t person = FixturePersonRowId(static_cast<int>(i));
    const int row = RowWhere([&](const TContactObject& c) { return !c.Deleted && c.RowId == person; });
    ASSERT_GE(row, 0);
    // The contact keeps where its picture is and its size, never its bytes.
    EXPECT_EQ(ContactOf(row)->Photo.Size, std::max<std::uint64_t>(cases[i].size, cases[i].head.size()));
    // The card of the contact with a whole picture first, so that a picture left over would show.
    show(pictured);
    ASSERT_EQ(page_->CardPhoto(), TFormContactFrame::TCardPhoto::Shown);
    show(row);
    EXPECT_EQ(page_->CardContact(), ContactOf(row));
    EXPECT_EQ(page_->CardPhoto(), cases[i].shown);
    // A picture, or the plain one that says why there is none.
    EXPECT_EQ(page_->ImgHead->Picture()->Width(), 61);
  }
  // A contact without a picture shows none.
  const int bare = RowWhere([](const TContactObject& c) { return c.Photo.empty(); });
  ASSERT_GE(bare, 0);
  show(bare);
  EXPECT_EQ(page_->CardPhoto(), TFormContactFrame::TCardPhoto::None);
  EXPECT_EQ(page_->ImgHead->Picture()->Width(), 0);
}

TEST_F(ContactPageTest, AnUnnamedDeletedContactShowsAsUnknown) {
  Load(page_, Backup());
  const int row = RowWhere([](const TContactObject& c) {
    return c.Deleted && c.FirstName.empty() && c.MiddleName.empty() && c.LastName.empty();
  });
  ASSERT_GE(row, 0);
  page_->lv->SetSelected(page_->lv->Items()->Item(row));
  EXPECT_EQ(page_->lv->Items()->Item(row)->Caption(), "Unknown");
  EXPECT_EQ(page_->lblUserName->Caption(), "Unknown");
  EXPECT_EQ(page_->CardContact(), ContactOf(row));
}

TEST_F(ContactPageTest, NameLookUpsAnswerTheAddressBeforeAnyLoadAndTheNameAfterIt) {
  // The first existing contact with a phone and one with an e-mail address, in list order.
  const TContactObject* with_phone = nullptr;
  const TContactObject* with_mail = nullptr;
  for (const auto& c : source_.Contacts) {
    if (c->Deleted) continue;
    if (with_phone == nullptr && !c->Phones.empty() && RemovePhoneSymbols(c->Phones.front().Value).size() > 2)
      with_phone = c.get();
    if (with_mail == nullptr && !c->Emails.empty()) with_mail = c.get();
  }
  ASSERT_NE(with_phone, nullptr);
  ASSERT_NE(with_mail, nullptr);
  const std::string number = with_phone->Phones.front().Value;
  const std::string mail = AsciiUpper(with_mail->Emails.front().Value);
  struct Case {
    std::string address;
    std::string before;
    std::string after;
  } cases[] = {
      {number, number, with_phone->GetDisplayName()},
      {mail, mail, with_mail->GetDisplayName()},
      {"   ", "", ""},
      {"12", "12", "12"},
  };
  // Before any load the page answers at once with the address itself.
  for (const Case& c : cases) EXPECT_EQ(NameOf(c.address), c.before) << c.address;
  Load(page_, Backup());
  for (const Case& c : cases) EXPECT_EQ(NameOf(c.address), c.after) << c.address;
  // A new load's names replace the old ones.
  Load(page_, EmptyBackup());
  EXPECT_EQ(NameOf(number), number);
  // Without the page no name is known.
  page_->Free();
  page_ = nullptr;
  EXPECT_EQ(NameOf(number), "");
}

TEST_F(ContactPageTest, ALookUpMadeWhileTheContactsLoadWaitsForThemUnlessTheScanStops) {
  const TContactObject* with_phone = nullptr;
  for (const auto& c : source_.Contacts) {
    if (!c->Deleted && !c->Phones.empty() && RemovePhoneSymbols(c->Phones.front().Value).size() > 2) {
      with_phone = c.get();
      break;
    }
  }
  ASSERT_NE(with_phone, nullptr);
  const std::string number = with_phone->Phones.front().Value;
  auto manifest = std::make_shared<TManifestFile>();
  manifest->LoadFromManifestDb(Backup() + "Manifest.db");
  struct Case {
    bool stop;
    std::string answer;
  } cases[] = {{false, with_phone->GetDisplayName()}, {true, number}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop ? "stopped" : "loaded");
    ScanAbortFlag = 0;
    bool loaded = false;
    page_->SetEvents({}, [&loaded](TObject*, bool) { loaded = true; }, {}, {});
    // Started on this thread, the load cannot get past its first step on the main thread
    // until this thread handles its queue: the contacts are not read before the look-up waits.
    page_->StartScan(Backup(), manifest);
    std::atomic<bool> answered{false};
    std::string name;
    std::thread lookup([&] {
      name = NameOf(number);
      answered = true;
    });
    for (int i = 0; i < 300000 && !answered && page_->NameLookupsWaiting() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(answered) << "the look-up answered before the contacts were read";
    EXPECT_EQ(page_->NameLookupsWaiting(), 1) << "awaited: the look-up waiting for the contacts";
    // The main thread, which the load needs, never waits: it answers the address meanwhile.
    EXPECT_EQ(NameOf(number), number);
    if (c.stop) ScanAbortFlag = 1;
    for (int i = 0; i < 60000 && !(loaded && answered); ++i) WaitAndPumpMainThreadQueue(10);
    lookup.join();
    ASSERT_TRUE(loaded) << "awaited: the end of the load";
    EXPECT_EQ(name, c.answer);
    page_->SetEvents({}, {}, {}, {});
  }
  ScanAbortFlag = 0;
}

TEST_F(ContactPageTest, ExportSavesTheCheckedContactsAsContactsHtml) {
  Load(page_, Backup());
  const int named = RowWhere([](const TContactObject& c) { return !c.Deleted && !c.LastName.empty(); });
  ASSERT_GE(named, 0);
  CheckAllItems(page_->lv, false);
  ScopedTempFolder out;
  // With nothing checked the document is written all the same.
  EXPECT_EQ(OnWorker([&] { return page_->ExportTo(out.Path()); }), 0);
  EXPECT_TRUE(FileExists(out.Path() + "Contacts.html"));
  const std::string first = ReadFileToString(out.Path() + "Contacts.html");
  SetItemChecked(page_->lv->Items()->Item(named), true);
  // Saved again into the same folder: beside the first page, which stays as it was.
  EXPECT_EQ(OnWorker([&] { return page_->ExportTo(out.Path()); }), 0);
  EXPECT_EQ(ReadFileToString(out.Path() + "Contacts.html"), first);
  const std::string html = ReadFileToString(out.Path() + "Contacts (2).html");
  EXPECT_NE(html.find(UnescapedPart(ContactOf(named)->LastName)), std::string::npos);
}

TEST(ContactDates, UnixSecondsOfContactDates) {
  ScopedTimeZone zone("UTC");
  const TDateTime march14 = EncodeDate(1573, 3, 14) + EncodeTime(0, 0, 0, 0);
  const TDateTime ordinary = EncodeDate(1990, 6, 1);
  struct Case {
    TDateTime date;
    std::int64_t unix_seconds;
  } cases[] = {
      {0, 0},
      // A yearless birthday counts from noon of its stored year.
      {march14, 72LL * 86400 - 11549736000LL},
      // Other dates hold the device's seconds since 2001 read as Unix seconds.
      {ordinary, DateTimeToUnix(ordinary) + 978307200},
  };
  for (const Case& c : cases) EXPECT_EQ(ContactDateToUnix(c.date), c.unix_seconds);
}

class ContactDeviceTest : public ContactPageTest {
 protected:
  TWriteDevice device_;
};

TEST_F(ContactDeviceTest, ACheckedContactGoesToTheDeviceWithItsNormalisedNumbers) {
  Load(page_, Backup());
  const int row = RowWhere([](const TContactObject& c) { return !c.Deleted && !c.Phones.empty() && !c.LastName.empty(); });
  ASSERT_GE(row, 0);
  TContactObject& contact = *ContactOf(row);
  contact.Phones.front().Value = "tel.(555)010-99";
  CheckAllItems(page_->lv, false);
  SetItemChecked(page_->lv->Items()->Item(row), true);
  TAMoblieDevice* device = device_.Plug("14.2");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(OnWorker([&] { return page_->RestoreToDevice(device); }), 0);
  const std::string written = device_.Written();
  EXPECT_NE(written.find(device->DetailInfo().UniqueDeviceID), std::string::npos);
  EXPECT_NE(written.find(UnescapedPart(contact.LastName)), std::string::npos);
  EXPECT_NE(written.find("555010-99"), std::string::npos) << written;
  EXPECT_EQ(contact.Phones.front().Value, "555010-99");

  device_.Refuse();
  EXPECT_EQ(OnWorker([&] { return page_->RestoreToDevice(device); }), 1);
  EXPECT_EQ(OnWorker([&] { return page_->RestoreToDevice(nullptr); }), 1);
}

}  // namespace
