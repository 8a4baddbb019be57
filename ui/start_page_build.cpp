// The start page's components, as its form would make them.
#include "controls/image_note.h"
#include "controls/page_note.h"
#include "controls/sk_htm_label.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/sk_progress_bar.h"
#include "controls/sk_skin_hint.h"
#include "controls/skin_pictures.h"
#include "listview/sk_list_view.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/form_builder.h"
#include "platform/vcl/img_list.h"
#include "ui/form_look.h"
#include "ui/key_stops.h"
#include "ui/start_page.h"
#include "ui/start_page_layout.h"

namespace {

// The trailing slash belongs to the prefix, because Skin() only joins strings: Skin("Image10")
// gives "FrameHalfPageForm/Image10".
constexpr char kSkin[] = "FrameHalfPageForm/";
// A TColor holds blue in its high byte and red in its low one, the reverse of a web colour.
// 2696222 is 0x29241E, which means red 30, green 36, blue 41; the decimal and hexadecimal
// constants here all read this way.
constexpr TColor kFrameColour = static_cast<TColor>(2696222);
constexpr TColor kListColour = static_cast<TColor>(0x2E2923);
constexpr TColor kText = static_cast<TColor>(14474460);
constexpr TColor kDimText = static_cast<TColor>(10064264);
constexpr TColor kAccent = static_cast<TColor>(16756788);
constexpr TColor kLink = static_cast<TColor>(13930533);
constexpr TColor kTabNormal = static_cast<TColor>(12631999);
// The list view's row pictures come from the results page's list skin.
constexpr char kListSkin[] = "FrameHoardexShowForm/lv.";

std::string Skin(const std::string& name) { return std::string(kSkin) + name; }

// Gives a label a fixed box and its text style. Most page texts use a box 840 wide at left 29,
// whose middle is 29 + 420 = 449, half of the 898 design width, so the default centred alignment
// puts them in the middle of the frame.
void Text(TSkLabel& l, int left, int top, int width, int height, const std::string& caption, int px, TColor colour,
          TAlignment alignment = taCenter) {
  // Switched off before the bounds and caption are set, since an auto-sizing label would shrink to
  // its text and lose the box that the alignment works in. A caller that wants the label to hug
  // its text turns it on again afterwards, as lblImportMore does.
  l.SetAutoSize(false);
  l.SetBounds(left, top, width, height);
  l.SetTransparent(true);
  l.SetAlignment(alignment);
  l.SetCaption(caption);
  SetTextFont(l, px, colour);
}

// A label that shows a text the device gives: shown as it is ("&" is no accelerator), cut
// with an ellipsis when it is too long.
void DeviceText(TSkLabel& l) {
  l.SetShowAccelChar(false);
  l.SetEllipsisPosition(epEndEllipsis);
}

// The box is fixed and the picture is centred in it, so a picture smaller than its box stands in
// the middle instead of at the top left corner.
void Picture(TImage& i, int left, int top, int width, int height, const std::string& name) {
  i.SetBounds(left, top, width, height);
  i.SetCenter(true);
  LoadSkinPicture(*i.Picture(), Skin(name));
}

// A big page button: its hint is its text, which the main window draws over the button's
// pictures (the caption stays empty).
void BigButton(TSkImageButton& c, int left, int top, const std::string& skin, const std::string& hint,
               TFrameHalfPageForm* frame) {
  // All big buttons share this size. With left at 346 the middle is 346 + 102.5 = 448.5, the
  // centre of the 898 wide design; ApplyResizeLayout and LayoutBackupList centre the buttons again
  // from their width when the frame changes.
  c.SetBounds(left, top, 205, 50);
  for (const char* state : {"ImageNormal", "ImageOver", "ImageDown", "ImageDisabled"}) {
    TPicture picture;
    LoadSkinPicture(picture, Skin(skin + "." + state));
    // Each state name serves twice, as the skin name's suffix and as the choice of setter. It is
    // wrapped in std::string because comparing two const char pointers would compare addresses,
    // not characters.
    if (std::string(state) == "ImageNormal") c.SetImageNormal(&picture);
    if (std::string(state) == "ImageOver") c.SetImageOver(&picture);
    if (std::string(state) == "ImageDown") c.SetImageDown(&picture);
    if (std::string(state) == "ImageDisabled") c.SetImageDisabled(&picture);
  }
  c.ImageOption()->SetMargins(8, 8, 8, 8);
  c.SetHint(hint);
  c.SetCaption("");
  SetTextFont(c, 18, clWhite, true);
  // The same paint handler serves SCAN, STOP and NEXT, so it has to tell the buttons apart by the
  // sender. The lambda keeps a plain pointer to the frame, which must therefore live as long as
  // the button.
  c.OnPaintEnd = [frame](TObject* s) { frame->btnBackupDevPaintEnd(s); };
}

// The backup list's icons: the plain and the encrypted backup.
TCustomImageList* BackupIcons(TComponent* owner) {
  auto* list = MakeComponent<TCustomImageList>(owner);
  // The size comes before the strip: a VCL image list drops its images when its size changes, so
  // setting it later would lose the icons.
  list->SetSize(18, 18);
  AddSkinStrip(*list, Skin("ImgListBack"), kListColour);
  return list;
}

// Fills the list's row and header picture slots by number. A slot is set only when its picture
// loads; otherwise it keeps what it had.
void LoadListRows(TSkListView& view) {
  // The position in this array is the slot number, so the three null entries are needed to bring
  // the select, normal and hover pictures to slots 3, 4 and 5. Removing them would shift every
  // picture by three.
  const char* const item_pictures[] = {nullptr, nullptr, nullptr, "ItemPic_BgSelect", "ItemPic_BgNormal", "ItemPic_BgHover"};
  TPicture picture;
  for (int i = 0; i < 6; ++i) {
    if (item_pictures[i] != nullptr && LoadSkinPicture(picture, std::string(kListSkin) + "AllSkinItem." + item_pictures[i]))
      view.AllSkinItem()->SetPicture(i, &picture);
  }
  // The second normal row picture has slot 15, far from the others, so it is set on its own and
  // not through the array.
  if (LoadSkinPicture(picture, std::string(kListSkin) + "AllSkinItem.ItemPic_BgNormal2")) view.AllSkinItem()->SetPicture(15, &picture);
  const char* const header_pictures[] = {"HeaderHoverImage", "HeaderPressImage", "HeaderBackGround"};
  for (int i = 0; i < 3; ++i) {
    if (LoadSkinPicture(picture, std::string(kListSkin) + "AllSkinHeader." + header_pictures[i]))
      view.AllSkinHeader()->SetPicture(i, &picture);
  }
}

}  // namespace

