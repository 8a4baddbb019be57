#include "ui/contact_page.h"

#include <algorithm>
#include <utility>

#include "controls/sk_label.h"
#include "controls/sk_scroll_box.h"
#include "export/export_language.h"
#include "foundation/flags.h"
#include "foundation/language.h"
#include "foundation/settings.h"
#include "listview/list_view_helpers.h"
#include "listview/sk_list_view.h"
#include "platform/base/main_queue.h"
#include "platform/base/streams.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "foundation/gui/picture_decode.h"
#include "foundation/log.h"
#include "foundation/thread_pool.h"
#include "platform/base/thread.h"
#include "platform/win/screen.h"
#include "recovery/contact_names.h"
#include "recovery/contact_photos.h"
#include "recovery/contacts_source.h"
#include "recovery/data_category.h"
#include "recovery/scan_budget.h"
#include "ui/contact_write.h"
#include "ui/message_texts.h"
#include "ui/picture_tiles.h"

namespace {

constexpr char kMessages[] = "Velmora_FormContactFrame_M";

bool SameText(const std::string& a, const char* b) { return AsciiLower(a) == AsciiLower(b); }

std::string Joined(std::initializer_list<const std::string*> parts, char separator) {
  std::string text;
  for (const std::string* part : parts) {
    if (part->empty()) continue;
    if (!text.empty()) text += separator;
    text += *part;
  }
  return text;
}

bool Matches(const std::string& needle, const TContactObject& c) {
  if (needle.empty()) return true;
  const auto hit = [&](const std::string& value) { return AsciiLower(value).find(needle) != std::string::npos; };
  for (const std::string* field : {&c.FirstName, &c.Organization, &c.Department, &c.DisplayName, &c.JobTitle,
                                   &c.LastName, &c.MiddleName, &c.Nickname, &c.Note}) {
    if (hit(*field)) return true;
  }
  for (const std::string& name : c.EarlierNames) {
    if (hit(name)) return true;
  }
  for (const auto& a : c.Addresses) {
    for (const std::string* field : {&a.City, &a.Country, &a.Street, &a.State, &a.ZIP, &a.CountryCode}) {
      if (hit(*field)) return true;
    }
  }
  for (const auto& email : c.Emails) {
    if (hit(email.Value)) return true;
  }
  for (const auto& phone : c.Phones) {
    if (hit(RemovePhoneSymbols(phone.Value))) return true;
  }
  return false;
}

// The card's picture: 61 x 61, the picture cut to a square around its middle.
constexpr int kCardPhotoSize = 61;
// The small pictures kept at most: each 61 x 61 (4 times the pixels on a screen of scale 2).
constexpr std::size_t kKeptCardPhotos = 512;
// The card's pairs: their left edge, the width of caption, gap and value together, the gap, the
// least width of the captions' column and the least room a value keeps beside it.
constexpr int kCardLeft = 10;
constexpr int kCardTextWidth = 230;
constexpr int kCardGap = 5;
constexpr int kCardCaptionWidth = 75;
constexpr int kCardLeastValueWidth = 110;

// A request for a contact's picture, made on the window's thread from copies of what it needs.
class TPhotoWork : public TWorkDataObj {
 public:
  const void* Contact = nullptr;
  TContactPhoto Photo;
  std::string ImagesPath;
  std::uint64_t Generation = 0;
  int Scale = 1;
};

void SetLabelText(TSkLabel& label, const std::string& text) {
  label.SetAutoSize(false);
  label.SetCaption(text);
  label.SetAutoSize(true);
}

}  // namespace

std::shared_ptr<const TContactNameIndex> NoContactNames() {
  return std::make_shared<TContactNameIndex>(std::vector<TContactNameEntry>{});
}

