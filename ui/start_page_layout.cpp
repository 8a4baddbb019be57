#include "ui/start_page_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "controls/sk_htm_label.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/page_note.h"
#include "controls/sk_progress_bar.h"
#include "listview/sk_list_view.h"
#include "foundation/gui/text_measure.h"
#include "platform/gfx/draw_text.h"
#include "platform/vcl/bitmap.h"
#include "ui/start_page.h"

namespace {

struct TTrustItem {
  TControl* control;
  int left;
  int top;
};

}  // namespace

int TextWidthOf(TFont* font, const std::string& text) {
  TBitmap bitmap;
  bitmap.SetSize(1, 1);
  return GetTextWidth(bitmap.Canvas(), font, text);
}

std::vector<TControl*> DesignTopControls(TFrameHalfPageForm& p) {
  // Every picture, text and button of the pages moves, so that what stands together stays
  // together (a device's name below the text that introduces it); the texts right below the two
  // repair titles follow their title's height (LayoutRepairTitles).
  return {p.ImgConnDevIcon, p.lblConnDevName,   p.btnBackupDev,    p.ImgBakDevICO,        p.btnBackupStop,
          p.PB,             p.ImgFixOSICO,      p.btnFixOSNext,    p.lblFixOSDesc,        p.lblFixOSDevName,
          p.lblBakDevName,  p.lblNoBackupTitle, p.lblImportBackup, p.ImgFixOSNoiTunesICO, p.ImgNoiTunesICO,
          p.ImgNoDevICO,    p.lblNoDevTitle,    p.lblNoDevTip,     p.lblConnDevTitle,     p.lblNoiTunesTitle,
          p.SkHtmLabel1,    p.lblBakDevTitle,   p.lblFixOSTitle,   p.SkLabel1,            p.SkLabel3};
}

std::vector<TControl*> CentredTexts(TFrameHalfPageForm& p) {
  return {p.lblNoDevTitle,  p.lblNoDevTip,   p.lblConnDevTitle, p.lblConnDevName, p.lblNoiTunesTitle,
          p.SkHtmLabel1,    p.lblBakDevTitle, p.lblBakDevName,  p.lblFixOSTitle,  p.SkLabel5,
          p.lblFixOSDevName, p.lblFixOSDesc, p.SkLabel1,        p.SkLabel4,       p.SkLabel3};
}

namespace {

// How far the tabs overlap: each lies 70 pixels over the one before it.
constexpr int kTabOverlap = 70;
// The strip of tabs takes this share of the frame's width (830 of the design's 898), the top line
// the rest.
constexpr int kStripOfDesign = 830;
constexpr int kDesignFrameWidth = 898;
// The least room right of a caption within its tab.
constexpr int kLeastCaptionRoom = 4;

// The least width at which the caption, wrapped between words as the tab wraps it, takes at most
// `lines` lines (the tab's own measure: DrawText's word break).
int WrapWidth(TSkImageButton& tab, int lines) {
  TBitmap bitmap;
  bitmap.SetSize(1, 1);
  TCanvas* canvas = bitmap.Canvas();
  canvas->SetFont(tab.Font());
  const std::string& caption = tab.Caption();
  const auto height_at = [&](int width) {
    TRect box{0, 0, width, 0};
    DrawText(canvas->Handle(), caption, &box, DT_WORDBREAK | DT_EDITCONTROL | DT_NOCLIP | DT_CALCRECT);
    return box.Height();
  };
  TRect line{0, 0, 0, 0};
  DrawText(canvas->Handle(), caption, &line, DT_SINGLELINE | DT_NOCLIP | DT_CALCRECT);
  const int most = line.Width() + 1;
  if (line.Height() <= 0) return most;
  int low = 1, high = most;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (height_at(mid) <= lines * line.Height()) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return high;
}

// What a tab's caption needs across: on one line, and on two lines of about equal width (for
// two lines, the least width is the split between words that makes the longer line shortest).
struct TCaptionWidths {
  int one_line = 0;
  int balanced = 0;
};

TCaptionWidths CaptionWidths(TSkImageButton& tab) { return {WrapWidth(tab, 1), WrapWidth(tab, 2)}; }

// The tabs' faces (the skin's tab): the top edge this far below the tab's top, each side a curve
// that rises over kTabSlant pixels from the tab's bottom corner to that edge.
constexpr int kTabFaceTop = 6;
constexpr double kTabSlant = 26;
// Points along a side: the curve's x (from the corner) and y at each step.
constexpr int kSideSteps = 8;

struct TSidePoint {
  double x;
  double y;
};

// The face's left side from its bottom corner up to its top edge (the skin draws it as this
// Bezier curve).
std::vector<TSidePoint> FaceSide(int height) {
  const double x0 = 0, x1 = kTabSlant * 0.35, x2 = kTabSlant * 0.55, x3 = kTabSlant;
  const double y0 = height, y1 = height, y2 = kTabFaceTop, y3 = kTabFaceTop;
  std::vector<TSidePoint> side;
  for (int i = 0; i <= kSideSteps; ++i) {
    const double t = static_cast<double>(i) / kSideSteps, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    side.push_back({a * x0 + b * x1 + c * x2 + d * x3, a * y0 + b * y1 + c * y2 + d * y3});
  }
  return side;
}

// How far a neighbour lying kTabOverlap pixels over a tab's side reaches into the tab in its rows
// down to `bottom` (the neighbour's side slants: it reaches furthest in the lowest row).
int NeighbourReach(int height, int bottom) {
  const std::vector<TSidePoint> side = FaceSide(height);
  double x = 0;  // the side's distance from its bottom corner in that row
  if (bottom < side.front().y) {
    x = side.back().x;
    for (std::size_t i = 1; i < side.size(); ++i) {
      if (side[i].y > bottom) continue;
      const TSidePoint& a = side[i - 1];
      const TSidePoint& b = side[i];
      x = a.y == b.y ? b.x : a.x + (b.x - a.x) * (a.y - bottom) / (a.y - b.y);
      break;
    }
  }
  return static_cast<int>(std::ceil(kTabOverlap - x));
}

// The room a tab's icon and caption keep from a neighbour's side lying over the tab.
constexpr int kClearOfNeighbour = 5;

// The least line height of the tab's caption (the tab's own measure).
int CaptionLineHeight(TSkImageButton& tab) {
  TBitmap bitmap;
  bitmap.SetSize(1, 1);
  TCanvas* canvas = bitmap.Canvas();
  canvas->SetFont(tab.Font());
  TRect line{0, 0, 0, 0};
  DrawText(canvas->Handle(), tab.Caption(), &line, DT_SINGLELINE | DT_NOCLIP | DT_CALCRECT);
  return line.Height();
}

}  // namespace