// Creates the whole component tree at the design size of 898 by 589. The handlers attached on the
// way capture only the frame's pointer, since the builder and the other locals are gone by the
// time an event fires.
void TFrameHalfPageForm::Build() {
  SetBounds(0, 0, 898, 589);
  SetColor(kFrameColour);
  SetDoubleBuffered(true);
  TFormBuilder b(this);
  // The tabs come first because BuildTabs also creates PageNote and its pages, which the three
  // calls after it use as parents for their controls.
  BuildTabs(b);
  BuildDevicePages(b);
  BuildBackupPages(b);
  BuildRepairPages(b);
  Timer = b.Add<TTimer>("Timer", nullptr, [&](TTimer& t) {
    // A VCL timer starts enabled, so it is switched off here; it ticks every 10 milliseconds only
    // once other code enables it.
    t.SetEnabled(false);
    t.SetInterval(10);
    t.SetOnTimer([this](TObject* s) { TimerTimer(s); });
  });
  b.Done();
  // Return starts the backup or scans the chosen one, on whichever page shows.
  btnBackupDev->SetDefault(true);
  btnScanBackup->SetDefault(true);
}

void TFrameHalfPageForm::BuildTabs(TFormBuilder& b) {
  Image10 = b.Add<TImage>("Image10", this, [&](TImage& i) {
    // The picture starts 25 pixels above the frame and ends at -25 + 89 = 64, the line where the
    // tabs end (10 + 54) and PageNote begins. These numbers have to change together.
    i.SetBounds(0, -25, 898, 89);
    i.SetAnchors({akLeft, akTop, akRight});
    i.SetStretch(true);
    LoadSkinPicture(*i.Picture(), Skin("Image10"));
    i.OnDblClick = [this](TObject* s) { Image10DblClick(s); };
  });
  ImgTopLine = b.Add<TImage>("ImgTopLine", this, [&](TImage& i) {
    // Only a starting place: LayoutTabs puts the line's left end 10 pixels inside the last tab's
    // right edge and stretches it to the frame's right edge, keeping the top and height given
    // here.
    i.SetBounds(700, 62, 198, 2);
    i.SetAnchors({akLeft, akTop, akRight});
    i.SetStretch(true);
    LoadSkinPicture(*i.Picture(), Skin("ImgTopLine"));
  });
  // An invisible store for the tab icons, four for each tab in a fixed order. A tab finds its
  // first one at tag * 4, so tag 2 reads item 8, "fix_nor"; reordering either list would give tabs
  // the wrong icon. It must exist before the tabs are made.
  ImgNote_Tab_Ico = b.Add<TImageNote>("ImgNote_Tab_Ico", this, [&](TImageNote& n) {
    n.SetVisible(false);
    for (const char* tab : {"dev", "bak", "fix"}) {
      for (const char* state : {"_nor", "_sel", "_nor_dis", "_sel_dis"}) {
        TPictureItem* item = n.Items()->Add();
        item->SetName(std::string(tab) + state);
        LoadSkinPicture(*item->Picture(), Skin("ImgNote_Tab_Ico." + std::string(tab) + state));
      }
    }
  });
  ImgNote_Tab_Dis = b.Add<TImageNote>("ImgNote_Tab_Dis", this, [&](TImageNote& n) {
    n.SetVisible(false);
    for (const char* state : {"nor", "sel"}) {
      TPictureItem* item = n.Items()->Add();
      item->SetName(state);
      LoadSkinPicture(*item->Picture(), Skin("ImgNote_Tab_Dis." + std::string(state)));
    }
  });
  // Created ahead of the tabs, which take it as their custom hint. It has no parent because it is
  // not a control placed on the frame.
  SkinHint = b.Add<TSkSkinHint>("SkinHint", nullptr, [&](TSkSkinHint& h) {
    h.SetMaxWidth(400);
    h.SetTextX(16);
    h.SetTextY(16);
    h.SetHintHidePause(2500);
    h.SetHintShortPause(0);
    UseSkinHintLook(h);
    // Position, size and text are passed by reference, so the handler can change them before the
    // hint shows.
    h.OnCalcPosHint = [this](TSkSkinHint* sender, TControl* control, TSkSkinHintWindow* window, int& pos_type,
                             int& x, int& y, int& width, int& height, std::string& text) {
      SkinHintCalcPosHint(sender, control, window, pos_type, x, y, width, height, text);
    };
  });
  // Sets up what the three tabs share. The left and width are design values that LayoutTabs
  // replaces, along with the icon offset and text margins, while it keeps the top of 10 and the
  // height of 54.
  const auto tab = [&](TSkImageButton& c, int tag, int left, const char* skin, const char* caption, const char* hint) {
    c.SetBounds(left, 10, kTabDesignWidth, 54);
    c.SetTag(tag);
    for (const char* state : {"ImageNormal", "ImageOver", "ImageDown", "ImageSelected"}) {
      TPicture picture;
      LoadSkinPicture(picture, Skin(std::string(skin) + "." + state));
      if (std::string(state) == "ImageNormal") c.SetImageNormal(&picture);
      if (std::string(state) == "ImageOver") c.SetImageOver(&picture);
      if (std::string(state) == "ImageDown") c.SetImageDown(&picture);
      if (std::string(state) == "ImageSelected") c.SetImageSelected(&picture);
    }
    c.ImageOption()->SetMargins(80, 0, 80, 0);
    c.SetCaption(caption);
    c.SetHint(hint);
    c.SetShowHint(true);
    c.SetCustomHint(SkinHint);
    // LayoutTabs relies on wrapping: when the strip is too narrow for one-line captions, it sizes
    // each tab so that its caption breaks into two lines of about equal width.
    c.SetWordWrap(true);
    SetTextFont(c, 14, kTabNormal, true);
    c.SetIconVisible(true);
    c.SetIconAlign(taLeftJustify);
    c.SetIconOffset(kTabIconOffset);
    c.SetTextLeftMargin(kTabTextLeftMargin);
    c.SetTextRightMargin(kTabTextRightMargin);
    c.SetButtonCaptionAlignment(taLeftJustify);
    c.SetDnNormalIcon(ImgNote_Tab_Ico->Items()->Items(tag * 4)->Picture());
    c.OnMouseEnter = [this](TObject* s) { btnFromDevicePageMouseEnter(s); };
    c.OnMouseLeave = [this](TObject* s) { btnFromDevicePageMouseExit(s); };
  };
  // The tabs are created from left to right, and of two overlapping tabs the later one in the
  // parent's order lies on top. OutlineTabFocusMarks reads that order to find which sides are
  // covered.
  btnFromDevicePage = b.Add<TSkImageButton>("btnFromDevicePage", this, [&](TSkImageButton& c) {
    tab(c, 0, 0, "btnFromDevicePage", "Accidentally Deleted or Lost Data", "Recover Data from iOS Device");
    c.OnClick = [this](TObject* s) { btnFromDevicePageClick(s); };
  });
  btnFromBackupPage = b.Add<TSkImageButton>("btnFromBackupPage", this, [&](TSkImageButton& c) {
    tab(c, 1, 260, "btnFromBackupPage", "iOS Device Lost", "Recover Data from iTunes Backup");
    c.OnClick = [this](TObject* s) { btnFromBackupPageClick(s); };
  });
  btnFixiOSPage = b.Add<TSkImageButton>("btnFixiOSPage", this, [&](TSkImageButton& c) {
    tab(c, 2, 520, "btnFixiOSPage", "iOS Broken", "Repair by Reinstalling iOS");
    c.OnClick = [this](TObject* s) { btnFixiOSPageClick(s); };
  });
  PageNote = b.Add<TPageNote>("PageNote", this, [&](TPageNote& p) {
    // Takes all the room under the tabs: 64 + 525 = 589, the design height. The layout code
    // subtracts this top from the frame's height to get a page's height.
    p.SetBounds(0, 64, 898, 525);
    p.SetAnchors({akLeft, akTop, akRight, akBottom});
  });
  // Uses the reference it is given, not the page's field, because the field is assigned only after
  // Add returns. PageNote must already be set.
  const auto page = [&](TPageTab& t) {
    t.SetColor(kFrameColour);
    t.SetAlign(alClient);
    PageNote->AddPage(&t);
  };
  // Each entry pairs the address of a page's field with its component name, so one loop can create
  // the page and store it in the right member. Only the first entry spells out std::pair; the
  // others take its type.
  for (auto [field, name] : {std::pair{&ptNoDev, "ptNoDev"}, {&ptConnectDev, "ptConnectDev"}, {&ptNoiTunes, "ptNoiTunes"},
                             {&ptNeedTrust, "ptNeedTrust"}, {&ptBackupDev, "ptBackupDev"}, {&ptBackupList, "ptBackupList"},
                             {&ptiOSFix, "ptiOSFix"}, {&ptFixOSNoDev, "ptFixOSNoDev"}}) {
    *field = b.Add<TPageTab>(name, PageNote, page);
  }
}

