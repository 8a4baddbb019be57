#include "ui/whatsapp_page.h"

#include <algorithm>

#include "controls/form_translators.h"
#include "controls/image_note.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/sk_scroll_box.h"
#include "controls/skin_pictures.h"
#include "device/backup_folder.h"
#include "foundation/language.h"
#include "foundation/log.h"
#include "listview/items_bracket.h"
#include "listview/list_columns.h"
#include "listview/list_groups.h"
#include "listview/list_view_helpers.h"
#include "listview/sk_list_view.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/vcl/img_list.h"
#include "recovery/parser_helpers.h"
#include "ui/chat_bubble.h"
#include "ui/chat_text.h"
#include "ui/record_rows.h"

namespace {

constexpr char kSkin[] = "FrameWhatsApp/";
constexpr int kListWidth = 406;
// The bubble's distance from the divider at the list's right (the pane's left edge) and from the
// page's right edge.
constexpr int kBubbleLeftMargin = 16;
constexpr int kBubbleRightMargin = 19;
constexpr int kDeletedIcon = 0;
constexpr int kExistingIcon = 1;
constexpr TColor kRecordAreaColor = static_cast<TColor>(0x29241E);

}  // namespace

TFrameWhatsApp::TFrameWhatsApp(TComponent* owner)
    : TRecordPage(owner), chats_(std::make_unique<TWhatsappChats>()) {
  SetName("FrameWhatsApp");
  // The page's texts live under the program's own prefix.
  UseLanguagePrefix("Tovalin");
  ImgListIco = MakeComponent<TImageList>(this);
  ImgListIco->SetName("ImgListIco");
  ImgListIco->SetSize(18, 18);
  AddSkinStrip(*ImgListIco, std::string(kSkin) + "ImgListIco", kRecordAreaColor);
  UseEmptyListPicture(std::string(kSkin) + "ImgNoDataIco");

  lv->SetWidth(kListWidth);
  lv->SetOpenGroupDraw(true);
  TkListColumn* name = lv->Columns()->Add();
  name->SetCaption("Name");
  name->SetMinWidth(120);
  // The list's width less the date and the vertical scroll bar, so no horizontal one is needed.
  name->SetWidth(kListWidth - 155 - 24);
  // The message grows with the list; the date keeps its width.
  name->SetAutoSize(true);
  name->SetTextOffset(5);
  name->SetIconImgList(ImgListIco);
  TkListColumn* date = lv->Columns()->Add();
  date->SetCaption("Date");
  date->SetMinWidth(100);
  date->SetWidth(155);
  lv->SetColumnType(0, ltNormalIconCaption);
  lv->SetColumnType(1, ltNormalIconCaption);
  lv->OnSelectItem = [this](TObject*, TListItem* item, bool selected) { SelectRow(item, selected); };
  lv->OnClick = [this](TObject*) { lvClick(); };
  lv->OnItemChecked = [this](TObject*, TListItem* item) { lvItemChecked(item); };
  // The skinned bar, as on the other pages; the columns fit, so none across.
  UseOwnScrollBars(false, false);
  SetFilterUsageCounters(94, 372);
  BuildChatPane();
  Reset();
}

TFrameWhatsApp::~TFrameWhatsApp() = default;

