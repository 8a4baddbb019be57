/*
 * Scans a backup category by category, lists what was found and tells how the scan ended. Scan
 * starts a worker that reads the manifest and starts each category's frame; the frames' progress
 * and end reports go through a one-thread pool to the main thread, where they are handled one at a
 * time. When the last category has ended, LoadEndEx opens the result view or leads back to the
 * start page. ScanAbortFlag is the stop signal shared by the worker and the handlers: 0 lets a
 * scan run, and it must be set before the threads are joined or the loads are forced to end.
 */
#include "ui/results_page.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <thread>

#include "controls/form_translators.h"
#include "controls/html_label_fit.h"
#include "controls/html_text.h"
#include "controls/image_note.h"
#include "controls/page_note.h"
#include "controls/rotate_pointer.h"
#include "controls/sk_htm_label.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/sk_progress_bar.h"
#include "controls/skin_pictures.h"
#include "device/backup_folder.h"
#include "device/device_monitor.h"
#include "device/icloud_check.h"
#include "device/manifest_file.h"
#include "device/mobile_device.h"
#include "foundation/check_helpers.h"
#include "foundation/flags.h"
#include "foundation/gui/folder_pickers.h"
#include "foundation/ini_files.h"
#include "foundation/language.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/system_folders.h"
#include "foundation/thread_pool.h"
#include "foundation/usage_statistics.h"
#include "listview/list_view_skin.h"
#include "listview/sk_list_view.h"
#include "platform/base/datetime.h"
#include "platform/base/exception_text.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/main_slices.h"
#include "platform/base/temp_folder.h"
#include "platform/os/backup_location.h"
#include "platform/vcl/form_builder.h"
#include "platform/vcl/menus.h"
#include "recovery/scan_budget.h"
#include "recovery/unread_reason.h"
#include "ui/category_pages.h"
#include "ui/category_records.h"
#include "ui/form_look.h"
#include "ui/joinable_thread.h"
#include "ui/key_stops.h"
#include "ui/main_form.h"
#include "ui/message_texts.h"
#include "ui/msg_box.h"
#include "ui/page_template.h"
#include "ui/results_page_parts.h"
#include "ui/scan_room.h"
#include "ui/start_page_layout.h"

namespace {

// Picture names are appended directly to this prefix, so it has to end in the slash.
constexpr char kSkin[] = "FrameHoardexShowForm/";
// A TColor holds blue in its high byte and red in its low one: 0x29241E is red 0x1E, green 0x24
// and blue 0x29.
constexpr TColor kPageColor = static_cast<TColor>(0x29241E);
constexpr TColor kMenuLabelColor = static_cast<TColor>(0xA8A7A5);
constexpr TColor kMenuCurrentColor = static_cast<TColor>(0xF5F5F5);
// A category's count badge ends here in the left column; its least width, and the room between
// the category's name and it. The name ends at kMenuLabelRight while there is room.
constexpr int kCountBadgeRight = 211;
constexpr int kCountBadgeWidth = 32;
constexpr int kCountBadgeGap = 4;
// 211 - 32 - 4 = 175. A category name starting at 37 is therefore 138 units wide until a wider
// badge takes some of it (FitCountBadge).
constexpr int kMenuLabelRight = kCountBadgeRight - kCountBadgeWidth - kCountBadgeGap;
constexpr TColor kHeadingColor = static_cast<TColor>(0x5D5950);
// The banner's line under its heading: its top, height and letters' size.
constexpr int kScanResultTop = 31, kScanResultHeight = 22, kScanResultPixels = 13;
// The banner's band (the pages below start under it, past a seam), and the room a grown band keeps
// under its last line.
constexpr int kBannerHeight = 59, kBannerSeam = 2, kGrownBannerMargin = 6;
constexpr TColor kWhiteText = static_cast<TColor>(0xF5F5F5);
// Ten units to a percent, so the bars move in finer steps than the whole percent shown beside
// them.
constexpr int kBarMax = 1000;
constexpr int kUserProfileFolder = 11;

// One event carried by the progress pool to the main thread.
class TProgressData : public TWorkDataObj {
 public:
  bool Value = false;
  TObject* Sender = nullptr;
  std::string Text;
};

// A category's own share of the scan's progress bar in percent (0: it shares the rest).
int ShareOf(int category) {
  // A category without a row in the page table gets 0 as well, and so counts among those that
  // share the rest.
  const TCategoryPage* page = FindCategoryPage(category);
  return page != nullptr ? page->ProgressShare : 0;
}

void LoadFaces(TSkImageButton& button, const std::string& name) {
  LoadButtonFaces(button, std::string(kSkin) + name);
}

// The order of the states matters, because the pictures are later chosen by their position. For
// the icons SetMenuState uses 0 for disable, 1 for normal and 2 for select.
void AddPictures(TImageNote& note, const std::string& name, std::initializer_list<const char*> states) {
  for (const char* state : states) {
    TPictureItem* item = note.Items()->Add();
    item->SetName(state);
    LoadSkinPicture(*item->Picture(), std::string(kSkin) + name + "." + state);
  }
}

}  // namespace