void TFrameHalfPageForm::BuildDevicePages(TFormBuilder& b) {
  ImgNoDevICO = b.Add<TImage>("ImgNoDevICO", ptNoDev, [&](TImage& i) { Picture(i, 319, 60, 260, 180, "ptNoDev"); });
  lblNoDevTitle = b.Add<TSkLabel>("lblNoDevTitle", ptNoDev, [&](TSkLabel& l) {
    Text(l, 29, 270, 840, 24, "Accidentally deleted or lost data from your iOS device? Get them back easily.", 17, kText);
  });
  lblNoDevTip = b.Add<TSkLabel>("lblNoDevTip", ptNoDev, [&](TSkLabel& l) {
    Text(l, 29, 306, 840, 20, "Please connect your iOS device to continue.", 14, kDimText);
  });

  // ApplyResizeLayout treats a Tag of 0 on this icon as a sign that the design tops are not
  // recorded, and then moves nothing vertically. It reads the Tags of the other controls it moves
  // as their design tops.
  ImgConnDevIcon = b.Add<TImage>("ImgConnDevIcon", ptConnectDev, [&](TImage& i) { Picture(i, 319, 40, 260, 180, "ptNoDev"); });
  lblConnDevTitle = b.Add<TSkLabel>("lblConnDevTitle", ptConnectDev, [&](TSkLabel& l) {
    Text(l, 29, 236, 840, 22, "Click SCAN to search the deleted data.", 15, kText);
  });
  // ApplyResizeLayout keeps this name at its design gap below the title. With the tops used here
  // that gap is 268 - 236 - 22 = 10 pixels, whatever the title's height becomes.
  lblConnDevName = b.Add<TSkLabel>("lblConnDevName", ptConnectDev, [&](TSkLabel& l) {
    Text(l, 29, 268, 840, 24, "", 17, kAccent);
    DeviceText(l);
  });
  btnBackupDev = b.Add<TSkImageButton>("btnBackupDev", ptConnectDev, [&](TSkImageButton& c) {
    BigButton(c, 346, 330, "btnBackupDev", "SCAN", this);
    c.OnClick = [this](TObject* s) { btnBackupDevClick(s); };
  });

  ImgNoiTunesICO = b.Add<TImage>("ImgNoiTunesICO", ptNoiTunes, [&](TImage& i) { Picture(i, 319, 60, 260, 180, "ptNoDev"); });
  lblNoiTunesTitle = b.Add<TSkLabel>("lblNoiTunesTitle", ptNoiTunes, [&](TSkLabel& l) {
    Text(l, 29, 270, 840, 24, "You need the latest version of iTunes to recover your lost data", 17, kText);
  });
  SkHtmLabel1 = b.Add<TSkHtmLabel>("SkHtmLabel1", ptNoiTunes, [&](TSkHtmLabel& l) {
    Text(l, 29, 306, 840, 20, "You can <a>download iTunes</a> manually from the Apple's official website ", 14, kDimText);
    TSkHtmLabelLink* link = l.LinkItems()->Add();
    // The link fonts start as copies of the label's font, so Text() must have run first; after
    // that only the colours differ between the link's normal and hover look.
    link->Font()->Assign(l.Font());
    link->Font()->SetColor(kLink);
    link->FontHover()->Assign(l.Font());
    link->FontHover()->SetColor(kAccent);
    link->SetCursor(crHandPoint);
    link->OnClick = [this](TObject* s) { SkHtmLabel1LinkItems0Click(s); };
  });

  // The left and top of each item on this page are repeated in the items table of
  // ApplyResizeLayout, which places them from its own numbers. A position changed only here is
  // lost at the next full layout.
  img1 = b.Add<TImage>("img1", ptNeedTrust, [&](TImage& i) { Picture(i, 120, 55, 48, 48, "img1"); });
  Label_title = b.Add<TSkLabel>("Label_title", ptNeedTrust, [&](TSkLabel& l) {
    // Room for two wrapped lines: the box ends at 59 + 44 = 103, level with the bottom of the icon
    // beside it (55 + 48).
    Text(l, 184, 59, 620, 44,
         "You have to \"Trust\" the PC in order to perform the scanning of your data. Please follow the instructions below:",
         15, kText, taLeftJustify);
    l.SetWordWrap(true);
  });
  Label_step_1 = b.Add<TSkLabel>("Label_step_1", ptNeedTrust, [&](TSkLabel& l) {
    Text(l, 184, 124, 620, 18, "1. Unlock your iOS device and keep it on its home screen.", 13, kDimText, taLeftJustify);
  });
  Label_step_2 = b.Add<TSkLabel>("Label_step_2", ptNeedTrust, [&](TSkLabel& l) {
    Text(l, 184, 142, 620, 18, "2. Tap \"Trust\" in the message that asks whether to trust this computer.", 13, kDimText,
         taLeftJustify);
  });
  Image_trust = b.Add<TImage>("Image_trust", ptNeedTrust, [&](TImage& i) { Picture(i, 184, 182, 440, 176, "Image_trust"); });
  Label_tip = b.Add<TSkLabel>("Label_tip", ptNeedTrust, [&](TSkLabel& l) {
    Text(l, 184, 368, 620, 18, "Tips:", 13, kAccent, taLeftJustify);
  });
  Label_tip_1 = b.Add<TSkLabel>("Label_tip_1", ptNeedTrust, [&](TSkLabel& l) {
    Text(l, 184, 390, 620, 18, "If no message shows, unplug the device and connect it again.", 13, kDimText, taLeftJustify);
  });
  Label_tip_2 = b.Add<TSkLabel>("Label_tip_2", ptNeedTrust, [&](TSkLabel& l) {
    Text(l, 184, 411, 620, 18, "If you tapped \"Don't Trust\" before, reset the device's location and privacy settings.",
         13, kDimText, taLeftJustify);
  });

  ImgBakDevICO = b.Add<TImage>("ImgBakDevICO", ptBackupDev, [&](TImage& i) { Picture(i, 319, 30, 260, 180, "ptNoDev"); });
  lblBakDevTitle = b.Add<TSkLabel>("lblBakDevTitle", ptBackupDev, [&](TSkLabel& l) {
    Text(l, 29, 222, 840, 22, "Analyzing your iOS device, please wait ...", 15, kText);
  });
  lblBakDevName = b.Add<TSkLabel>("lblBakDevName", ptBackupDev, [&](TSkLabel& l) {
    Text(l, 29, 252, 840, 24, "", 17, kAccent);
    DeviceText(l);
  });
  PB = b.Add<TSkProgressBar>("PB", ptBackupDev, [&](TSkProgressBar& p) {
    p.SetBounds(149, 305, 600, 9);
    LoadSkinPicture(*p.ImgBackground(), Skin("PB.ImgBackground"));
    LoadSkinPicture(*p.ImgBar(), Skin("PB.ImgBar"));
    p.ImgBackgroundOption()->SetMargins(4, 3, -1000, -1000);
    p.ImgBarOption()->SetMargins(4, 3, -1000, -1000);
    // With a maximum of 1000 one step is a tenth of a percent, so a position of 455 stands for
    // 45.5 percent.
    p.SetMax(1000);
    p.SetPosition(1);
  });
  lblBakProgress = b.Add<TSkLabel>("lblBakProgress", ptBackupDev, [&](TSkLabel& l) {
    // Starts 10 pixels right of the bar, which ends at 149 + 600 = 749, and 5 pixels above its
    // top. ApplyResizeLayout keeps that 5 pixel offset when the bar moves.
    Text(l, 759, 300, 60, 18, "", 13, kText, taLeftJustify);
  });
  btnBackupStop = b.Add<TSkImageButton>("btnBackupStop", ptBackupDev, [&](TSkImageButton& c) {
    BigButton(c, 346, 345, "btnBackupStop", "STOP", this);
    c.OnClick = [this](TObject* s) { btnBackupStopClick(s); };
  });
}