TFormContactFrame::TFormContactFrame(TComponent* owner)
    : TRecordPage(owner), source_(std::make_unique<TContactParase>()) {
  SetName("FormContactFrame");
  SetFilterUsageCounters(78, 356);
  lv->SetWidth(406);
  // The name and the address grow with the list; the phone number keeps its width.
  AddListColumns({{"Name", 130, 80, true}, {"Phone", 110, 80}, {"Email", 140, 80, true}});
  UseRecordIcons(Name() + "/ImgListIco", true);
  UseOwnScrollBars(true, false);
  UseEmptyListPicture(Name() + "/ImgNoDataIco");
  const TPaneSeparator separator = AddPaneSeparator(this, "FormContactFrame");
  Image2 = separator.Image2;
  Image3 = separator.Image3;
  SkSB = MakeComponent<TSkScrollBox>(this);
  SkSB->SetName("SkSB");
  SkSB->SetParent(this);
  SkSB->SetBorderStyle(bsNone);
  SkSB->SetColor(kDetailPaneColor);
  SkSB->SetBounds(412, lv->Top(), Width() - 412 - 17, lv->Height());
  SkSB->SetAnchors({akTop, akRight, akBottom});
  SkSB->HorzScrollBar()->SetVisible(false);
  ScrollByDetailLines(*SkSB);
  SkSB->OnClick = [this](TObject* sender) { SkSBClick(sender); };
  if (TSkScrollBar* bar = SkSB->VScroll(); bar != nullptr && lv->AllSkinVertScroll() != nullptr)
    bar->SetAllSkinImage(lv->AllSkinVertScroll());
  ImgHead = MakeComponent<TImage>(this);
  ImgHead->SetName("ImgHead");
  ImgHead->SetParent(SkSB);
  ImgHead->SetBounds(16, 19, 61, 61);
  ImgHead->SetStretch(true);
  const auto card_label = [&](const char* name, int left, int top, int height, TColor color) {
    auto* label = MakeComponent<TSkLabel>(this);
    label->SetName(name);
    label->SetParent(SkSB);
    // The contact's name and company, shown as they are ("&" marks no accelerator).
    label->SetShowAccelChar(false);
    label->SetWordWrap(true);
    label->Font()->SetName("Tahoma");
    label->Font()->SetHeight(height);
    label->Font()->SetColor(color);
    label->SetLeft(left);
    label->SetTop(top);
    label->Constraints()->SetMinWidth(155);
    label->Constraints()->SetMaxWidth(155);
    label->SetWidth(155);
    return label;
  };
  lblUserName = card_label("lblUserName", 86, 23, -16, static_cast<TColor>(16119285));
  lblCompany = card_label("lblCompany", 83, 48, -13, static_cast<TColor>(0x808080));
  lblBottom = MakeComponent<TSkLabel>(this);
  lblBottom->SetName("lblBottom");
  lblBottom->SetParent(SkSB);
  lblBottom->SetAutoSize(false);
  lblBottom->SetCaption("");
  lblBottom->SetBounds(24, 0, 1, 0);
  lv->OnClick = [this](TObject* sender) { lvClick(sender); };
  lv->OnSelectItem = [this](TObject* sender, TListItem* item, bool selected) {
    lvSelectItem(item, selected);
    if (selected) lvClick(sender);
  };
  // Until a list is loaded, every address is its own name.
  PublishContactNames(NoContactNames());
  Reset();
  SetLanguage("");
}

void TFormContactFrame::BeforeDestruction() {
  TRecordPage::BeforeDestruction();
  photo_alive_.reset();
  RemoveQueuedCalls(this);
  photo_pool_.reset();
  const std::lock_guard finished(*photo_decoding_);
}

TFormContactFrame::~TFormContactFrame() {
  // The look-ups lose their names with the page; one still waiting gets none.
  PublishContactNames(nullptr);
  if (pending_) pending_->Deliver(NoContactNames());
}

void TFormContactFrame::StartScan(const std::string& backup_dir, std::shared_ptr<const TManifestFile> manifest,
                                  std::shared_ptr<TScanBudget> budget) {
  // From now on until the contacts are read, look-ups wait for them: the results page starts
  // this page before the messages and call pages, whose scans look names up. An earlier load
  // has ended first, so only the new one's thread reads pending_.
  JoinLoad();
  if (pending_) pending_->Deliver(NoContactNames());
  pending_ = std::make_shared<TPendingContactNames>();
  PublishPendingContactNames(pending_);
  TRestoreFrameTemplate::StartScan(backup_dir, std::move(manifest), std::move(budget));
  // A scan stopped before this page began loads nothing: nobody waits for its names.
  if (ScanAbortFlag != 0) LoadEnded();
}