// Builds the page in an order its parts depend on: Build makes the controls and the category
// items, CreatePages gives the items their frames, and ShowScanning then resets those frames. The
// pool, the turning pointer and the language come after the controls they work on.
TFrameHoardexShowForm::TFrameHoardexShowForm(TComponent* owner)
    : TFrame(owner), alive_(std::make_shared<TResultsAlive>()) {
  SetName("FrameHoardexShowForm");
  SetBounds(0, 0, 898, 589);
  SetColor(kPageColor);
  Build();
  recovery_mode_ = rmNone;
  BuildCategories();
  CreatePages();
  // Passive labels and pictures drag the borderless window.
  if (FormTovalinMain != nullptr) FormTovalinMain->MakeDraggable(this);
  // No language is loaded yet at this point. Msg finds messages_ empty and answers with the
  // built-in texts.
  ShowScanning(false);
  language_ = std::make_unique<TLanguage>("Velmora");
  progress_pool_ = std::make_unique<TQuickThreadPool>();
  const std::shared_ptr<TResultsAlive> alive = alive_;
  // Runs on the pool's own thread for each queued report. While the stop question is open the
  // report waits here, so no category can end behind the question. The closure holds its own share
  // of alive, which therefore outlasts the page.
  progress_pool_->SetWorkEnv([this, alive](TQuickThreadPool*, TWorkDataObj* work, TPoolThread*) {
    while (alive->StopQuestionOpen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The fields are copied out so that the call on the main thread needs nothing from the work
    // object.
    const auto* data = static_cast<TProgressData*>(work);
    const int kind = data->Kind;
    const bool value = data->Value;
    TObject* sender = data->Sender;
    const std::string text = data->Text;
    // Waiting for the call keeps the pool from taking its next report before this one is shown.
    // Alive is tested on the main thread, the same thread on which BeforeDestruction clears it, so
    // the page can't go between the test and the handler.
    RunOnMainThreadAndWait([this, alive, kind, value, sender, text] {
      if (alive->Alive) HandleProgressData(kind, value, text, sender);
    });
  });
  // One thread keeps the reports from overtaking each other. With two, the end of a category could
  // be handled before a progress report posted earlier.
  progress_pool_->SetThreadCount(1);
  busy_ = std::make_unique<TRotatePointer>(PaintBox1, Image16->Picture());
  ApplyLanguage("");
  // Attached once the controls exist, because FrameResize uses the panels and labels without
  // testing them for null.
  OnResize = [this](TObject* s) { FrameResize(s); };
}

TFrameHoardexShowForm::~TFrameHoardexShowForm() = default;

// Ends all background work while the page is still whole. The flag comes before the joins so that
// the worker leaves at its next test, and the pool goes after them, since a load may still post
// until then. PostProgressData drops whatever comes once the pool is null.
void TFrameHoardexShowForm::BeforeDestruction() {
  // Queued events find the page gone; the scan and the recovery end before the pages go.
  alive_->Alive = false;
  ScanAbortFlag = 2;
  JoinThreads();
  progress_pool_.reset();
  busy_.reset();
  TFrame::BeforeDestruction();
}

// Blocks until both threads have ended, so callers set ScanAbortFlag first; otherwise the wait
// would last as long as the scan itself. Does nothing for a thread that was not started.
void TFrameHoardexShowForm::JoinThreads() {
  if (scan_thread_) scan_thread_->WaitFor();
  scan_thread_.reset();
  if (recovery_thread_) recovery_thread_->WaitFor();
  recovery_thread_.reset();
}

// Creates the controls parents first, since each one names its parent. Places are those of the 898
// by 589 page: the band and its seam take 59 + 2 = 61 units, so the column and the pages start at
// 61, and the pages end at 61 + 464 = 525, where the bottom panel begins.
void TFrameHoardexShowForm::Build() {
  const std::string skin = kSkin;
  const auto drag_free_label = [](TSkLabel& l, int left, int top, int width, int height, int px, TColor colour) {
    l.SetBounds(left, top, width, height);
    l.SetTransparent(true);
    SetTextFont(l, px, colour);
  };
  TFormBuilder b(this);
  PageNote = b.Add<TPageNote>("PageNote", this, [&](TPageNote& p) {
    p.SetBounds(0, 0, 898, kBannerHeight);
    p.SetAnchors({akLeft, akTop, akRight});
  });
  const auto top_page = [&](TPageTab& t) {
    t.SetAlign(alClient);
    t.SetColor(kPageColor);
    PageNote->AddPage(&t);
  };
  ptScanTop = b.Add<TPageTab>("ptScanTop", PageNote, top_page);
  ptResultShowTop = b.Add<TPageTab>("ptResultShowTop", PageNote, top_page);
  Image1 = b.Add<TImage>("Image1", ptScanTop, [&](TImage& i) {
    i.SetAlign(alClient);
    i.SetStretch(true);
    LoadSkinPicture(*i.Picture(), skin + "Image1");
  });
  Image8 = b.Add<TImage>("Image8", ptScanTop, [&](TImage& i) {
    i.SetBounds(23, 3, 48, 48);
    LoadSkinPicture(*i.Picture(), skin + "Image8");
  });
  PaintBox1 = b.Add<TPaintBox>("PaintBox1", ptScanTop, [&](TPaintBox& p) { p.SetBounds(38, 17, 20, 20); });
  // Hidden because it just holds the picture that the constructor hands to busy_ together with
  // PaintBox1.
  Image16 = b.Add<TImage>("Image16", ptScanTop, [&](TImage& i) {
    i.SetBounds(0, 0, 20, 20);
    i.SetVisible(false);
    LoadSkinPicture(*i.Picture(), skin + "Image16");
  });
  // The device's name and the backup's files are shown as they are: "&" marks no accelerator.
  lblScanTitle = b.Add<TSkLabel>("lblScanTitle", ptScanTop, [&](TSkLabel& l) {
    drag_free_label(l, 80, 15, 120, 18, 14, kWhiteText);
    // ShowScanning places the status label right behind this title and relies on the width
    // following the text.
    l.SetAutoSize(true);
    l.SetShowAccelChar(false);
  });
  lblScanStatus = b.Add<TSkLabel>("lblScanStatus", ptScanTop, [&](TSkLabel& l) {
    drag_free_label(l, 136, 15, 500, 18, 13, static_cast<TColor>(0xC8C8C8));
    // The status is a path, and a path ellipsis cuts it in the middle, so the file name at its end
    // stays readable.
    l.SetEllipsisPosition(epPathEllipsis);
    l.SetShowAccelChar(false);
  });
  lblScanPct = b.Add<TSkLabel>("lblScanPct", ptScanTop, [&](TSkLabel& l) {
    drag_free_label(l, 700, 15, 49, 18, 14, kWhiteText);
    l.SetAlignment(taRightJustify);
  });
  PB = b.Add<TSkProgressBar>("PB", ptScanTop, [&](TSkProgressBar& p) {
    p.SetBounds(80, 39, 669, 9);
    p.SetMax(kBarMax);
    LoadSkinPicture(*p.ImgBackground(), skin + "PB.ImgBackground");
    LoadSkinPicture(*p.ImgBar(), skin + "PB.ImgBar");
    p.ImgBackgroundOption()->SetMargins(4, 3, -1000, -1000);
    p.ImgBarOption()->SetMargins(4, 3, -1000, -1000);
  });
  btnScanStop = b.Add<TSkImageButton>("btnScanStop", ptScanTop, [&](TSkImageButton& c) {
    c.SetBounds(775, 13, 95, 33);
    LoadFaces(c, "btnScanStop");
    c.ImageOption()->SetMargins(8, 8, -1000, -1000);
    c.SetCaption("Stop");
    SetTextFont(c, 14, kWhiteText);
    c.OnClick = [this](TObject* s) { btnScanStopClick(s); };
  });
  Image2 = b.Add<TImage>("Image2", ptResultShowTop, [&](TImage& i) {
    i.SetAlign(alClient);
    i.SetStretch(true);
    LoadSkinPicture(*i.Picture(), skin + "Image2");
  });
  Image9 = b.Add<TImage>("Image9", ptResultShowTop, [&](TImage& i) {
    i.SetBounds(23, 5, 48, 48);
    LoadSkinPicture(*i.Picture(), skin + "Image9");
  });
  lblScanComplete = b.Add<TSkLabel>("lblScanComplete", ptResultShowTop, [&](TSkLabel& l) {
    drag_free_label(l, 80, 8, 689, 20, 15, kWhiteText);
    l.SetShowAccelChar(false);
  });
  lblScanResult = b.Add<TSkHtmLabel>("lblScanResult", ptResultShowTop, [&](TSkHtmLabel& l) {
    l.SetBounds(80, kScanResultTop, 689, kScanResultHeight);
    l.SetTransparent(true);
    SetTextFont(l, kScanResultPixels, static_cast<TColor>(0xC8C8C8));
    // One line (ShowScanResult wraps a longer text): a text that no size shows whole ends in
    // "...".
    l.SetWordWrap(false);
    l.SetEllipsisPosition(epPathEllipsis);
    // Resting on a cut text shows it whole as a tool tip.
    l.SetShowHint(true);
    l.OnMouseEnter = [this](TObject* s) { LabelMouseEnter(s); };
  });
  pnlLeft = b.Add<TPanel>("pnlLeft", this, [&](TPanel& p) {
    p.SetBounds(0, kBannerHeight + kBannerSeam, 220, 475);
    p.SetAnchors({akLeft, akTop, akBottom});
    p.SetBevelOuter(bvNone);
    p.SetColor(static_cast<TColor>(0x201B17));
  });
  listview_left_selected = b.Add<TImage>("listview_left_selected", pnlLeft, [&](TImage& i) {
    i.SetBounds(0, 0, 220, 26);
    i.SetStretch(true);
    i.SetVisible(false);
    LoadSkinPicture(*i.Picture(), skin + "listview_left_selected");
  });
  const auto heading = [&](TSkLabel& l, int top, const char* text) {
    drag_free_label(l, 11, top, 200, 16, 11, kHeadingColor);
    l.SetCaption(text);
    l.SetEllipsisPosition(epEndEllipsis);
    l.SetShowHint(true);
    l.OnMouseEnter = [this](TObject* s) { LabelMouseEnter(s); };
  };
  SkLabel1 = b.Add<TSkLabel>("SkLabel1", pnlLeft, [&](TSkLabel& l) { heading(l, 16, "Photos && Videos"); });
  SkLabel6 =
      b.Add<TSkLabel>("SkLabel6", pnlLeft, [&](TSkLabel& l) { heading(l, 125, "Contacts, Messages and Call Logs"); });
  SkLabel11 = b.Add<TSkLabel>("SkLabel11", pnlLeft, [&](TSkLabel& l) { heading(l, 293, "Others"); });
  // The categories in table order: the order of pages, scanning, recovery and names in messages.
  for (const TCategoryPage& row : CategoryPages()) {
    auto item = std::make_unique<TSaveFrameItem>();
    item->Category = row.Id;
    item->Group = row.Group;
    item->Key = row.Key;
    item->Title = row.Title;
    item->TitleKey = row.TitleKey;
    item->CheckImage = b.Add<TImageNote>(row.CheckName, pnlLeft, [&](TImageNote& n) {
      n.SetBounds(11, row.MenuTop + 2, 16, 16);
      AddPictures(n, "chkMenuPhoto", {"unchecked", "checked", "unchecked_disabled", "checked_disabled"});
      n.SetImageIndex(0);
      n.OnClick = [this](TObject* s) { chkMenuPhotoClick(s); };
      // In the VCL the second press of a quick pair arrives as a double click and not as another
      // click. Without this handler two quick clicks would toggle the box just once.
      n.OnDblClick = [this](TObject* s) { chkMenuPhotoClick(s); };
    });
    item->IconImage = b.Add<TImageNote>(row.IconName, pnlLeft, [&](TImageNote& n) {
      n.SetBounds(190, row.MenuTop + 2, 16, 16);
      AddPictures(n, row.IconName, {"disable", "normal", "select"});
      n.SetVisible(false);
      n.OnClick = [this](TObject* s) { lblMenuPhotoClick(s); };
    });
    item->MenuLabel = b.Add<TSkLabel>(row.LabelName, pnlLeft, [&](TSkLabel& l) {
      drag_free_label(l, 37, row.MenuTop, kMenuLabelRight - 37, 20, 12, kMenuLabelColor);
      l.SetCaption(row.Title);
      l.SetEllipsisPosition(epEndEllipsis);
      l.SetLayout(tlCenter);
      l.OnClick = [this](TObject* s) { lblMenuPhotoClick(s); };
      l.SetShowHint(true);
      l.OnMouseEnter = [this](TObject* s) { LabelMouseEnter(s); };
    });
    item->CountButton = b.Add<TSkImageButton>(row.CountName, pnlLeft, [&](TSkImageButton& c) {
      c.SetBounds(kCountBadgeRight - kCountBadgeWidth, row.MenuTop + 2, kCountBadgeWidth, 16);
      LoadSkinPicture(*c.ImageNormal(), skin + "CountButton.ImageNormal");
      LoadSkinPicture(*c.ImageOver(), skin + "CountButton.ImageOver");
      LoadSkinPicture(*c.ImageDown(), skin + "CountButton.ImageDown");
      c.ImageOption()->SetMargins(8, 8, -1000, -1000);
      SetTextFont(c, 11, kWhiteText);
      c.SetCaption("0");
      c.SetVisible(false);
      c.OnClick = [this](TObject* s) { lblMenuPhotoClick(s); };
    });
    items_.push_back(std::move(item));
  }
  pnlMiddle = b.Add<TPanel>("pnlMiddle", this, [&](TPanel& p) {
    p.SetBounds(221, kBannerHeight + kBannerSeam, 677, 464);
    p.SetAnchors({akLeft, akTop, akRight, akBottom});
    p.SetBevelOuter(bvNone);
    p.SetColor(kPageColor);
  });
  // Stays hidden and serves as a pattern: CopyListViewSkin copies its colours, heights, offsets
  // and pictures to the list of each category.
  lv = b.Add<TSkListView>("lv", pnlMiddle, [&](TSkListView& v) {
    v.SetBounds(0, 0, 200, 100);
    v.SetVisible(false);
    v.SetColor(kPageColor);
    v.SetItemHeight(48);
    v.SetItemGridColor(static_cast<TColor>(0x181818));
    v.SetItemCheckBoxLeftOffset(5);
    v.SetGroupCheckboxLeftOffset(5);
    v.SetGroupClickExpand(true);
    v.SetHeaderDividingColor(static_cast<TColor>(0x3C3630));
    v.Font()->SetName("Tahoma");
    v.Font()->SetHeight(-12);
    v.Font()->SetColor(clWhite);
    v.GroupFont()->SetName("Tahoma");
    v.GroupFont()->SetHeight(-13);
    v.GroupFont()->SetColor(static_cast<TColor>(0x988E85));
    v.HeaderFont()->SetName("Tahoma");
    v.HeaderFont()->SetHeight(-12);
    v.HeaderFont()->SetColor(static_cast<TColor>(0x9D9B99));
    LoadListViewSkin(&v, kScreenScale, skin + "lv.");
  });
  pnlBottom = b.Add<TPanel>("pnlBottom", this, [&](TPanel& p) {
    p.SetBounds(0, 525, 898, 64);
    p.SetAlign(alBottom);
    p.SetHeight(64);
    p.SetBevelOuter(bvNone);
    p.SetColor(static_cast<TColor>(0x201B17));
  });
  btnBackHome = b.Add<TSkImageButton>("btnBackHome", pnlBottom, [&](TSkImageButton& c) {
    c.SetBounds(23, 17, 95, 33);
    LoadFaces(c, "btnBackHome");
    c.ImageOption()->SetMargins(8, 8, -1000, -1000);
    c.SetCaption("Back");
    SetTextFont(c, 14, kWhiteText);
    c.OnClick = [this](TObject* s) { btnBackHomeClick(s); };
  });
  lblSelectedCount = b.Add<TSkHtmLabel>("lblSelectedCount", pnlBottom, [&](TSkHtmLabel& l) {
    l.SetBounds(349, 24, 200, 18);
    l.SetTransparent(true);
    l.SetAlignment(taCenter);
    SetTextFont(l, 13, static_cast<TColor>(0xC8C8C8));
    // The link gives the number its own colour, as UpdateCounts wraps the count in an <a> tag. The
    // hover font is a copy of the link's font, so the number looks the same under the mouse.
    TSkHtmLabelLink* link = l.LinkItems()->Add();
    link->Font()->Assign(l.Font());
    link->Font()->SetColor(static_cast<TColor>(0xFFAF34));
    link->FontHover()->Assign(link->Font());
  });
  btnRecover = b.Add<TSkImageButton>("btnRecover", pnlBottom, [&](TSkImageButton& c) {
    c.SetBounds(898 - kRecoverWidth - 20, 10, kRecoverWidth, 44);
    // Keeps the 20 units to the right edge when the window widens. FitRecoverButton relies on that
    // and changes the left edge alone.
    c.SetAnchors({akTop, akRight});
    LoadFaces(c, "btnRecover");
    c.ImageOption()->SetMargins(40, 0, 8, 0);
    // Its hint is its text, drawn over the pictures; the caption shows only when drawing failed.
    c.SetHint("RECOVER");
    c.SetCaption("");
    c.SetTextOffset(50);
    SetTextFont(c, 17, clWhite);
    c.SetVisible(false);
    c.OnClick = [this](TObject* s) { btnRecoverClick(s); };
    c.OnPaintEnd = [this](TObject* s) { btnRecoverPaintEnd(s); };
  });
  pnlRestore = b.Add<TPanel>("pnlRestore", this, [&](TPanel& p) {
    // Centred on the page as built: (898 - 600) / 2 = 149 and (589 - 235) / 2 = 177. FrameResize
    // repeats the sum for other sizes.
    p.SetBounds(149, 177, 600, 235);
    p.SetBevelOuter(bvNone);
    p.SetColor(static_cast<TColor>(0x201B17));
    p.SetVisible(false);
  });
  Image13 = b.Add<TImage>("Image13", pnlRestore, [&](TImage& i) {
    i.SetBounds(2, 2, 596, 231);
    i.SetStretch(true);
    LoadSkinPicture(*i.Picture(), skin + "Image13");
  });
  // Four strips two units thick frame the 600 by 235 panel. Image13 leaves room for them on both
  // sides: 2 + 596 + 2 = 600 across and 2 + 231 + 2 = 235 down.
  for (const auto& [name, left, top, width, height] : {std::tuple{"Image7", 0, 0, 600, 2},
                                                       {"Image10", 0, 233, 600, 2},
                                                       {"Image11", 0, 0, 2, 235},
                                                       {"Image12", 598, 0, 2, 235}}) {
    b.Add<TImage>(name, pnlRestore, [&, left = left, top = top, width = width, height = height](TImage& i) {
      i.SetBounds(left, top, width, height);
      i.SetStretch(true);
      LoadSkinPicture(*i.Picture(), skin + "Image7");
    });
  }
  lblRestoreStatus = b.Add<TSkLabel>("lblRestoreStatus", pnlRestore, [&](TSkLabel& l) {
    drag_free_label(l, 15, 82, 482, 19, 15, kWhiteText);
    l.SetEllipsisPosition(epEndEllipsis);
    l.SetCaption("Recovering data to");
  });
  lblRecoverProgress = b.Add<TSkLabel>("lblRecoverProgress", pnlRestore, [&](TSkLabel& l) {
    drag_free_label(l, 504, 83, 72, 19, 15, kWhiteText);
    l.SetAlignment(taRightJustify);
  });
  PBRestore = b.Add<TSkProgressBar>("PBRestore", pnlRestore, [&](TSkProgressBar& p) {
    p.SetBounds(15, 111, 562, 9);
    p.SetMax(kBarMax);
    LoadSkinPicture(*p.ImgBackground(), skin + "PBRestore.ImgBackground");
    LoadSkinPicture(*p.ImgBar(), skin + "PBRestore.ImgBar");
    p.ImgBackgroundOption()->SetMargins(4, 3, -1000, -1000);
    p.ImgBarOption()->SetMargins(4, 3, -1000, -1000);
  });
  SkLabel7 = b.Add<TSkLabel>("SkLabel7", pnlRestore, [&](TSkLabel& l) {
    drag_free_label(l, 15, 126, 500, 19, 13, static_cast<TColor>(0x898989));
    l.SetCaption("Please keep your iOS device connected.");
  });
  btnClose = b.Add<TSkImageButton>("btnClose", pnlRestore, [&](TSkImageButton& c) {
    c.SetBounds(572, 5, 20, 20);
    LoadSkinPicture(*c.ImageNormal(), skin + "btnClose.ImageNormal");
    LoadSkinPicture(*c.ImageOver(), skin + "btnClose.ImageOver");
    LoadSkinPicture(*c.ImageDown(), skin + "btnClose.ImageDown");
    c.SetHint("Close");
    c.SetShowHint(true);
    c.OnClick = [this](TObject* s) { btnCloseClick(s); };
  });
  btnStop = b.Add<TSkImageButton>("btnStop", pnlRestore, [&](TSkImageButton& c) {
    c.SetBounds(450, 182, 142, 37);
    LoadFaces(c, "btnStop");
    c.ImageOption()->SetMargins(8, 8, -1000, -1000);
    c.SetCaption("STOP");
    SetTextFont(c, 19, clWhite);
    // The same handler as the small close button, so both ways of ending a recovery take one path.
    c.OnClick = [this](TObject* s) { btnCloseClick(s); };
  });
  b.Done();
  PageNote->SetActivePage(ptScanTop);
  // Has to follow the creation of the tabs, the result label and both panels, since it measures or
  // moves all of them.
  LayBanner();
}

void TFrameHoardexShowForm::BuildCategories() {
  // Every category's check image shows the pictures of the first one.
  for (auto& item : items_) {
    if (item->CheckImage->Items()->Count() == 0) {
      AddPictures(*item->CheckImage, "chkMenuPhoto",
                  {"unchecked", "checked", "unchecked_disabled", "checked_disabled"});
    }
  }
}

// Gives each category its page and frame, connects the frame to this page and copies the list's
// look to it. Finally the first category that has a page is opened as if its name had been
// clicked.
void TFrameHoardexShowForm::CreatePages() {
  for (auto& item : items_) {
    // An item that has its page already is passed over, so a repeated call neither replaces it nor
    // connects its events twice.
    if (item->Page != nullptr) continue;
    const TCategoryPageRef ref = CreateCategoryPage(this, item->Category);
    item->Page = ref.Page;
    item->Frame = ref.Frame;
    // The handlers find the category by the sender, which has to be the Page pointer. FindItem
    // knows no frame pointers and would return null, and the report would be dropped.
    item->Frame->SetEvents([this](TObject* s) { LoadStart(s); }, [this](TObject* s, bool c) { LoadEnd(s, c); },
                           [this](TObject* s) { CheckChanged(s); },
                           [this](TObject* s, const std::string& t) { LoadProgress(s, t); });
    item->Page->SetParent(pnlMiddle);
    item->Page->SetBounds(0, 0, pnlMiddle->Width(), pnlMiddle->Height());
    item->Page->SetAnchors({akLeft, akTop, akRight, akBottom});
    item->Page->SetColor(kPageColor);
    CopyListViewSkin(item->Frame->GetListView());
  }
  for (auto& item : items_) {
    if (item->Page != nullptr) {
      lblMenuPhotoClick(item->MenuLabel);
      break;
    }
  }
}

// Takes the look from the hidden lv, which Build must have set up before. Font colours and heights
// are copied but not the font names, so a page's list keeps its own. A frame without a list passes
// null and is left as it is.
void TFrameHoardexShowForm::CopyListViewSkin(TSkListView* target) {
  if (target == nullptr) return;
  target->SetColor(lv->Color());
  target->SetItemHeight(lv->ItemHeight());
  for (int i = 0; i < kListViewItemPictureCount; ++i)
    target->AllSkinItem()->SetPicture(i, lv->AllSkinItem()->GetPicture(i));
  for (int i = 0; i < kListViewGroupPictureCount; ++i)
    target->AllSkinGroup()->SetPicture(i, lv->AllSkinGroup()->GetPicture(i));
  for (int i = 0; i < kListViewHeaderPictureCount; ++i)
    target->AllSkinHeader()->SetPicture(i, lv->AllSkinHeader()->GetPicture(i));
  target->GroupFont()->SetColor(lv->GroupFont()->Color());
  target->GroupFont()->SetHeight(lv->GroupFont()->Height());
  target->SetGroupClickExpand(lv->GroupClickExpand());
  target->SetGroupCheckboxLeftOffset(lv->GroupCheckboxLeftOffset());
  target->HeaderFont()->SetColor(lv->HeaderFont()->Color());
  target->HeaderFont()->SetHeight(lv->HeaderFont()->Height());
  target->SetHeaderDividingColor(lv->HeaderDividingColor());
  target->SetItemGridColor(lv->ItemGridColor());
  target->SetItemCheckBoxLeftOffset(lv->ItemCheckBoxLeftOffset());
  // Not copied from lv but switched on for each category's list.
  target->SetOpenOwnerDraw(true);
  target->Font()->SetColor(lv->Font()->Color());
  target->Font()->SetHeight(lv->Font()->Height());
}

TSaveFrameItem* TFrameHoardexShowForm::FindCategory(int category) {
  for (auto& item : items_) {
    if (item->Category == category) return item.get();
  }
  return nullptr;
}

namespace {
// Finds the category an event belongs to, whichever of its five objects sent it: the page, the
// name, the check box, the icon or the badge. Pointers are compared and the sender is not
// followed, so an unknown one gives null. The item stays owned by the vector.
TSaveFrameItem* FindItem(std::vector<std::unique_ptr<TSaveFrameItem>>& items, TObject* sender) {
  for (auto& item : items) {
    if (sender == static_cast<TObject*>(item->Page) || sender == item->MenuLabel || sender == item->CheckImage ||
        sender == item->IconImage || sender == item->CountButton)
      return item.get();
  }
  return nullptr;
}
}  // namespace

// Can become true although some categories have no frame, because ShowScanning marks those as
// loaded from the start.
bool TFrameHoardexShowForm::AllLoaded() const {
  return std::all_of(items_.begin(), items_.end(), [](const auto& item) { return item->Loaded; });
}

// Sums the ticked entries over all categories; one without a frame adds nothing. A total above 0
// enables the recover button, and it decides whether a stopped scan still has something to show.
int TFrameHoardexShowForm::TotalChecked() {
  int total = 0;
  for (auto& item : items_)
    if (item->Frame != nullptr) total += item->Frame->GetCheckedCount();
  return total;
}

int TFrameHoardexShowForm::TotalDeleted() {
  int total = 0;
  for (auto& item : items_)
    if (item->Frame != nullptr) total += item->Frame->GetDeletedCount();
  return total;
}

// The active top page is itself the state, with no flag beside it that could disagree. LoadEndEx
// uses it to ignore reports that arrive after the results have opened.
bool TFrameHoardexShowForm::ShowsResults() const {
  return PageNote->ActivePage() == ptResultShowTop;
}

// A thread object remains after its work is done, until JoinThreads drops it, so the pointer alone
// would not tell whether a recovery still runs.
bool TFrameHoardexShowForm::Recovering() const {
  return recovery_thread_ && !recovery_thread_->Finished();
}

// Falls back on the built-in text for a key that is not in messages_, which is the case for all
// keys until ApplyLanguage has run.
std::string TFrameHoardexShowForm::Msg(const char* key) const {
  const auto it = messages_.find(key);
  return it != messages_.end() ? it->second : MessageDefault(kResultsSection, key);
}

// Puts the page back to the state before a scan: scanning banner, bar at 5 %, frames emptied and
// categories greyed. The first category with a frame becomes the current one in either case;
// show_first decides whether its page also comes to the front.
void TFrameHoardexShowForm::ShowScanning(bool show_first) {
  PageNote->SetActivePage(ptScanTop);
  LayBanner();
  btnRecover->SetVisible(false);
  lblSelectedCount->SetVisible(false);
  btnBackHome->SetVisible(false);
  lblScanStatus->SetCaption("...");
  lblScanTitle->SetCaption(ReplaceFirst(Msg("M_Scaning"), "%s", device_info_.DeviceName));
  // Starts five units behind the title and ends ten before the percentage. A title 120 wide puts
  // it at 80 + 120 + 5 = 205, which leaves 700 - 10 - 205 = 485. A long device name could make
  // that negative, hence the lower limit of 0.
  lblScanStatus->SetLeft(lblScanTitle->Left() + lblScanTitle->Width() + 5);
  lblScanStatus->SetWidth(std::max(0, lblScanPct->Left() - 10 - lblScanStatus->Left()));
  // 5 % of 1000 is 50 units, in step with the caption below and the taskbar value set by Scan.
  // SetBarPosition moves a bar forward and not back, so a new scan needs this reset.
  PB->SetPosition(static_cast<int>(std::floor(PB->Max() * 0.05)));
  lblScanPct->SetCaption("5%");
  bool first = true;
  for (auto& item : items_) {
    item->MenuLabel->SetCaption(item->Title);
    item->CheckImage->SetImageIndex(0);
    item->Current = false;
    if (item->Frame != nullptr) {
      item->Frame->Reset();
      item->Loaded = false;
      if (first) {
        first = false;
        item->Current = true;
        if (show_first) {
          item->Page->Show();
          item->Page->BringToFront();
        }
      }
    } else {
      // Without a frame no end report will come. Left at false, this one category would keep
      // AllLoaded from ever becoming true.
      item->Loaded = true;
    }
  }
  // Greys all categories. Each becomes usable again once ShowProgress sees its first entries, or
  // at its end in LoadEndEx.
  for (auto& item : items_) SetMenuState(*item, false, false);
  listview_left_selected->SetVisible(false);
}

// Starts a scan of the backup folder at path and returns while it runs. The device's details are
// read first, because the title that ShowScanning sets contains the device's name.
void TFrameHoardexShowForm::Scan(const std::string& path, bool from_device) {
  ScanFromDevice = from_device;
  device_info_ = TDeviceDetailInfo{};
  ReadBackupDeviceInfo(path, device_info_, nullptr);
  WriteLog("ScanPath " + path);
  // An earlier scan ends before this one begins: its pages stop at their next record.
  ScanAbortFlag = 1;
  JoinThreads();
  ShowScanning(true);
  // Cleared after the old threads have been joined and the frames reset. Any earlier, a worker
  // still running would see 0 and carry on with its old scan.
  ScanAbortFlag = 0;
  scan_path_ = IncludeTrailingPathDelimiter(path);
  recovery_mode_ = rmNone;
  // Lies before any current time, so the first progress report passes the 100 ms limit in
  // ShowProgress at once.
  next_progress_ = {};
  if (FormTovalinMain != nullptr) FormTovalinMain->SetTaskbarProgress(5);
  busy_->Start(true);
  const int number = ++scan_number_;
  scan_thread_ = std::make_unique<TJoinableThread>([this, number] { ScanJob(number); });
}

// Runs on the scan thread: reads the manifest, lets the user make room, then starts the frames one
// after another. A category is not done when StartScan returns; its end arrives through LoadEnd.
// Whatever touches a control is sent to the main thread.
void TFrameHoardexShowForm::ScanJob(int) {
  try {
    auto manifest = std::make_shared<TManifestFile>();
    const std::string db = scan_path_ + "Manifest.db";
    const std::string mbdb = scan_path_ + "Manifest.mbdb";
    // The flag names the kind the device writes; a backup that holds only the other kind is
    // read as what it is.
    const bool use_db = IsIOS10OrLater ? (FileExists(db) || !FileExists(mbdb)) : (!FileExists(mbdb) && FileExists(db));
    // The flag decides when both files or neither exist; a single file decides for itself. With
    // the flag set and just Manifest.mbdb present, the mbdb is read. With neither present the load
    // fails on the kind the flag names, and the handler below reports it.
    if (use_db) {
      manifest->LoadFromManifestDb(db);
    } else {
      manifest->LoadFromMbdb(mbdb);
    }
    if (ScanAbortFlag != 0) {
      WriteLog("Request scan stopped.");
      return;
    }
    // Replaced on the main thread, and waited for, so the page holds the new manifest before any
    // frame starts. The shared pointer keeps it alive for the frames too.
    RunOnMainThreadAndWait([this, manifest] { manifest_ = manifest; });
    // A temporary folder too small for the working copies is said before anything fails.
    const std::uint64_t needed = ScanCopyBytes(*manifest);
    // The wait matters: a folder the user picks has to be in force before the first StartScan
    // makes its copies.
    RunOnMainThreadAndWait([this, needed] { OfferRoomForCopies(needed); });
    // Tested again because the question may have stayed open for a long time, and the scan may
    // have been stopped or the page closed meanwhile.
    if (ScanAbortFlag != 0) {
      WriteLog("Request scan stopped.");
      return;
    }
    // One budget for what the scan of every category may cost in temporary disk and memory.
    const std::shared_ptr<TScanBudget> budget = TScanBudget::ForBackup(scan_path_);
    WriteLog("Request scan ...");
    for (auto& item : items_) {
      if (item->Frame == nullptr) continue;
      if (ScanAbortFlag != 0) {
        WriteLog("Request scan stopped.");
        return;
      }
      WriteLog("Scan " + std::to_string(item->Category) + " ...");
      TSaveFrameItem* shown = item.get();
      // Clears the badge left from the last scan and waits for it, so that this can't wipe out a
      // count set after the category has started.
      RunOnMainThreadAndWait([this, shown] {
        shown->CountButton->SetVisible(false);
        shown->CountButton->SetCaption("0");
        FitCountBadge(*shown);
      });
      item->Frame->SetLanguage("");
      // All frames get the same manifest and the same budget, so what one category uses up is no
      // longer there for the next.
      item->Frame->StartScan(scan_path_, manifest, budget);
      WriteLog("Scan " + std::to_string(item->Category) + " posted.");
    }
    WriteLog("Request scan ok.");
  } catch (...) {
    const std::string message = CurrentExceptionMessage();
    WriteLog("Scan failed: " + message);
    // Queued without waiting, so the worker can end while the failure is shown. The shared alive
    // flag covers a page that goes before the call runs.
    QueueOnMainThread(
        [this, alive = alive_, message] {
          if (alive->Alive) StopScanAfterFailure(message);
        },
        this);
  }
}

// Runs on the main thread while the scan thread waits. Returns when there is room enough, when the
// user goes on with the folder as it is, when the scan is stopped, or after eight rounds; in each
// case the caller decides by ScanAbortFlag whether to go on.
void TFrameHoardexShowForm::OfferRoomForCopies(std::uint64_t needed) {
  // Asked again after each folder chosen that is still too small; a few times at most.
  for (int asked = 0; asked < 8; ++asked) {
    if (quitting_ || ScanAbortFlag != 0 || ComponentState().Contains(csDestroying)) return;
    std::string folder;
    std::optional<std::uint64_t> free;
    try {
      folder = PrivateTempDir();
      free = PrivateTempFreeBytes();
    } catch (const Exception& e) {
      WriteLog("The temporary folder cannot be checked: " + e.Message());
      return;
    }
    // An unknown amount of free space counts as enough, since the question could not name a figure
    // for it.
    if (!free || *free >= needed) return;
    WriteLog("The temporary folder " + folder + " has " + SizeText(*free) + " free; the scan's working copies need " +
             SizeText(needed));
    // Named by the folder it was made in: the one the user knows.
    const std::string shown = ExcludeTrailingPathDelimiter(ExtractFilePath(ExcludeTrailingPathDelimiter(folder)));
    // Each call fills the first "%s" still left. A translation must therefore name the folder, the
    // free size and the needed size in this order.
    const std::string text = ReplaceFirst(
        ReplaceFirst(ReplaceFirst(Msg("M_TempLow"), "%s", shown), "%s", SizeText(*free)), "%s", SizeText(needed));
    // 1 is the answer for choosing another folder. Cancelling or closing the box means going on
    // with the present one.
    if (ShowMsgBox(text, "", MsgBoxShowCancel, Msg("M_TempChoose"), Msg("M_TempGoOn"), true) != 1) {
      WriteLog("The scan goes on with the temporary folder as it is");
      return;
    }
    // The chooser opens with the folder chosen before, else in the home folder.
    std::string chosen = temp_choice_;
    std::string home;
    GetSpecialFolderPath(kUserProfileFolder, home);
    const bool picked =
        OnPickTempFolder ? OnPickTempFolder(chosen) : PickFolder(nullptr, Msg("M_TempPick"), home, chosen);
    // Leaving the chooser without a folder settles nothing, so the question is asked again. It
    // does use up one of the eight rounds.
    if (!picked || chosen.empty()) continue;
    // Never into a backup: the one being read, the folder that holds it, or any other.
    if (const std::optional<std::string> backup = BackupHoldingFolder(chosen, scan_path_, MobileSyncBackupDir())) {
      WriteLog("The temporary folder cannot go to " + chosen + ": it lies in the backup folder " + *backup);
      ShowMsgBox(ReplaceFirst(ReplaceFirst(Msg("M_TempInBackup"), "%s", chosen), "%s", *backup), "", 0, "", "", true);
      continue;
    }
    // Remembered before the move is tried, so after a failed move the chooser opens at this folder
    // again.
    temp_choice_ = chosen;
    try {
      // There is no return after a successful move: the next round measures the new folder and
      // leaves if it is large enough, or asks again if it is not.
      WriteLog("Temporary files go to " + MovePrivateTempDir(chosen, GetTempFolderRecord()) + " from now on");
    } catch (const Exception& e) {
      WriteLog("The temporary folder cannot move to " + chosen + ": " + e.Message());
      ShowMsgBox(ReplaceFirst(Msg("M_TempNoFolder"), "%s", chosen), "", 0, "", "", true);
    }
  }
}

// quitting_ also keeps the scan's questions and messages from opening, since nobody could answer
// them while the window closes.
void TFrameHoardexShowForm::PrepareQuit() {
  quitting_ = true;
  // 2: the results are closed.
  ScanAbortFlag = 2;
}

void TFrameHoardexShowForm::StopScanAfterFailure(const std::string&) {
  // Nothing of the backup can be shown: the scan ends as a stop with nothing found, which
  // leads back to the start page. The log has what went wrong; the user is told in words of
  // the backup, not of files and libraries.
  ScanAbortFlag = 1;
  // Relies on the flag set above. With nothing ticked LoadEndEx then returns to the start page,
  // whereas with a flag of 0 it would open an empty result view.
  ForceLoadEnd();
  // While the window closes nobody could answer the message.
  if (quitting_ || ComponentState().Contains(csDestroying)) return;
  ShowMsgBox(Msg("M_BackupUnread"), "", MsgBoxFailedIcon, "", "", true);
}

// Called directly by a frame, not through the pool, and it changes controls at once. A call from
// another thread is therefore refused with an exception.
void TFrameHoardexShowForm::LoadStart(TObject* sender) {
  TSaveFrameItem* item = FindItem(items_, sender);
  if (!IsMainThread()) throw Exception("not in main thread " + (item ? item->Page->ClassName() : std::string()));
  if (item == nullptr) return;
  WriteLog("LoadStart " + std::to_string(item->Category));
  item->CheckImage->SetImageIndex(0);
  // The greyed box is also a mark: ShowProgress takes it to mean that the category has not shown
  // any entries yet.
  SetImageNoteEnabled(item->CheckImage, false);
  item->MenuLabel->SetCaption(item->Title);
}

void TFrameHoardexShowForm::LoadProgress(TObject* sender, const std::string& status) {
  if (ScanAbortFlag == 0) PostProgressData(pkProgress, false, status, sender);
}

// After a stop the reports of the frames are dropped here, and ForceLoadEnd ends the categories in
// their place. LoadProgress keeps the same rule.
void TFrameHoardexShowForm::LoadEnd(TObject* sender, bool completed) {
  if (ScanAbortFlag == 0) PostProgressData(pkLoadEnd, completed, "", sender);
}

// One ticked entry is enough for the category's box to show a tick; it is cleared when the last
// one goes.
void TFrameHoardexShowForm::CheckChanged(TObject* sender) {
  TSaveFrameItem* item = FindItem(items_, sender);
  if (item == nullptr || item->Frame == nullptr) return;
  SetImageNoteChecked(item->CheckImage, item->Frame->GetCheckedCount() > 0);
  UpdateCounts(*item, true);
}

// Hands a report to the pool, which takes over the record. The sender travels as a bare pointer,
// which the handlers compare with the known pages and do not follow. Without a pool, as during
// destruction, the report is dropped.
void TFrameHoardexShowForm::PostProgressData(int kind, bool value, const std::string& text, TObject* sender) {
  if (!progress_pool_) return;
  auto data = std::make_unique<TProgressData>();
  data->Kind = kind;
  data->Value = value;
  data->Text = text;
  data->Sender = sender;
  progress_pool_->AddWork(std::move(data));
}

void TFrameHoardexShowForm::HandleProgressData(int kind, bool value, const std::string& text, TObject* sender) {
  // Named for the watch of the window's slices (benchmarks, tests).
  const TMainSliceUnit unit(kind == pkProgress ? "ShowProgress" : kind == pkLoadEnd ? "LoadEndEx" : "ShowRecoveryResult");
  switch (kind) {
    case pkProgress: ShowProgress(sender, text); break;
    case pkLoadEnd: LoadEndEx(sender, value); break;
    case pkRecoveryResult: ShowRecoveryResult(); break;
    default: break;
  }
}

// Serves two bars. During a recovery it moves the recovery panel's bar and returns; otherwise it
// moves the scan's bar, at most once in 100 ms. Both sums are worked out afresh from the frames'
// own progress, so a dropped report loses nothing.
void TFrameHoardexShowForm::ShowProgress(TObject* sender, const std::string& status) {
  if (ScanAbortFlag != 0) return;
  const int mode = recovery_mode_;
  if (mode == rmDevice || mode == rmComputer) {
    // The recovery's bar: each category taking part has an equal share.
    const int count = std::max(1, recover_count_.load());
    // With three categories 1000 / 3 gives 333 units each; one that is half done adds 333 * 50 /
    // 100 = 166. The count is at least 1, which rules out a division by zero.
    const int share = PBRestore->Max() / count;
    int sum = 0;
    TSaveFrameItem* current = nullptr;
    // Stops at the sender. Recovery goes in table order, so the categories behind it have not
    // begun and the ones before it add what they have reached.
    for (auto& item : items_) {
      if (item->ToRecover) sum += std::min(share, share * item->Frame->GetProgress() / 100);
      current = item.get();
      if (sender == static_cast<TObject*>(item->Page)) break;
    }
    if (!status.empty()) {
      lblRestoreStatus->SetCaption(Msg("M_Recover") + " " + status);
    } else if (current != nullptr && current->Frame != nullptr) {
      lblRestoreStatus->SetCaption(Msg("M_Recover") + " " + current->Title + " (" +
                                   std::to_string(current->Frame->GetProcessedCount()) + "/" +
                                   std::to_string(current->CheckedToRecover) + ") ...");
    }
    SetBarPosition(sum, PBRestore);
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now <= next_progress_) return;
  next_progress_ = now + std::chrono::milliseconds(100);
  TSaveFrameItem* item = FindItem(items_, sender);
  // Opens a category for use as soon as its first entries are there, without waiting for its end.
  // The test for a greyed box makes this happen once, so a tick the user removes later is not put
  // back.
  if (item != nullptr && item->Frame != nullptr && !item->CheckImage->Enabled() && item->Frame->GetItemCount() > 0) {
    SetMenuState(*item, true, false);
    SetImageNoteChecked(item->CheckImage, true);
    item->MenuLabel->SetCaption(item->Title);
  }
  const int max = PB->Max();
  // A category with a share of its own takes that part of the bar; the others share the rest.
  int shared_percent = 100;
  int sharing = 0;
  for (auto& each : items_) {
    const int share = ShareOf(each->Category);
    shared_percent -= share;
    if (share == 0) ++sharing;
  }
  // If two categories had 30 and 20 percent of their own and ten shared the rest, lround(1000 *
  // 0.5) / 10 would give each of the ten 50 units, against 300 and 200 for the two.
  const int others = static_cast<int>(std::lround(max * (shared_percent / 100.0))) / std::max(1, sharing);
  int sum = 0;
  for (auto& each : items_) {
    const int share = ShareOf(each->Category);
    const int weight = share != 0 ? static_cast<int>(std::lround(max * (share / 100.0))) : others;
    // A category without a frame counts with its full weight, or the bar would stop short by its
    // share.
    sum += each->Frame != nullptr ? std::min(weight, weight * each->Frame->GetProgress() / 100) : weight;
  }
  // A device path as the device writes it, with "/" between its folders.
  if (!status.empty()) lblScanStatus->SetCaption(status);
  // Holds the bar at 990 of 1000 units at most. The last percent is left to LoadEndEx, which knows
  // that all categories have ended.
  SetBarPosition(std::min(static_cast<int>(std::lround(max * 0.99)), sum), PB);
}

// Moves a bar forward one unit at a time and tells the caption, the taskbar and OnPercentShown
// after each step. A target at or below the present position changes nothing, so a bar can't run
// backwards.
void TFrameHoardexShowForm::SetBarPosition(int target, TSkProgressBar* bar, bool to_the_end) {
  const TMainSliceUnit unit("SetBarPosition");
  while (target > bar->Position()) {
    // A stop can arrive between two steps and then ends the movement where it is. LoadEndEx passes
    // to_the_end to fill the bar after a stop too.
    if (!to_the_end && ScanAbortFlag != 0) return;
    bar->SetPosition(bar->Position() + 1);
    // Whole percent, rounded down: 995 of 1000 units still show 99 %.
    const int percent = std::min(100, 100 * bar->Position() / bar->Max());
    const std::string text = std::to_string(percent) + "%";
    (PageNote->ActivePage() == ptScanTop && bar == PB ? lblScanPct : lblRecoverProgress)->SetCaption(text);
    if (FormTovalinMain != nullptr) FormTovalinMain->SetTaskbarProgress(percent);
    if (OnPercentShown) OnPercentShown(percent);
  }
  // The bar and its caption repaint when the window's thread next looks at its queue: no pump
  // here, where a queued report runs, would run whole page paints inside this one call.
}

// Takes in the end of one category, from the pool's report or straight from ForceLoadEnd, and
// finishes the scan with the last one. Once the results are shown a late report returns at once,
// so the finish is not run again over them.
void TFrameHoardexShowForm::LoadEndEx(TObject* sender, bool completed) {
  if (!IsMainThread()) throw Exception("not in main thread");
  if (ShowsResults()) return;
  TSaveFrameItem* item = FindItem(items_, sender);
  if (item == nullptr) return;
  // An end that is not completed leaves the category open, and with it the whole scan.
  // ForceLoadEnd passes true so that loads it has cut off count as ended.
  item->Loaded = completed;
  const int n = item->Frame != nullptr ? item->Frame->GetItemCount() : 0;
  WriteLog("LoadEndEx " + std::to_string(item->Category) + " Complete:" + (completed ? "True" : "False") + " " +
           std::to_string(n));
  SetImageNoteChecked(item->CheckImage, n > 0);
  if (n > 0) CountEvent(ueLoaded + item->Category);
  SetMenuState(*item, n > 0, item->Current);
  // Entries alone do not keep the tick set above; at least one of them has to be ticked. It comes
  // after SetMenuState, which decides whether the box is greyed.
  if (item->Frame == nullptr || item->Frame->GetCheckedCount() <= 0) SetImageNoteChecked(item->CheckImage, false);
  // Until the last category has ended the recover button is left as it is, though the counts are
  // already brought up to date.
  UpdateCounts(*item, AllLoaded());
  if (!AllLoaded()) return;
  busy_->Stop();
  // The end is shown even after a stop; the stop stays in force meanwhile, and one that comes
  // while the bar fills (the user's, a device that goes) is kept.
  SetBarPosition(PB->Max(), PB, true);
  WriteLog("Scan all over.");
  if (FormTovalinMain != nullptr) FormTovalinMain->ClearTaskbarProgress();
  // A stop does not throw away what was found: with at least one ticked entry the results open as
  // after a full scan. The way back to the start page is left for a stop with nothing ticked.
  if (ScanAbortFlag == 0 || TotalChecked() > 0) {
    ShowResultView();
  } else {
    WriteLog("Scan ended: stopped with nothing to show, back to the start page");
    if (FormTovalinMain != nullptr) FormTovalinMain->BackHome();
    ShowScanning(false);
  }
  if (FormTovalinMain != nullptr) FormTovalinMain->EnableTitleButtons(true);
}

// Opens the results. Messages are shown first if any are ticked, else the first category in table
// order that has ticked entries. It then collects how each category ended, since the banner, the
// badge and the later message are all made from these lists.
void TFrameHoardexShowForm::ShowResultView() {
  const TMainSliceUnit unit("ShowResultView");
  TSaveFrameItem* shown = FindCategory(dcMessage);
  if (shown == nullptr || shown->Frame == nullptr || shown->Frame->GetCheckedCount() <= 0) {
    shown = nullptr;
    for (auto& item : items_) {
      if (item->Frame != nullptr && item->Frame->GetCheckedCount() > 0) {
        shown = item.get();
        break;
      }
    }
  }
  if (shown != nullptr) lblMenuPhotoClick(shown->MenuLabel);
  btnRecover->SetVisible(true);
  lblSelectedCount->SetVisible(true);
  // Kept in a member of its own because ScanAbortFlag goes on changing, for instance when the user
  // goes back, while the banner must still tell how this scan ended.
  scan_stopped_ = ScanAbortFlag != 0;
  unread_categories_.clear();
  damaged_categories_.clear();
  over_budget_categories_.clear();
  partial_categories_.clear();
  unread_reasons_.clear();
  missing_files_.clear();
  // After a stop, loads are incomplete because they were cut off, so no outcomes are collected.
  // The lists stay empty and no message about unread categories follows.
  if (!scan_stopped_) {
    for (auto& item : items_) {
      if (item->Frame == nullptr) continue;
      const TLoadOutcome outcome = item->Frame->GetLoadOutcome();
      if (outcome == TLoadOutcome::Failed) unread_categories_.push_back(item->Category);
      if (outcome == TLoadOutcome::Damaged) {
        damaged_categories_.push_back(item->Category);
        unread_reasons_[item->Category] = kDamagedReason;
      }
      if (outcome == TLoadOutcome::OverBudget) over_budget_categories_.push_back(item->Category);
      if (outcome == TLoadOutcome::Partial) partial_categories_.push_back(item->Category);
      // Independent of the outcome: a category that was otherwise read well is still named when
      // files are missing.
      if (const int missing = item->Frame->GetMissingFileCount(); missing > 0) {
        missing_files_.emplace_back(item->Category, missing);
        WriteLog("Category " + std::to_string(item->Category) + ": " + std::to_string(missing) +
                 " files listed by the manifest are missing from the backup");
      }
      if (outcome == TLoadOutcome::Failed || outcome == TLoadOutcome::Partial) {
        const std::string reason = item->Frame->GetUnreadReason();
        if (!reason.empty()) unread_reasons_[item->Category] = reason;
        WriteLog("Category " + std::to_string(item->Category) +
                 (outcome == TLoadOutcome::Failed ? " unread" : " read in part") +
                 (reason.empty() ? std::string() : ": " + reason));
      }
    }
  }
  // Must come before ShowScanResult, which ends in LayBanner: the band grows for a long text just
  // while the result tab is the active one.
  PageNote->SetActivePage(ptResultShowTop);
  ShowScanResult(ScanResultText());
  ShowScanEnd();
  btnBackHome->SetVisible(true);
  btnRecover->SetEnabled(TotalChecked() > 0);
  WriteLog(std::string("Scan ended: ") + (scan_stopped_ ? "stopped" : "finished") + ", " +
           std::to_string(unread_categories_.size()) + " categories unread, " +
           std::to_string(damaged_categories_.size()) + " damaged, " + std::to_string(over_budget_categories_.size()) +
           " past the scan's budget, " + std::to_string(partial_categories_.size()) + " read in part");
  if (!unread_categories_.empty() || !damaged_categories_.empty() || !over_budget_categories_.empty() ||
      !partial_categories_.empty() || !missing_files_.empty()) {
    // Told once the view is laid out, outside the progress queue's call.
    QueueOnMainThread(
        [this, alive = alive_] {
          if (alive->Alive) TellUnreadCategories();
        },
        this);
  }
}

// The gravest finding decides, tested from the top: one unread category outranks any number read
// in part. The banner's words, its badge and the message's icon all ask here, so they can't
// contradict each other.
TFrameHoardexShowForm::TScanEnd TFrameHoardexShowForm::ScanEnd() const {
  if (scan_stopped_) return TScanEnd::Stopped;
  if (!unread_categories_.empty() || !over_budget_categories_.empty()) return TScanEnd::Failed;
  if (!partial_categories_.empty() || !missing_files_.empty() || !damaged_categories_.empty())
    return TScanEnd::ReadInPart;
  return TScanEnd::Completed;
}

std::string TFrameHoardexShowForm::ScanEndText() const {
  switch (ScanEnd()) {
    case TScanEnd::Stopped: return Msg("M_ScanStopped");
    case TScanEnd::Failed: return Msg("M_ScanPart");
    case TScanEnd::ReadInPart:
      // Damage alone has words of its own. As soon as a category was read in part or files are
      // missing, the general text for a partial scan is used.
      return Msg(partial_categories_.empty() && missing_files_.empty() ? "M_ScanDamaged" : "M_ScanPart");
    case TScanEnd::Completed: break;
  }
  return Msg("M_ScanCom");
}

int TFrameHoardexShowForm::ScanEndIcon() const {
  switch (ScanEnd()) {
    case TScanEnd::Stopped: return MsgBoxStoppedIcon;
    case TScanEnd::Failed: return MsgBoxFailedIcon;
    case TScanEnd::ReadInPart: return MsgBoxWarningIcon;
    case TScanEnd::Completed: break;
  }
  return MsgBoxSuccessIcon;
}

void TFrameHoardexShowForm::ShowScanResult(const std::string& text) {
  // Under the heading, in the rest of the band: one line at the banner's size when the text fits
  // on it; else wrapped onto a further line, drawn smaller where two lines need it. A text that
  // no size shows whole there grows the band by further lines, into the room the category column
  // has to spare (smaller again where that room needs it).
  lblScanResult->SetCaption(text);
  const int room_top = lblScanComplete->Top() + lblScanComplete->Height();
  // As built the heading ends at 8 + 20 = 28, so 59 - 1 - 28 = 30 units are left for the text.
  const int room = kBannerHeight - 1 - room_top;
  // A single line sits at its usual place, 31. A higher text is moved up so that it ends just
  // inside the band: at a height of 28 its top is 28 + 30 - 28 = 30 and its bottom 58, below the
  // limit of 59 at which LayBanner grows the band.
  if (FitHtmlLabel(*lblScanResult, kScanResultPixels, room)) {
    lblScanResult->SetTop(lblScanResult->Height() <= kScanResultHeight
                              ? kScanResultTop
                              : std::max(room_top, room_top + room - lblScanResult->Height()));
  } else {
    // The margin is taken off here because LayBanner adds it again below the text. Together the
    // two keep the band's growth within the room the column can spare.
    FitHtmlLabel(*lblScanResult, kScanResultPixels, room + ColumnRoomToSpare() - kGrownBannerMargin);
    lblScanResult->SetTop(room_top);
  }
  LayBanner();
}

int TFrameHoardexShowForm::ColumnRoomToSpare() const {
  // The category column below the band shows every category, with the room above its first
  // heading below its last row too.
  int rows_bottom = 0;
  for (const auto& item : items_) rows_bottom = std::max(rows_bottom, item->MenuLabel->Top() + item->MenuLabel->Height());
  // Measured from the band as built and not as it stands now, so asking again with a grown band
  // gives the same answer. At the built size the column is 525 - 61 = 464 high; rows ending at 400
  // would leave 464 - 400 - 16 = 48.
  const int column = pnlBottom->Top() - (kBannerHeight + kBannerSeam);
  return std::max(0, column - rows_bottom - SkLabel1->Top());
}

void TFrameHoardexShowForm::LayBanner() {
  // The result view's band as made while its text ends in it, else down to the text with room;
  // the scanning view's as made.
  const int text_bottom = lblScanResult->Top() + lblScanResult->Height();
  // A text from 28 to 78 gives a band of 78 + 6 = 84, and the panels then start at 86.
  const int height = PageNote->ActivePage() == ptResultShowTop && text_bottom >= kBannerHeight
                         ? text_bottom + kGrownBannerMargin
                         : kBannerHeight;
  if (PageNote->Height() == height) return;
  PageNote->SetHeight(height);
  // The column and the pages below start under it; their bottoms stay.
  const int top = height + kBannerSeam;
  // Top and height change together so the lower edge stays put: pages ending at 525 become 525 -
  // 86 = 439 high under a band of 84.
  for (TControl* below : {static_cast<TControl*>(pnlLeft), static_cast<TControl*>(pnlMiddle)}) {
    const int bottom = below->Top() + below->Height();
    below->SetBounds(below->Left(), top, below->Width(), std::max(0, bottom - top));
  }
}

void TFrameHoardexShowForm::ShowScanEnd() {
  lblScanComplete->SetCaption(device_info_.DeviceName + " " + ScanEndText());
  // The green tick stands for a scan completed only.
  std::string badge = std::string(kSkin) + "Image9";
  switch (ScanEnd()) {
    case TScanEnd::Stopped: badge += ".Stopped"; break;
    case TScanEnd::Failed: badge += ".Failed"; break;
    case TScanEnd::ReadInPart: badge += ".ReadInPart"; break;
    case TScanEnd::Completed: break;
  }
  // Loaded on each call, also for a completed scan, because the picture may still be that of an
  // earlier scan which ended differently.
  LoadSkinPicture(*Image9->Picture(), badge);
}

std::string TFrameHoardexShowForm::CategoryNames(const std::vector<int>& categories, bool with_reasons) const {
  // In table order; with reasons, the categories of one reason together, the reason after them.
  std::vector<std::pair<std::string, std::string>> groups;  // reason, titles
  // Groups appear in the order of their first category. If the first and third share reason X and
  // the second has none, the result reads "First, Third (X); Second".
  for (auto& item : items_) {
    if (std::find(categories.begin(), categories.end(), item->Category) == categories.end()) continue;
    const auto found = unread_reasons_.find(item->Category);
    const std::string reason = with_reasons && found != unread_reasons_.end() ? found->second : std::string();
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == reason; });
    if (group == groups.end()) group = groups.insert(groups.end(), {reason, {}});
    group->second += (group->second.empty() ? "" : ", ") + item->Title;
  }
  std::string text;
  for (const auto& [reason, titles] : groups)
    text += (text.empty() ? "" : "; ") + titles + (reason.empty() ? std::string() : " (" + reason + ")");
  return text;
}