void TFrameHalfPageForm::BuildBackupPages(TFormBuilder& b) {
  SkLabel6 = b.Add<TSkLabel>("SkLabel6", ptBackupList, [&](TSkLabel& l) {
    Text(l, 30, 14, 838, 20, "Please select a backup record and click SCAN to extract data from iTunes backup files.", 14,
         kText, taLeftJustify);
    l.SetEllipsisPosition(epEndEllipsis);
    l.SetShowHint(true);
    l.OnMouseEnter = [this](TObject* s) { SkLabel6MouseEnter(s); };
  });
  // Made before the list view because the list's setup hands it over as the icon list.
  ImgListBack = BackupIcons(this);
  lvBackupList = b.Add<TSkListView>("lvBackupList", ptBackupList, [&](TSkListView& v) {
    // Leaves 30 pixels on both sides: 30 + 838 + 30 = 898. LayoutBackupList later computes the
    // size from the frame, as the frame's width less 60 and the page's height less 140.
    v.SetBounds(30, 44, 838, 380);
    v.SetBorderStyle(bsNone);
    v.SetViewStyle(vsReport);
    v.SetReadOnly(true);
    v.SetColor(kListColour);
    SetTextFont(v, 13, static_cast<TColor>(0xF5F5F5));
    v.HeaderFont()->SetName("Tahoma");
    v.HeaderFont()->SetHeight(-12);
    v.HeaderFont()->SetColor(static_cast<TColor>(0xB4AEA8));
    v.SetOpenOwnerDraw(true);
    v.SetItemHeight(46);
    v.SetIconImgList(ImgListBack);
    LoadListRows(v);
    UseSkinCellTips(v);
    TkListColumn* record = v.Columns()->Add();
    record->SetCaption("Backup Record");
    // It takes the width the date column leaves (FrameResize), at least 550.
    record->SetMinWidth(550);
    record->SetWidth(620);
    v.SetColumnType(0, ltNormalIconCaption);
    // LayoutBackupList adjusts the widths only when there are exactly two columns; adding a third
    // would leave the record column at its fixed width.
    TkListColumn* date = v.Columns()->Add();
    date->SetCaption("Backup Date");
    date->SetWidth(200);
    v.OnClick = [this](TObject* s) { lvBackupListClick(s); };
    v.OnSelectItem = [this](TObject* s, TListItem* item, bool selected) { lvBackupListSelectItem(s, item, selected); };
    v.OnColumnClick = [this](TObject* s, TListColumn* column) { lvBackupListColumnClick(s, column); };
    // The order goes back through the compare reference: negative, zero or positive, as in any VCL
    // list view. The second item is named c because b is already the builder.
    v.OnCompare = [this](TObject* s, TListItem* a, TListItem* c, std::intptr_t data, int& compare) {
      lvBackupListCompare(s, a, c, data, compare);
    };
  });
  pnlNoBackup = b.Add<TPanel>("pnlNoBackup", ptBackupList, [&](TPanel& p) {
    // Starts 28 pixels below the list's top (44 + 28 = 72), so it hides the rows but leaves the
    // header visible. Its two labels are its children: they show and hide with it, and their
    // positions count from its corner.
    p.SetBounds(30, 72, 838, 352);
    p.SetBevelOuter(bvNone);
    p.SetCaption("");
    // Without this a themed panel may paint its parent's background instead of the colour set on
    // the next line.
    p.SetParentBackground(false);
    p.SetColor(kListColour);
  });
  lblNoBackupTitle = b.Add<TSkLabel>("lblNoBackupTitle", pnlNoBackup, [&](TSkLabel& l) {
    Text(l, 0, 130, 838, 24, "No backup files found on your current computer.", 16, kText);
    l.SetAnchors({akLeft, akTop, akRight});
  });
  lblImportBackup = b.Add<TSkLabel>("lblImportBackup", pnlNoBackup, [&](TSkLabel& l) {
    Text(l, 319, 166, 200, 20, "Click here to import manually", 14, kLink);
    l.SetCursor(crHandPoint);
    l.OnClick = [this](TObject* s) { lblImportBackupClick(s); };
    l.OnMouseEnter = [this](TObject* s) { lblImportBackupMouseEnter(s); };
    l.OnMouseLeave = [this](TObject* s) { lblImportBackupMouseLeave(s); };
  });
  btnScanBackup = b.Add<TSkImageButton>("btnScanBackup", ptBackupList, [&](TSkImageButton& c) {
    BigButton(c, 346, 448, "btnScanBackup", "SCAN", this);
    // Starts disabled, so neither a click nor Return can begin a scan until other code enables it.
    c.SetEnabled(false);
    c.OnClick = [this](TObject* s) { btnScanBackupClick(s); };
  });
  SkImageButton1 = b.Add<TSkImageButton>("SkImageButton1", ptBackupList, [&](TSkImageButton& c) {
    c.SetBounds(30, 448, 100, 30);
    c.SetCaption("Select Dir");
    c.SetVisible(false);
    c.OnClick = [this](TObject* s) { SkImageButton1Click(s); };
  });
  lblImportMore = b.Add<TSkLabel>("lblImportMore", ptBackupList, [&](TSkLabel& l) {
    Text(l, 30, 463, 200, 20, "Click here to import manually", 14, kLink, taLeftJustify);
    // Turns auto-sizing back on after Text() switched it off, so that only the words themselves
    // react to the pointer, not an empty stretch beside them. LayoutBackupList keeps the resulting
    // width and centres the label on SCAN's height: 448 + (50 - 20) / 2 = 463.
    l.SetAutoSize(true);
    l.SetCursor(crHandPoint);
    l.SetVisible(false);
    l.OnClick = [this](TObject* s) { lblImportBackupClick(s); };
    l.OnMouseEnter = [this](TObject* s) { lblImportBackupMouseEnter(s); };
    l.OnMouseLeave = [this](TObject* s) { lblImportBackupMouseLeave(s); };
  });
  // Unlike Timer, this one is not switched off here, so with the VCL default it ticks every two
  // seconds from the start, whichever page is showing.
  BackupWatch = b.Add<TTimer>("BackupWatch", nullptr, [&](TTimer& t) {
    t.SetInterval(2000);
    t.SetOnTimer([this](TObject* s) { BackupWatchTimer(s); });
  });
}