void TFrameWhatsApp::BuildChatPane() {
  const std::string skin = kSkin;
  const auto picture = [&](TImage*& image, const char* name, int left, int top, int width, int height,
                           std::initializer_list<TAnchorKind> anchors) {
    image = MakeComponent<TImage>(this);
    image->SetName(name);
    image->SetParent(this);
    image->SetBounds(left, top, width, height);
    image->SetAnchors(anchors);
    image->SetStretch(true);
    LoadSkinPicture(*image->Picture(), skin + name);
  };
  picture(Image3, "Image3", 0, 26, 676, 429, {akLeft, akTop, akRight, akBottom});
  picture(img_1, "img_1", kListWidth, lv->Top(), 2, lv->Height(), {akTop, akRight, akBottom});
  picture(img_lv_rightline, "img_lv_rightline", 480, lv->Top(), 2, lv->Height(), {akTop, akRight, akBottom});
  // A line through the bubbles would cut the message: it stays hidden.
  img_lv_rightline->SetVisible(false);
  // The pane right of the divider, as high as the list: a message taller than the pane scrolls
  // within it on the list's own skinned bar, which stands at the page's right edge while it shows;
  // the page and the list stay where they are.
  skscrlbxMsg = MakeComponent<TSkScrollBox>(this);
  skscrlbxMsg->SetName("skscrlbxMsg");
  skscrlbxMsg->SetParent(this);
  skscrlbxMsg->SetBorderStyle(bsNone);
  skscrlbxMsg->SetColor(kDetailPaneColor);
  skscrlbxMsg->HorzScrollBar()->SetVisible(false);
  skscrlbxMsg->VertScrollBar()->SetMargin(kBubblePadding);
  if (TSkScrollBar* bar = skscrlbxMsg->VScroll(); bar != nullptr && lv->AllSkinVertScroll() != nullptr)
    bar->SetAllSkinImage(lv->AllSkinVertScroll());
  const int pane_left = img_1->Left() + img_1->Width();
  skscrlbxMsg->SetBounds(pane_left, lv->Top(), Width() - pane_left - skscrlbxMsg->VScroll()->Width(), lv->Height());
  skscrlbxMsg->SetAnchors({akTop, akRight, akBottom});
  // Within the pane: the date 24 pixels below its top, the bubble 30 below the date.
  sklbl_date = MakeBubbleDateLabel(this, skscrlbxMsg, "sklbl_date", kBubbleLeftMargin, 24, 233, 18);
  skbtn_msg = MakeChatBubble(this, skscrlbxMsg, skin, "skbtn_msg", kBubbleLeftMargin, 54, 233, 42);
  skbtn_bg2 = MakeChatBubble(this, skscrlbxMsg, skin, "skbtn_bg2", kBubbleLeftMargin, 54, 233, 42);
  sklbl_msg = MakeBubbleTextLabel(this, skscrlbxMsg, "sklbl_msg", kBubbleLeftMargin + 12, 62, 210);
  // A notch of the wheel scrolls three lines of the message.
  skscrlbxMsg->SetTextFont(sklbl_msg->Font());
  // A click on what the pane shows gives it the keyboard, so that the wheel and the keys scroll it.
  for (TControl* control : std::initializer_list<TControl*>{skscrlbxMsg, sklbl_date, skbtn_msg, skbtn_bg2, sklbl_msg}) {
    control->OnClick = [this](TObject*) {
      if (skscrlbxMsg->CanFocus()) skscrlbxMsg->SetFocus();
    };
  }
}

// ---- Loading --------------------------------------------------------------------------------------

void TFrameWhatsApp::LoadData() {
  SetProgress(10);
  auto chats = std::make_unique<TWhatsappChats>();
  std::vector<std::string> files;
  // What was read takes the place of the last load's messages however this load ends: one the
  // scan's budget stopped shows what it read before, never the last backup's chats. The rows
  // were emptied before the load, so nothing points into the old messages, which go here, not
  // on the window's thread.
  const auto take = [&] {
    RunOnMainThreadAndWait([&] {
      chats_.swap(chats);
      chat_storage_paths_ = std::move(files);
    });
    chats.reset();
  };
  try {
    LoadWhatsappChats(
        *Manifest, *chats, files, [this](int percent) { SetProgress(percent); }, LoadBudget.get());
  } catch (...) {
    take();
    throw;
  }
  NoteReadDamage(chats->Damage);
  SetProgress(80);
  take();
}

void TFrameWhatsApp::FillList() {
  for (const auto& message : chats_->Messages) message->Checked = true;
  BeginFill(kFilterAll, "");
  FillRows(TClock::time_point::max());
}

bool TFrameWhatsApp::FillListSlice(TClock::time_point until) {
  if (!fill_) {
    // The list is empty by now; the last load's groups go with it.
    ClearRows();
    for (const auto& message : chats_->Messages) message->Checked = true;
    BeginFill(kFilterAll, "");
  }
  const std::size_t partners = chats_->Partners.size();
  const std::size_t reached = fill_->group;
  const bool done = FillRows(until);
  // The bar runs on from where the load left it, over the partners.
  if (!done && partners > 0) SetProgress(80 + static_cast<int>(20 * reached / partners));
  return done;
}