std::string TFrameHoardexShowForm::ScanResultText() {
  const int deleted = TotalDeleted();
  std::string found =
      deleted <= 0 ? Msg("M_SCanResult1") : ReplaceFirst(Msg("M_SCanResult"), "%d", std::to_string(deleted));
  // A stopped scan names no categories, since being cut short says nothing about whether they
  // could be read.
  if (scan_stopped_) return found;
  // The categories not read whole come first: a cut line keeps them, and its hint shows it all.
  std::vector<int> unread = unread_categories_;
  unread.insert(unread.end(), over_budget_categories_.begin(), over_budget_categories_.end());
  std::vector<int> in_part = partial_categories_;
  in_part.insert(in_part.end(), damaged_categories_.begin(), damaged_categories_.end());
  std::string text;
  // Categories past the budget have no entry among the reasons, so they are named without one. The
  // space at the end separates the sentence from the next.
  if (!unread.empty()) text = ReplaceFirst(Msg("M_ScanNotRead"), "%s", CategoryNames(unread, true)) + " ";
  if (!in_part.empty()) text += ReplaceFirst(Msg("M_ScanReadInPart"), "%s", CategoryNames(in_part, true)) + " ";
  return text + found;
}

void TFrameHoardexShowForm::TellUnreadCategories() {
  // The call was queued, so the user may have left the results or begun to close the window before
  // it runs.
  if (quitting_ || !ShowsResults() || ComponentState().Contains(csDestroying)) return;
  std::vector<std::string> lines;
  // Categories with the same reason are named together.
  const auto by_reason = [&](const std::vector<int>& categories, const char* with_reason, const char* without) {
    std::vector<std::pair<std::string, std::vector<int>>> groups;
    for (const int category : categories) {
      const auto found = unread_reasons_.find(category);
      const std::string reason = found == unread_reasons_.end() ? std::string() : found->second;
      auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == reason; });
      if (group == groups.end()) group = groups.insert(groups.end(), {reason, {}});
      group->second.push_back(category);
    }
    for (const auto& [reason, members] : groups) {
      const std::string names = CategoryNames(members, false);
      lines.push_back(reason.empty() ? ReplaceFirst(Msg(without), "%s", names)
                                     : ReplaceFirst(ReplaceFirst(Msg(with_reason), "%s", names), "%s", reason));
    }
  };
  by_reason(unread_categories_, "M_ScanUnreadWhy", "M_ScanPartDes");
  by_reason(partial_categories_, "M_ScanPartWhy", "M_ScanPartDes");
  // Damaged categories are told in one sentence of their own and not by reason, since
  // ShowResultView gives them all the same one.
  if (!damaged_categories_.empty())
    lines.push_back(ReplaceFirst(Msg("M_ScanDamagedDes"), "%s", CategoryNames(damaged_categories_, false)));
  if (!over_budget_categories_.empty())
    lines.push_back(ReplaceFirst(Msg("M_ScanBudgetDes"), "%s", CategoryNames(over_budget_categories_, false)));
  // Files the backup names but lacks, by category ("Photos: 147 files listed by the backup are
  // missing from its folder.").
  for (const auto& [category, count] : missing_files_) {
    const std::string name = CategoryNames({category}, false);
    lines.push_back(
        count == 1 ? ReplaceFirst(Msg("M_ScanFileMissing"), "%s", name)
                   : ReplaceFirst(ReplaceFirst(Msg("M_ScanFilesMissing"), "%s", name), "%d", std::to_string(count)));
  }
  // A full temporary folder can be mended: the next scan offers another one.
  const bool temp_full = std::any_of(unread_reasons_.begin(), unread_reasons_.end(),
                                     [](const auto& entry) { return IsTempFolderFullText(entry.second); });
  if (temp_full) lines.push_back(Msg("M_ScanTempFullDes"));
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\r") + line;
  WriteLog("Not all was read; the user is told: " + text);
  ShowMsgBox(text, "", ScanEndIcon(), "", "", true);
}