void TFrameHalfPageForm::BuildRepairPages(TFormBuilder& b) {
  // Both repair pages use these two texts, so the wording stays the same whether or not a device
  // is connected.
  constexpr char kTitle[] = "iOS device stuck on Apple logo or recovery mode? Reinstall iOS to get it back to normal.";
  constexpr char kNote[] = "Note: With the recovery, your iOS will update to the latest version with no data lost.";
  ImgFixOSICO = b.Add<TImage>("ImgFixOSICO", ptiOSFix, [&](TImage& i) { Picture(i, 319, 30, 260, 180, "ptNoDev"); });
  lblFixOSTitle = b.Add<TSkLabel>("lblFixOSTitle", ptiOSFix, [&](TSkLabel& l) {
    Text(l, 29, 222, 840, 20, kTitle, 15, kText);
    l.SetWordWrap(true);
  });
  // This line and SkLabel4 on the other repair page are not among DesignTopControls, because they
  // follow the height of the title above them, which may wrap. The 245 here is only the place
  // under a one-line title: 222 + 20 + 3.
  SkLabel5 = b.Add<TSkLabel>("SkLabel5", ptiOSFix, [&](TSkLabel& l) {
    Text(l, 29, 245, 840, 20, "Please click NEXT to continue.", 14, kDimText);
  });
  lblFixOSDevName = b.Add<TSkLabel>("lblFixOSDevName", ptiOSFix, [&](TSkLabel& l) {
    Text(l, 29, 280, 840, 24, "", 17, kAccent);
    DeviceText(l);
  });
  lblFixOSDesc = b.Add<TSkLabel>("lblFixOSDesc", ptiOSFix, [&](TSkLabel& l) { Text(l, 29, 312, 840, 20, kNote, 13, kDimText); });
  btnFixOSNext = b.Add<TSkImageButton>("btnFixOSNext", ptiOSFix, [&](TSkImageButton& c) {
    BigButton(c, 346, 360, "btnFixOSNext", "NEXT", this);
    c.OnClick = [this](TObject* s) { btnFixOSNextClick(s); };
  });

  ImgFixOSNoiTunesICO = b.Add<TImage>("ImgFixOSNoiTunesICO", ptFixOSNoDev,
                                      [&](TImage& i) { Picture(i, 319, 30, 260, 180, "ptNoDev"); });
  SkLabel1 = b.Add<TSkLabel>("SkLabel1", ptFixOSNoDev, [&](TSkLabel& l) {
    Text(l, 29, 222, 840, 20, kTitle, 15, kText);
    l.SetWordWrap(true);
  });
  SkLabel4 = b.Add<TSkLabel>("SkLabel4", ptFixOSNoDev, [&](TSkLabel& l) {
    Text(l, 29, 245, 840, 20, "Please connect your iOS device to computer firstly.", 14, kAccent);
  });
  // Has the same place and gap as lblFixOSDesc: 312 - 222 - 20 = 70 pixels below its title.
  // ApplyResizeLayout keeps that gap by pairing this label with SkLabel1.
  SkLabel3 = b.Add<TSkLabel>("SkLabel3", ptFixOSNoDev, [&](TSkLabel& l) { Text(l, 29, 312, 840, 20, kNote, 13, kDimText); });
}