std::vector<TPoint> TabOutline(int width, int height, int over_left, int over_right, int inset) {
  const std::vector<TSidePoint> side = FaceSide(height);
  // Within the face's top edge (and the selected tab's accent line along it) and its bottom.
  const int top = kTabFaceTop + 2 + inset, bottom = height - inset;
  const auto clamp_y = [&](double y) { return std::clamp(static_cast<int>(std::lround(y)), top, bottom); };
  std::vector<TPoint> left, right;
  for (const TSidePoint& s : side) {
    // The tab's own side, or the neighbour's side that lies over it, whichever reaches further in.
    double l = s.x, r = width - s.x;
    if (over_left > 0) l = std::max(l, over_left - s.x);
    if (over_right > 0) r = std::min(r, width - over_right + s.x);
    left.push_back({static_cast<int>(std::ceil(l)) + inset, clamp_y(s.y)});
    right.push_back({static_cast<int>(std::floor(r)) - inset, clamp_y(s.y)});
  }
  // Up the left side, down the right one.
  std::vector<TPoint> outline = left;
  outline.insert(outline.end(), right.rbegin(), right.rend());
  return outline;
}

void OutlineTabFocusMarks(TFrameHalfPageForm& p) {
  TSkImageButton* const tabs[] = {p.btnFromDevicePage, p.btnFromBackupPage, p.btnFixiOSPage};
  TWinControl* parent = tabs[0]->Parent();
  // Which of two tabs lies over the other: the later one in their parent's order.
  const auto order = [&](const TControl* c) {
    for (int i = 0; parent != nullptr && i < parent->ControlCount(); ++i)
      if (parent->Controls(i) == c) return i;
    return -1;
  };
  for (int i = 0; i < 3; ++i) {
    TSkImageButton* tab = tabs[i];
    int over_left = 0, over_right = 0;
    if (i > 0 && order(tabs[i - 1]) > order(tab))
      over_left = std::max(0, tabs[i - 1]->Left() + tabs[i - 1]->Width() - tab->Left());
    if (i < 2 && order(tabs[i + 1]) > order(tab))
      over_right = std::max(0, tab->Left() + tab->Width() - tabs[i + 1]->Left());
    tab->SetFocusMarkOutline(TabOutline(tab->Width(), tab->Height(), over_left, over_right, kTabFocusInset));
  }
}