void TFrameHoardexShowForm::ForceLoadEnd() {
  // First every running load is cut off, so that none fills its list while the others end
  // (ending the last one may lay out the page and let calls of the loads run).
  for (auto& item : items_) {
    if (!item->Loaded && item->Frame != nullptr) item->Frame->StopLoad();
  }
  // Called directly, because PostProgressData is no longer reached for reports once the stop flag
  // is set. The page is passed as the sender so that FindItem recognises the category.
  for (auto& item : items_) {
    if (!item->Loaded) LoadEndEx(item->Page, true);
  }
}

// Sets the look of one row in the category column. Greyed goes before current: a row that is not
// enabled loses its tick and gets no highlight, even if it is the current one.
void TFrameHoardexShowForm::SetMenuState(TSaveFrameItem& item, bool enabled, bool current) {
  SetImageNoteEnabled(item.CheckImage, enabled);
  item.IconImage->SetEnabled(enabled);
  item.MenuLabel->SetEnabled(enabled);
  if (!enabled) {
    SetImageNoteChecked(item.CheckImage, false);
    item.IconImage->SetImageIndex(0);
  } else if (current) {
    item.IconImage->SetImageIndex(2);
    item.MenuLabel->Font()->SetColor(kMenuCurrentColor);
    // Centres the bar, 26 high, on the check box, 16 high, and lifts it by 2: (16 - 26) / 2 - 2
    // puts it 7 units above the box.
    const int top = item.CheckImage->Top() + (item.CheckImage->Height() - listview_left_selected->Height()) / 2 - 2;
    listview_left_selected->SetTop(top);
    listview_left_selected->SetVisible(true);
    // The highlight spans the whole row, so in front it would cover the name and the icon.
    listview_left_selected->SendToBack();
  } else {
    item.IconImage->SetImageIndex(1);
    item.MenuLabel->Font()->SetColor(kMenuLabelColor);
  }
}