void TFrameWhatsApp::ApplyFilter(std::uint8_t mode, const std::string& search_text) {
  KeepRowChecks();
  ClearRows();
  BeginFill(mode, search_text);
  FillRows(TClock::time_point::max());
}

void TFrameWhatsApp::BeginFill(std::uint8_t mode, const std::string& search_text) {
  fill_.emplace();
  fill_->mode = mode;
  fill_->search = search_text;
}

bool TFrameWhatsApp::FillRows(TClock::time_point until) {
  TGroupedFill& fill = *fill_;
  const auto& partners = chats_->Partners;
  const bool done = FillGroupedRows(
      *lv, fill, partners.size(), until, [&](std::size_t p) { return partners[p]->Items.size(); },
      [&](std::size_t p, std::size_t m, const auto& group) -> TListItem* {
        TItemInfo* message = partners[p]->Items[m];
        if (!Shows(fill.mode, *message) || !WhatsappMatchesSearch(*message, fill.search)) return nullptr;
        TkListItem* item = lv->Items()->AddToGroup(group().GroupID());
        item->SetImageIndex(message->Deleted ? kDeletedIcon : kExistingIcon);
        item->SetCaption(ChatRowText(message->Text));
        item->SubItems()->Add(WhatsappDateText(*message));
        item->SetData(message);
        SetItemChecked(item, message->Checked);
        return item;
      },
      [&](std::size_t p, bool expanded) { return AddChatGroup(*partners[p], expanded); });
  // The first row is chosen and shown as soon as it is there.
  if (fill.first != nullptr && !fill.first_shown) {
    fill.first_shown = true;
    lv->SetSelected(fill.first);
    ShowBubble(static_cast<const TItemInfo*>(fill.first->Data()));
  }
  if (!done) return false;
  if (fill.first == nullptr) ShowBubble(nullptr);
  fill_.reset();
  return true;
}

TkListGroup* TFrameWhatsApp::AddChatGroup(const TContactInfo& partner, bool expanded) {
  TkListGroup* group = lv->Groups()->Add();
  group->SetGroupHeadCheckbox(true);
  group->SetGroupCheckboxes(true);
  // The catch-all partner is always the first.
  if (&partner == chats_->Partners.front().get()) {
    catch_all_group_ = group->GroupID();
    group->SetHeader(PageText("M_UnknownPartner"));
  } else {
    group->SetHeader(partner.PartnerName);
  }
  group->SetGroupExpand(expanded);
  return group;
}

void TFrameWhatsApp::CheckAll(bool checked) {
  // During a fill the rows still to come take the same check mark.
  if (fill_)
    for (const auto& message : chats_->Messages) message->Checked = checked;
  TRestoreFrameTemplate::CheckAll(checked);
}

void TFrameWhatsApp::StopLoad() {
  TRestoreFrameTemplate::StopLoad();
  if (!fill_) return;
  // A fill cut short: the page holds what it lists, so that its counts, its filters and its
  // export speak of the same messages. The scan's fill lists every message in partner order.
  auto& partners = chats_->Partners;
  for (std::size_t p = fill_->group; p < partners.size(); ++p) {
    std::vector<TItemInfo*>& items = partners[p]->Items;
    items.resize(p == fill_->group ? std::min(fill_->member, items.size()) : 0);
  }
  WriteLog("The WhatsApp list was stopped after " + std::to_string(fill_->group) + " of " +
           std::to_string(partners.size()) + " chats");
  fill_.reset();
}

void TFrameWhatsApp::SetLanguage(const std::string& language_name) {
  if (!IsMainThread()) {
    RunOnMainThreadAndWait([this, language_name] { SetLanguage(language_name); });
    return;
  }
  TRestoreFrameTemplate::SetLanguage(language_name);
  for (int i = 0; i < lv->Groups()->Count(); ++i) {
    TkListGroup* group = lv->Groups()->Items(i);
    if (group->GroupID() == catch_all_group_) group->SetHeader(PageText("M_UnknownPartner"));
  }
}