void LayoutTabs(TFrameHalfPageForm& p) {
  TSkImageButton* const tabs[] = {p.btnFromDevicePage, p.btnFromBackupPage, p.btnFixiOSPage};
  // Which tab lies over which changes with the one selected: each of the tabs but the first may
  // lie under its left neighbour's side, each but the last under its right neighbour's. The icon
  // and caption stand clear of a neighbour's side wherever it may lie, so that they never move
  // when another tab is selected.
  const auto clear_left = [&](TSkImageButton& tab) {
    const TPicture& icon = *tab.DnNormalIcon();
    const TRect box = tab.GetIconRect(icon.Width(), icon.Height());
    const int at = std::max(kTabIconOffset, NeighbourReach(tab.Height(), box.Bottom) + kClearOfNeighbour);
    return at - kTabIconOffset;
  };
  const auto right_margin = [&](TSkImageButton& tab, int lines) {
    // The caption's lines stand in the middle of the tab.
    const int bottom = (tab.Height() + lines * CaptionLineHeight(tab)) / 2;
    return std::max(kTabTextRightMargin, NeighbourReach(tab.Height(), bottom) + kClearOfNeighbour);
  };
  // What a tab takes besides its caption: its icon and margins.
  int chrome[3];
  TCaptionWidths captions[3];
  int margins[3][2];  // the caption's right margin on one line and on two
  for (int i = 0; i < 3; ++i) {
    TSkImageButton& tab = *tabs[i];
    const int shift = i > 0 ? clear_left(tab) : 0;
    tab.SetIconOffset(kTabIconOffset + shift);
    tab.SetTextLeftMargin(kTabTextLeftMargin + shift);
    for (int lines = 1; lines <= 2; ++lines)
      margins[i][lines - 1] = i < 2 ? right_margin(tab, lines) : kTabTextRightMargin;
    tab.SetTextRightMargin(kTabTextRightMargin);
    chrome[i] = tab.Width() - tab.CaptionRoom();
    captions[i] = CaptionWidths(tab);
  }
  // The strip grows with the frame; each tab gets the same room right of its caption. The
  // captions stand on one line each when the strip has room for that, else each on two lines of
  // about equal width (a lone word never hangs on a line of its own).
  const int strip = std::max(0, p.Width() * kStripOfDesign / kDesignFrameWidth);
  const auto room_for = [&](bool one_line) {
    int taken = -2 * kTabOverlap;
    for (int i = 0; i < 3; ++i) {
      const int beside = margins[i][one_line ? 0 : 1] - kTabTextRightMargin;
      taken += chrome[i] + beside + (one_line ? captions[i].one_line : captions[i].balanced);
    }
    return (strip - taken) / 3;
  };
  const bool one_line = room_for(true) >= kLeastCaptionRoom;
  const int room = std::max(kLeastCaptionRoom, room_for(one_line));
  int left = 0;
  for (int i = 0; i < 3; ++i) {
    // The room lies right of the caption's box, which is as wide as the caption: a wrapped
    // caption breaks where it balances.
    const int caption = one_line ? captions[i].one_line : captions[i].balanced;
    const int margin = margins[i][one_line ? 0 : 1];
    tabs[i]->SetTextRightMargin(margin + room);
    tabs[i]->SetBounds(left, tabs[i]->Top(), chrome[i] + margin - kTabTextRightMargin + caption + room,
                       tabs[i]->Height());
    left += tabs[i]->Width() - kTabOverlap;
  }
  TSkImageButton* last = tabs[2];
  const int line_left = last->Left() + last->Width() - 10;
  p.ImgTopLine->SetBounds(line_left, p.ImgTopLine->Top(), std::max(0, p.Width() - line_left), p.ImgTopLine->Height());
  OutlineTabFocusMarks(p);
}

void LayoutBackupList(TFrameHalfPageForm& p) {
  // The list fills the page above the SCAN button; the panel covers its rows.
  const int page_width = std::max(p.Width(), 300);
  const int page_height = std::max(p.Height() - p.PageNote->Top(), 200);
  const int list_width = page_width - 60;
  const int list_height = page_height - 44 - 96;
  p.lvBackupList->SetBounds(30, 44, list_width, list_height);
  p.pnlNoBackup->SetBounds(30, 72, list_width, list_height - 28);
  p.btnScanBackup->SetBounds((page_width - p.btnScanBackup->Width()) / 2, page_height - 77, p.btnScanBackup->Width(),
                             p.btnScanBackup->Height());
  if (p.lvBackupList->Columns()->Count() == 2)
    p.lvBackupList->Column(0)->SetWidth(std::max(550, list_width - p.lvBackupList->Column(1)->Width() - 4));
  p.lblNoBackupTitle->SetWidth(list_width);
  p.lblImportBackup->SetLeft((p.pnlNoBackup->Width() - p.lblImportBackup->Width()) / 2);
  // Beside SCAN, level with its middle, at the list's left edge.
  p.lblImportMore->SetBounds(30, p.btnScanBackup->Top() + (p.btnScanBackup->Height() - p.lblImportMore->Height()) / 2,
                             p.lblImportMore->Width(), p.lblImportMore->Height());
}