int TFormContactFrame::NameLookupsWaiting() const { return pending_ ? pending_->Waiting() : 0; }

void TFormContactFrame::LoadEnded() {
  // A load that failed or was stopped leaves nobody waiting: its look-ups answer the address.
  if (pending_ && !pending_->Delivered()) {
    pending_->Deliver(NoContactNames());
    PublishContactNames(NoContactNames());
  }
}

void TFormContactFrame::LoadData() {
  SetProgress(10);
  // The rows point into the contacts, so they go before the contacts are read again.
  RunOnMainThreadAndWait([this] {
    HideCard();
    lv->Items()->Clear();
  });
  auto source = std::make_unique<TContactParase>();
  const std::string address_book = BackupFileOfId(BackupDir, SourceOf(dcContact).FileId);
  const std::string images = BackupFileOfId(BackupDir, SourceOf(dcContact).CompanionFileId);
  {
    // Both databases are read in while the contacts are read (a refusal stops the page; the
    // name look-ups waiting for it are answered when its load ends).
    const TBudgetCharge book_read_in = ChargeFileTo(LoadBudget.get(), address_book, "reading in the address book");
    const TBudgetCharge images_read_in = ChargeFileTo(LoadBudget.get(), images, "reading in the contact pictures");
    source->LoadFromFile(address_book, images);
  }
  NoteReadDamage(source->Damage);
  auto names = TContactNameIndex::FromContacts(source->Contacts);
  // The names are there: the look-ups that wait answer now, later ones from the index.
  PublishContactNames(names);
  if (pending_) pending_->Deliver(names);
  // The last load's records go with the local, on this thread, not the window's.
  RunOnMainThreadAndWait([&] {
    ForgetPhotos();
    source_.swap(source);
    names_.swap(names);
    images_path_ = images;
  });
  SetProgress(30);
}

void TFormContactFrame::ShowTexts(TListItem& item, const TContactObject& contact) const {
  item.SetCaption(OneLineCellText(contact.GetDisplayName()));
  item.SubItems()->Add(contact.Phones.empty() ? "" : OneLineCellText(contact.Phones.front().Value));
  item.SubItems()->Add(contact.Emails.empty() ? "" : OneLineCellText(contact.Emails.front().Value));
}

void TFormContactFrame::SelectFirst() {
  if (lv->Items()->Count() == 0) {
    HideCard();
    return;
  }
  lv->SetSelected(lv->Items()->Item(0));
  lvClick(lv);
}

void TFormContactFrame::FillList() {
  // Every contact is checked after a load.
  ListLoadedRecords();
}

void TFormContactFrame::ApplyFilter(std::uint8_t mode, const std::string& search_text) {
  SelectedItem = nullptr;
  const std::string needle = AsciiLower(search_text);
  std::vector<TContactObject*> shown = KeepChecksAndFilter(
      source_->Contacts, mode, search_text, [&](const TContactObject& contact) { return Matches(needle, contact); });
  HideCard();
  card_contact_ = nullptr;
  ShowRows(
      std::move(shown), [this](TListItem& item, const TContactObject& contact) { ShowTexts(item, contact); },
      [this] { SelectFirst(); });
}

std::string TFormContactFrame::GetSearchHint() { return PageMessage(kMessages, "Searchedit"); }

std::string TFormContactFrame::GetNoDataText() { return PageMessage(kMessages, "No_Contact"); }

bool TFormContactFrame::IsDeleted(const TContactObject& record) const { return record.Deleted; }

int TFormContactFrame::CountDeleted() {
  return CountKeptDeleted(source_->Contacts);
}

void TFormContactFrame::Reset() {
  TRestoreFrameTemplate::Reset();
  HideCard();
  ForgetPhotos();
}

void TFormContactFrame::ForgetPhotos() {
  card_photos_.clear();
  photos_pending_ = 0;
  photo_generation_->fetch_add(1);
}

void TFormContactFrame::ShowPhotoTile(const std::string& words) {
  TBitmap tile;
  TFont font;
  font.Assign(lblCompany->Font());
  font.SetHeight(-10);
  MakeWordsTile(tile, kCardPhotoSize, kCardPhotoSize, nullptr, words, &font);
  ImgHead->Picture()->SetGraphic(&tile);
}