// Brings the badge of one category and the total below in line with the ticks. A count of 0 hides
// the badge. With enable_recover false the recover button is not touched, which LoadEndEx uses
// while other categories are still loading.
void TFrameHoardexShowForm::UpdateCounts(TSaveFrameItem& item, bool enable_recover) {
  const TMainSliceUnit unit("UpdateCounts");
  item.MenuLabel->SetCaption(item.Title);
  const int n = item.Frame != nullptr ? item.Frame->GetCheckedCount() : 0;
  item.CountButton->SetVisible(n != 0);
  if (n != 0) item.CountButton->SetCaption(std::to_string(n));
  FitCountBadge(item);
  const int total = TotalChecked();
  lblSelectedCount->SetCaption(ReplaceFirst(Msg("M_SelCount"), "%d", "<a>" + std::to_string(total) + "</a>"));
  if (enable_recover) btnRecover->SetEnabled(total > 0);
}

// Answers clicks on a name, icon or badge, and is also called by the page itself to open a
// category. All rows are first set back, then one is marked, so two can't be current together.
// Each row keeps its enabled state.
void TFrameHoardexShowForm::lblMenuPhotoClick(TObject* sender) {
  for (auto& item : items_) {
    SetMenuState(*item, item->MenuLabel->Enabled(), false);
    item->Current = false;
  }
  TSaveFrameItem* item = FindItem(items_, sender);
  if (item == nullptr || item->Page == nullptr) return;
  SetMenuState(*item, item->MenuLabel->Enabled(), true);
  item->Current = true;
  item->Page->Show();
  item->Page->BringToFront();
}