std::vector<TDesignText> DesignTexts(TFrameHalfPageForm& p) {
  std::vector<TDesignText> texts;
  for (TControl* c : CentredTexts(p)) texts.push_back({c, c->Font()->Height(), c->Width(), c->Height()});
  return texts;
}

void ApplyResizeLayout(TFrameHalfPageForm& p, int design_width, int design_height,
                       const std::vector<TDesignText>& texts) {
  const double r = design_height > 0 ? static_cast<double>(p.Height()) / design_height : 1;
  // The gaps between a page's pictures, texts and buttons grow with half the height's growth;
  // the texts grow with them, up to a bound.
  const double q = r > 1 ? (r - 1) * 0.5 + 1 : 1;
  const double s = std::min(q, kMostTextScale);
  for (const TDesignText& t : texts) {
    const int font = static_cast<int>(std::lround(t.font_height * s));
    if (t.control->Font()->Height() != font) t.control->Font()->SetHeight(font);
    t.control->SetWidth(std::min(static_cast<int>(std::lround(t.width * s)), std::max(t.width, p.Width() - 20)));
    t.control->SetHeight(static_cast<int>(std::lround(t.height * s)));
  }
  for (TControl* c : {static_cast<TControl*>(p.ImgNoDevICO), static_cast<TControl*>(p.ImgConnDevIcon),
                      static_cast<TControl*>(p.btnBackupDev), static_cast<TControl*>(p.ImgBakDevICO),
                      static_cast<TControl*>(p.btnBackupStop), static_cast<TControl*>(p.ImgFixOSICO),
                      static_cast<TControl*>(p.btnFixOSNext), static_cast<TControl*>(p.ImgFixOSNoiTunesICO),
                      static_cast<TControl*>(p.ImgNoiTunesICO)}) {
    c->SetLeft((p.Width() - c->Width()) / 2);
  }
  for (TControl* c : CentredTexts(p)) c->SetLeft((p.Width() - c->Width()) / 2);
  LayoutBackupList(p);
  if (p.ImgConnDevIcon->Tag() == 0 || design_height <= 0 || design_width <= 0) return;
  if (r < 0.8) return;

  // Each design top keeps its distance from the middle of the room under the tabs, grown: the
  // content stands where it stood at the design size, around that middle, however tall the frame.
  const double design_middle = (design_height - p.PageNote->Top()) / 2.0;
  const double middle = (p.Height() - p.PageNote->Top()) / 2.0;
  for (TControl* c : DesignTopControls(p))
    c->SetTop(static_cast<int>(std::lround(middle + (c->Tag() - design_middle) * q)));
  // The texts under a page's first text keep their design distance below it: they read as one
  // block (a device's name right below the text that introduces it), however tall the window.
  const std::pair<TControl*, TControl*> below[] = {
      {p.lblNoDevTip, p.lblNoDevTitle},       {p.lblConnDevName, p.lblConnDevTitle}, {p.SkHtmLabel1, p.lblNoiTunesTitle},
      {p.lblBakDevName, p.lblBakDevTitle},    {p.lblFixOSDevName, p.lblFixOSTitle},  {p.lblFixOSDesc, p.lblFixOSTitle},
      {p.SkLabel3, p.SkLabel1}};
  const auto design_height_of = [&](const TControl* c) {
    for (const TDesignText& t : texts)
      if (t.control == c) return t.height;
    return c->Height();
  };
  for (const auto& [text, first] : below)
    text->SetTop(first->Top() + first->Height() + (text->Tag() - first->Tag() - design_height_of(first)));
  p.lblBakProgress->SetTop(p.PB->Top() - 5);

  // The trust page's items from their own design positions.
  const TTrustItem items[] = {{p.img1, 120, 55},         {p.Label_title, 184, 59}, {p.Label_step_1, 184, 124},
                              {p.Label_step_2, 184, 142}, {p.Image_trust, 184, 182}, {p.Label_tip, 184, 368},
                              {p.Label_tip_1, 184, 390},  {p.Label_tip_2, 184, 411}};
  const bool wide = p.Width() >= 1000;
  const double w = static_cast<double>(p.Width()) / design_width;
  for (const TTrustItem& item : items) {
    if (item.control != p.img1) item.control->SetLeft(wide ? static_cast<int>(std::ceil(item.left * w)) : item.left);
    item.control->SetTop(q != 1 ? static_cast<int>(std::ceil(item.top * q)) : item.top);
  }
  p.img1->SetLeft(wide ? p.Label_title->Left() - 80 : 120);
}