void TFrameWhatsApp::ClearRows() {
  fill_.reset();
  shown_ = nullptr;
  catch_all_group_ = -1;
  InItemsBracket(lv->Items(), [&] { lv->Items()->Clear(); });
  // Clearing groups needs the view's window, which a page that never had groups may not have yet.
  if (lv->Groups()->Count() > 0) lv->Groups()->Clear();
}

// ---- The list and the bubble ----------------------------------------------------------------------

void TFrameWhatsApp::SelectRow(TListItem* item, bool selected) {
  lvSelectItem(item, selected);
  if (!selected || item == nullptr || item->Data() == nullptr) return;
  if (static_cast<TkListItem*>(item)->GroupItem) return;
  ShowBubble(static_cast<const TItemInfo*>(item->Data()));
}

void TFrameWhatsApp::lvClick() { ClickedRow(SelectedItem); }

void TFrameWhatsApp::lvItemChecked(TListItem* item) {
  if (TItemInfo* message = RecordOf(item)) message->Checked = GetItemChecked(item);
}

void TFrameWhatsApp::ShowBubble(const TItemInfo* message) {
  shown_ = message;
  if (message == nullptr) {
    skbtn_msg->SetVisible(false);
    skbtn_bg2->SetVisible(false);
    sklbl_date->SetCaption("");
    sklbl_msg->SetCaption("");
    return;
  }
  // Laid out afresh from the top of the pane, whatever the bubble showed before: the bubble's
  // right edge keeps its distance from the page's right edge, clear of the pane's bar.
  skscrlbxMsg->VertScrollBar()->SetPosition(0);
  const bool from_me = message->IsFromMe != 0;
  const int bubble_left = kBubbleLeftMargin;
  const int bubble_width = std::max(0, ClientWidth() - kBubbleRightMargin - skscrlbxMsg->Left() - bubble_left);
  sklbl_date->SetCaption(WhatsappDateText(*message));
  sklbl_msg->SetTop(BubbleContentTop(skbtn_msg->Top()));
  SetBubbleText(sklbl_msg, BubbleTextArea(bubble_left, bubble_width, from_me),
                ChatBubbleText(message->Text, PageText("M_TextSavedWhole")));
  PlaceChatBubble(skbtn_msg, bubble_left, skbtn_msg->Top(), bubble_width, sklbl_msg->Top() + sklbl_msg->Height());
  ShowChatBubble(skbtn_msg, skbtn_bg2, from_me);
}

std::string TFrameWhatsApp::GetSearchHint() { return PageText("SearchWhatsapp"); }

std::string TFrameWhatsApp::GetNoDataText() { return PageText("NO_WhatsApp"); }

bool TFrameWhatsApp::IsDeleted(const TItemInfo& record) const { return record.Deleted; }

int TFrameWhatsApp::CountDeleted() {
  int deleted = 0;
  for (const auto& partner : chats_->Partners)
    deleted += static_cast<int>(
        std::count_if(partner->Items.begin(), partner->Items.end(), [](const TItemInfo* m) { return m->Deleted; }));
  return deleted;
}

void TFrameWhatsApp::Reset() {
  TRestoreFrameTemplate::Reset();
  if (sklbl_msg == nullptr) return;  // the template's own Reset while it is built
  // The rows go a slice at a time (the template's emptying); the load clears the groups after.
  fill_.reset();
  ShowBubble(nullptr);
}

// ---- Export ---------------------------------------------------------------------------------------

int TFrameWhatsApp::ExportItem(TItemInfo& message) {
  export_rows_.push_back(&message);
  return 0;
}

int TFrameWhatsApp::SaveExporter() {
  std::string device_name;
  ReadBackupSummary(BackupDir, device_name, nullptr, nullptr, nullptr);
  const int failed = SaveWhatsappHtml(ExportFolder, device_name, export_rows_);
  export_rows_.clear();
  return failed;
}