void TFrameHoardexShowForm::chkMenuPhotoClick(TObject* sender) {
  TSaveFrameItem* item = FindItem(items_, sender);
  if (item == nullptr || item->Frame == nullptr || !item->CheckImage->Enabled()) return;
  // The box is turned over first and then asked for its new state, so the entries follow what the
  // user sees in the box.
  ToggleImageNoteChecked(item->CheckImage);
  item->Frame->CheckAll(IsImageNoteChecked(item->CheckImage));
  UpdateCounts(*item, true);
}

// Asks whether to stop and returns true unless the answer was Cancel. It changes nothing about the
// scan itself; the caller sets the flag and ends the loads.
bool TFrameHoardexShowForm::ConfirmStop() {
  // While the user is asked no page ends its load, and no list takes more rows: a stop keeps
  // what the lists showed when it was asked.
  const auto hold = [this](bool held) {
    alive_->StopQuestionOpen = held;
    for (auto& item : items_)
      if (item->Frame != nullptr) item->Frame->HoldFill(held);
  };
  hold(true);
  // Starts as 2, the answer for Cancel, so the scan goes on unless the box says otherwise.
  int answer = 2;
  try {
    answer = ShowMsgBox(Msg("M_SureStop"), "", MsgBoxShowCancel, Msg("M_Stop"), Msg("M_Cancel"), true);
  } catch (...) {
    // Without this release an exception from the box would leave StopQuestionOpen set, and the
    // pool's thread would wait in its loop for good.
    hold(false);
    throw;
  }
  hold(false);
  return answer != 2;
}