void TFormContactFrame::ShowPhotoMade(const TPhotoMade& made) {
  if (made.Picture != nullptr) {
    ImgHead->Picture()->SetGraphic(made.Picture.get());
    card_photo_ = TCardPhoto::Shown;
  } else {
    ShowPhotoTile(photo_cannot_show_);
    card_photo_ = TCardPhoto::CannotBeShown;
  }
}

void TFormContactFrame::ShowCardPhoto(const TContactObject& c) {
  photo_wanted_->store(&c);
  ImgHead->Picture()->Assign(nullptr);
  card_photo_ = TCardPhoto::None;
  if (c.Photo.empty()) return;
  // A picture larger than a contact's picture may be is said, and never read or decoded.
  if (c.Photo.Size > kMaxContactPhotoShownBytes) {
    ShowPhotoTile(photo_too_large_);
    card_photo_ = TCardPhoto::TooLarge;
    return;
  }
  if (const auto found = card_photos_.find(&c); found != card_photos_.end()) {
    ShowPhotoMade(found->second);
    return;
  }
  card_photo_ = TCardPhoto::Pending;
  QueuePhoto(c);
}

void TFormContactFrame::QueuePhoto(const TContactObject& c) {
  if (!photo_pool_) {
    auto pool = std::make_unique<TQuickThreadPool>();
    std::weak_ptr<TToken> alive = photo_alive_;
    pool->SetWorkEnv([this, alive, live = photo_generation_, wanted = photo_wanted_, decoding = photo_decoding_](
                         TQuickThreadPool*, TWorkDataObj* data, TPoolThread*) {
      const std::lock_guard running(*decoding);
      auto* work = dynamic_cast<TPhotoWork*>(data);
      if (work == nullptr || alive.expired()) return;
      const std::uint64_t generation = work->Generation;
      const auto gone = [alive, live, generation] { return alive.expired() || live->load() != generation; };
      if (gone()) return;
      // A card left meanwhile (the keyboard runs down the list) needs no picture any more.
      if (wanted->load() != work->Contact) {
        QueueOnMainThread(
            [this, alive, live, generation] {
              if (!alive.expired() && live->load() == generation) photos_pending_ = std::max(0, photos_pending_ - 1);
            },
            this);
        return;
      }
      // Read in full, one picture at a time, and decoded to the card's size within its budget.
      TGPImage picture;
      std::vector<std::uint8_t> bytes;
      const TContactPhotoRead read = ReadContactPhoto(work->ImagesPath, work->Photo, kMaxContactPhotoShownBytes, bytes);
      if (read == TContactPhotoRead::Read) {
        TPictureRequest request;
        request.Width = request.Height = kCardPhotoSize;
        request.Scale = work->Scale;
        request.Interrupted = gone;
        const TDecodedPicture decoded = DecodePicture(bytes, request);
        if (decoded.Outcome == TPictureOutcome::Interrupted) return;
        if (decoded.Outcome != TPictureOutcome::Shown) WriteLog("A contact picture cannot be shown: " + decoded.Why);
        picture = decoded.Image;
      } else {
        WriteLog(std::string("A contact picture cannot be shown: ") +
                 (read == TContactPhotoRead::TooLarge ? "larger than it may be" : "it cannot be read"));
      }
      QueueOnMainThread(
          [this, alive, live, generation, contact = work->Contact, picture] {
            if (alive.expired() || live->load() != generation) return;
            photos_pending_ = std::max(0, photos_pending_ - 1);
            // The small pictures made are kept (a contact's card shows its own at once again).
            if (card_photos_.size() >= kKeptCardPhotos) card_photos_.clear();
            const TPhotoMade& made = card_photos_[static_cast<const TContactObject*>(contact)] = {picture};
            if (card_contact_ == contact) ShowPhotoMade(made);
          },
          this);
    });
    pool->SetThreadCount(1);
    photo_pool_ = std::move(pool);
  }
  auto work = std::make_unique<TPhotoWork>();
  work->Contact = &c;
  work->Photo = c.Photo;
  work->ImagesPath = images_path_;
  work->Generation = photo_generation_->load();
  work->Scale = ScreenDeviceScale();
  try {
    if (photo_pool_->AddWork(std::move(work))) ++photos_pending_;
  } catch (...) {
    WriteLog("A contact picture request was refused");
  }
}

void TFormContactFrame::lvClick(TObject*) {
  TListItem* now = ClickedRow(card_contact_ != nullptr ? SelectedItem : nullptr);
  if (now != nullptr && static_cast<const TContactObject*>(now->Data()) != card_contact_) ShowCard();
}

void TFormContactFrame::SkSBClick(TObject*) {
  if (SkSB->VScroll() != nullptr && SkSB->VScroll()->CanFocus()) SkSB->VScroll()->SetFocus();
}

void TFormContactFrame::HideCard() {
  if (SkSB != nullptr) SkSB->Hide();
  card_contact_ = nullptr;
  card_photo_ = TCardPhoto::None;
  photo_wanted_->store(nullptr);
}

void TFormContactFrame::AddDetailRow(const std::string& value, const std::string& caption, bool space_after) {
  card_rows_.push_back({value, caption, space_after});
}

int TFormContactFrame::PlaceDetailRows(int top) {
  // The captions' column is as wide as the widest caption on one line needs (a value keeps room
  // of its own; a caption longer than that wraps); the values wrap in the rest of the card.
  std::vector<std::string> captions;
  for (const TCardRow& row : card_rows_) captions.push_back(row.caption);
  const int caption_width =
      DetailCaptionWidth(captions, kCardCaptionWidth, kCardTextWidth - kCardGap - kCardLeastValueWidth);
  for (const TCardRow& row : card_rows_) {
    if (rows_used_ == detail_rows_.size()) detail_rows_.push_back(std::make_unique<TContactDetailItem>(SkSB));
    TContactDetailItem& item = *detail_rows_[rows_used_++];
    item.SetValues(row.value, top, row.caption, caption_width, kCardLeft, kCardTextWidth - caption_width - kCardGap,
                   kCardGap);
    top = item.GetBottom() + 5 + (row.space_after ? 5 : 0);
  }
  card_rows_.clear();
  return top;
}

std::vector<std::pair<std::string, std::string>> TFormContactFrame::CardRows() const {
  std::vector<std::pair<std::string, std::string>> rows;
  for (std::size_t i = 0; i < rows_used_; ++i) {
    const TSkLabel* caption = detail_rows_[i]->CaptionLabel();
    const TSkLabel* value = detail_rows_[i]->ValueLabel();
    rows.emplace_back(caption != nullptr && caption->Visible() ? caption->Caption() : "",
                      value != nullptr && value->Visible() ? value->Caption() : "");
  }
  return rows;
}

void TFormContactFrame::ShowCard() {
  for (auto it = detail_rows_.rbegin(); it != detail_rows_.rend(); ++it) (*it)->Hide();
  rows_used_ = 0;
  SkSB->Show();
  lblBottom->SetHeight(0);
  SkSB->VertScrollBar()->SetPosition(0);
  TListItem* item = lv->Selected();
  if (item == nullptr || item->Data() == nullptr) return;
  const auto& c = *static_cast<const TContactObject*>(item->Data());
  card_rows_.clear();
  SetLabelText(*lblUserName, item->Caption());
  lblCompany->SetTop(lblUserName->Top() + lblUserName->Height() + 10);
  SetLabelText(*lblCompany, Joined({&c.Organization, &c.Department, &c.JobTitle}, '\r'));
  ShowCardPhoto(c);
  int top = std::max(ImgHead->Top() + ImgHead->Height(), lblCompany->Top() + lblCompany->Height()) + 10;
  for (const std::string& name : c.EarlierNames) AddDetailRow(name, earlier_name_caption_);
  for (const auto& phone : c.Phones) {
    if (!phone.Value.empty())
      AddDetailRow(phone.Value, SameText(phone.Label, "iPhone") ? phone.Label : AppendPhoneLabel(phone.Label));
  }
  for (const auto& email : c.Emails) {
    if (!email.Value.empty()) AddDetailRow(email.Value, AppendEmailLabel(email.Label));
  }
  for (const auto& a : c.Addresses) {
    const std::string lines = Joined({&a.Street, &a.City, &a.State, &a.Country}, '\r');
    if (!lines.empty()) AddDetailRow(lines, AppendAddressLabel(a.Label));
    if (!a.ZIP.empty()) AddDetailRow(a.ZIP, zip_caption_, false);
  }
  for (const auto& d : c.Dates) {
    if (d.Date != 0) AddDetailRow(FormatContactDate(d.Date), d.Label);
  }
  for (const auto& im : c.IMs) {
    if (!im.UserName.empty()) AddDetailRow(im.UserName, im.Service);
  }
  for (const auto& r : c.RelatedNames) {
    if (!r.Value.empty()) AddDetailRow(r.Value, r.Label);
  }
  for (const auto& url : c.URLs) {
    if (!url.Value.empty()) AddDetailRow(url.Value, url.Label);
  }
  if (c.Birthday != 0) AddDetailRow(FormatContactDate(c.Birthday), birthday_caption_);
  if (!c.Nickname.empty()) AddDetailRow(c.Nickname, nickname_caption_);
  if (!c.Note.empty()) AddDetailRow(c.Note, note_caption_);
  top = PlaceDetailRows(top);
  lblBottom->SetHeight(top + 30);
  card_contact_ = &c;
  card_shown_ = true;
}