void TFrameHoardexShowForm::CountEvent(int event) {
  // Each event takes two neighbouring numbers, an even one for CountUsage and the odd one after it
  // for CountUsageEx. Event 5 gives 610 and 611 for a scan from a device, 410 and 411 otherwise.
  const int counter = (ScanFromDevice ? 600 : 400) + 2 * event;
  CountUsage(counter);
  CountUsageEx(counter + 1);
}

void TFrameHoardexShowForm::btnScanStopClick(TObject*) {
  // Counted before the question, so this counts presses of the button and not scans actually
  // stopped.
  CountEvent(ueStop);
  if (!ConfirmStop()) return;
  // Set before ForceLoadEnd, so that late reports of the frames are dropped and LoadEndEx sees the
  // stop when it chooses between the results and the start page.
  ScanAbortFlag = 1;
  WriteLog("Scan stopped by the user");
  ForceLoadEnd();
}

void TFrameHoardexShowForm::btnBackHomeClick(TObject*) {
  CountEvent(ueBack);
  TIniFile ini(GetUserProductDir() + "Main.ini");
  // The question is asked unless the user has switched it off; a missing entry counts as switched
  // on.
  if (ini.ReadBool("Notify", "BackNotify", true)) {
    bool do_not_show = false;
    if (ShowDoNotShowBox(Msg("M_SureBack") + "\r" + Msg("M_Des"), &do_not_show, MsgBoxShowCancel, Msg("M_OK")) != 1)
      return;
    // Reached after an OK, since any other answer returns above. Ticking the box and then
    // cancelling therefore does not switch the question off.
    ini.WriteBool("Notify", "BackNotify", !do_not_show);
  }
  for (auto& item : items_) {
    item->CountButton->SetCaption("0");
    item->CountButton->SetVisible(false);
    FitCountBadge(*item);
  }
  // Makes loads still under way stop reporting before ShowScanning empties their frames.
  ScanAbortFlag = 1;
  if (FormTovalinMain != nullptr) FormTovalinMain->BackHome();
  ShowScanning(false);
}