void TFormContactFrame::SetLanguage(const std::string& language_name) {
  if (!IsMainThread()) {
    RunOnMainThreadAndWait([this, language_name] { SetLanguage(language_name); });
    return;
  }
  TRestoreFrameTemplate::SetLanguage(language_name);
  TLanguage language("Velmora");
  language.LoadLanguage(language_name.empty() ? GetUILanguage() : language_name);
  zip_caption_ = language.ReadString(kMessages, "M_Zip", MessageDefault(kMessages, "M_Zip"));
  birthday_caption_ = language.ReadString(kMessages, "M_birthday", MessageDefault(kMessages, "M_birthday"));
  nickname_caption_ = language.ReadString(kMessages, "M_nickname", MessageDefault(kMessages, "M_nickname"));
  note_caption_ = language.ReadString(kMessages, "M_note", MessageDefault(kMessages, "M_note"));
  photo_too_large_ =
      language.ReadString(kMessages, "M_PhotoTooLarge", MessageDefault(kMessages, "M_PhotoTooLarge"));
  photo_cannot_show_ =
      language.ReadString(kMessages, "M_PhotoCannotShow", MessageDefault(kMessages, "M_PhotoCannotShow"));
  earlier_name_caption_ =
      language.ReadString(kMessages, "M_EarlierName", MessageDefault(kMessages, "M_EarlierName"));
  if (card_shown_ && card_contact_ != nullptr) {
    try {
      card_contact_ = nullptr;
      ShowCard();
    } catch (...) {
      // The card stays as it was.
    }
  }
}

int TFormContactFrame::RestoreToDevice(TAMoblieDevice* device) {
  target_.Take(device);
  return TRestoreFrameTemplate::RestoreToDevice(device);
}

int TFormContactFrame::RestoreItem(TContactObject& contact) {
  // The picture goes with the contact as the database holds it, read now; one that cannot be
  // read, or is larger than a contact's picture can be, is left out and logged.
  std::vector<std::uint8_t> photo;
  if (!contact.Photo.empty() &&
      ReadContactPhoto(images_path_, contact.Photo, kMaxContactPhotoSavedBytes, photo) != TContactPhotoRead::Read)
    WriteLog("The picture of a contact written to the device cannot be read; the contact goes without it");
  return WriteContactToDevice(contact, target_.Udid, photo);
}

void TFormContactFrame::CreateExporter() {
  export_language_ = LoadExportLanguage();
  doc_.exporter = std::make_unique<TContactExport>(*export_language_);
  doc_.folder = ExportFolder;
}

int TFormContactFrame::ExportItem(TContactObject& contact) {
  doc_.exporter->AddContact(contact);
  ++doc_.added;
  return 0;
}

int TFormContactFrame::SaveExporter() { return doc_.End("Contacts.html"); }

void TFormContactFrame::DropExporter() { doc_.Drop(); }