// Centres the recovery panel and the count again, which anchors to the edges would not do. In the
// result view the text is fitted anew; it is handed over as a copy, because ShowScanResult writes
// to the same label it came from.
void TFrameHoardexShowForm::FrameResize(TObject*) {
  pnlRestore->SetLeft((Width() - pnlRestore->Width()) / 2);
  pnlRestore->SetTop((Height() - pnlRestore->Height()) / 2);
  lblScanStatus->SetWidth(std::max(0, lblScanPct->Left() - 10 - lblScanStatus->Left()));
  lblSelectedCount->SetLeft(Width() / 2 - lblSelectedCount->Width() / 2);
  // A taller view has more room to spare for the banner's text.
  if (ShowsResults()) ShowScanResult(std::string(lblScanResult->Caption()));
}

void TFrameHoardexShowForm::LabelMouseEnter(TObject* sender) {
  // An HTML label's caption is markup: its hint is the text the label shows.
  if (auto* html = dynamic_cast<TSkHtmLabel*>(sender)) {
    html->SetHint(HtmlShownText(html->Caption()));
  } else if (auto* label = dynamic_cast<TSkLabel*>(sender)) {
    // "Photos && Videos" reads "Photos & Videos".
    label->SetHint(label->ShowAccelChar() ? StripHotkey(label->Caption()) : label->Caption());
  }
}

// Changes all texts of the page. Titles and messages come first, as the counts and the banner's
// lines are put together from them. An empty name stands for the interface language here and is
// passed on to the frames unchanged.
void TFrameHoardexShowForm::ApplyLanguage(const std::string& name) {
  language_->LoadLanguage(name.empty() ? GetUILanguage() : name);
  for (auto& item : items_) {
    if (item->Frame != nullptr) item->Frame->SetLanguage(name);
    item->Title =
        language_->ReadString(kResultsSection, item->TitleKey, MessageDefault(kResultsSection, item->TitleKey));
  }
  // Emptied so that no text of the language before can remain; each key is filled again, with the
  // built-in text where the language file has none.
  messages_.clear();
  for (const TMessageText& text : MessageDefaults()) {
    if (std::string(text.section) == kResultsSection)
      messages_[text.key] = language_->ReadString(kResultsSection, text.key, text.text);
  }
  // The texts that contain numbers or names are set after this call, so they hold whatever it does
  // to the captions.
  TranslateSkinnedForm(*language_, this);
  for (auto& item : items_) {
    if (item->Frame == nullptr) continue;
    SetImageNoteChecked(item->CheckImage, item->Frame->GetCheckedCount() > 0);
    UpdateCounts(*item, true);
  }
  const int deleted = TotalDeleted();
  // The full text with unread categories belongs to the result view. Elsewhere the line names the
  // number of deleted entries if all categories are loaded and there are any, else the plain text.
  ShowScanResult(ShowsResults()                ? ScanResultText()
                 : AllLoaded() && deleted > 0 ? ReplaceFirst(Msg("M_SCanResult"), "%d", std::to_string(deleted))
                                              : Msg("M_SCanResult1"));
  ShowScanEnd();
  // Has to follow the translation, because the width is measured from the hint in the new
  // language.
  FitRecoverButton();
  btnRecover->Invalidate();
}

void TFrameHoardexShowForm::FitRecoverButton() {
  // The button grows to the left (its right edge stays where the window keeps it) until its text
  // (drawn from its hint, right of its icon) fits in this language.
  const int text = TextWidthOf(btnRecover->Font(), btnRecover->Hint());
  // Worked out afresh each time and not added to the present width, so the button becomes narrower
  // again after a change to a language with a shorter word. It does not go below kRecoverWidth.
  const int width = std::max(kRecoverWidth, kRecoverCaptionLeft + text + kRecoverCaptionRight + 2);
  const int right = btnRecover->Left() + btnRecover->Width();
  btnRecover->SetBounds(right - width, btnRecover->Top(), width, btnRecover->Height());
}

void TFrameHoardexShowForm::FitCountBadge(TSaveFrameItem& item) {
  // The pill grows to the left with its number, the digits clear of its rounded ends (as wide as
  // the pill is high); the category's name gives way to it.
  TSkImageButton* badge = item.CountButton;
  const int ends = badge->Height();
  // The caption has to be set before this is called. On a badge 16 high, digits 20 wide give 36,
  // so it starts at 211 - 36 = 175; digits up to 16 wide keep the least width of 32.
  const int width = std::max(kCountBadgeWidth, TextWidthOf(badge->Font(), badge->Caption()) + ends);
  badge->SetBounds(kCountBadgeRight - width, badge->Top(), width, badge->Height());
  // In that case the name ends at 175 - 4 = 171 and is 134 wide instead of 138. A hidden badge
  // gives the name its full room back, so visibility too must be set before.
  const int name_right = badge->Visible() ? badge->Left() - kCountBadgeGap : kMenuLabelRight;
  item.MenuLabel->SetWidth(std::min(kMenuLabelRight, name_right) - item.MenuLabel->Left());
}

void TFrameHoardexShowForm::KeyStops(std::vector<TKeyStop>& stops) {
  stops.push_back(KeyStop(btnScanStop));
  // The categories as the menu shows them, which is not the table's order: one stop for Tab, as a
  // desktop's tab list is, entered at the category shown; Up, Down, Home and End show the one
  // they reach.
  constexpr int kCategoryColumn = 1;
  // Marks where the categories begin, so that the sort below leaves the stop button in front of
  // them.
  const std::size_t categories = stops.size();
  for (auto& item : items_) {
    TKeyStop stop = KeyStop(item->MenuLabel);
    stop.press = [this, label = item->MenuLabel] { lblMenuPhotoClick(label); };
    stop.toggle = [this, check = item->CheckImage] { chkMenuPhotoClick(check); };
    // A click on the category's check box, icon or badge is a click on the category too.
    stop.parts = {item->CheckImage, item->IconImage, item->CountButton};
    stop.group = kCategoryColumn;
    // Tab enters the group at the current category; the other rows are reached with the arrow
    // keys.
    stop.group_entry = item->Current;
    stops.push_back(std::move(stop));
  }
  SortKeyStopsByPlace(stops, categories);
  // Just the page in front adds its own stops, between the categories and the buttons at the
  // bottom. The other pages lie behind it, and Tab would lead to controls the user can't see.
  for (auto& item : items_) {
    if (auto* page = dynamic_cast<TRestoreFrameTemplate*>(item->Page); page != nullptr && item->Current) {
      page->KeyStops(stops);
    }
  }
  AddKeyStops(stops, {btnRecover, btnBackHome, btnStop, btnClose});
}
