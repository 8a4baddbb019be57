#include "ui/start_page_layout.h"

#include <algorithm>
#include <cmath>

#include "controls/sk_htm_label.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/page_note.h"
#include "controls/sk_progress_bar.h"
#include "listview/sk_list_view.h"
#include "foundation/gui/text_measure.h"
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
  return {p.ImgConnDevIcon, p.lblConnDevName,   p.btnBackupDev,   p.ImgBakDevICO,     p.btnBackupStop,
          p.PB,             p.ImgFixOSICO,      p.btnFixOSNext,   p.lblFixOSDesc,     p.lblFixOSDevName,
          p.lblBakDevName,  p.lblNoBackupTitle, p.lblImportBackup, p.ImgFixOSNoiTunesICO, p.ImgNoiTunesICO};
}

std::vector<TControl*> CentredTexts(TFrameHalfPageForm& p) {
  return {p.lblNoDevTitle,  p.lblNoDevTip,   p.lblConnDevTitle, p.lblConnDevName, p.lblNoiTunesTitle,
          p.SkHtmLabel1,    p.lblBakDevTitle, p.lblBakDevName,  p.lblFixOSTitle,  p.SkLabel5,
          p.lblFixOSDevName, p.lblFixOSDesc, p.SkLabel1,        p.SkLabel4,       p.SkLabel3};
}

int TabWidth(TSkImageButton& tab, int spare, int most) {
  const int text = TextWidthOf(tab.Font(), tab.Caption());
  // A caption that wraps breaks between words only: the widest word fits inside the margins.
  int widest_word = 0;
  std::size_t start = 0;
  const std::string& caption = tab.Caption();
  while (start <= caption.size()) {
    const std::size_t end = std::min(caption.find(' ', start), caption.size());
    if (end > start) widest_word = std::max(widest_word, TextWidthOf(tab.Font(), caption.substr(start, end - start)));
    start = end + 1;
  }
  return std::max(std::min(text + spare, most), widest_word + tab.TextLeftMargin() + tab.TextRightMargin());
}

void LayoutTabs(TFrameHalfPageForm& p) {
  p.btnFixiOSPage->SetWidth(TabWidth(*p.btnFixiOSPage, 200, kTabDesignWidth));
  p.btnFromBackupPage->SetWidth(TabWidth(*p.btnFromBackupPage, 200, kTabDesignWidth));
  p.btnFromDevicePage->SetWidth(
      TabWidth(*p.btnFromDevicePage, 160, p.Width() - p.btnFixiOSPage->Width() - p.btnFromBackupPage->Width() + 140));
  p.btnFromBackupPage->SetLeft(p.btnFromDevicePage->Left() + p.btnFromDevicePage->Width() - 70);
  p.btnFixiOSPage->SetLeft(p.btnFromBackupPage->Left() + p.btnFromBackupPage->Width() - 70);
  const int line_left = p.btnFixiOSPage->Left() + p.btnFixiOSPage->Width() - 10;
  p.ImgTopLine->SetBounds(line_left, p.ImgTopLine->Top(), std::max(0, p.Width() - line_left), p.ImgTopLine->Height());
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

void ApplyResizeLayout(TFrameHalfPageForm& p, int design_width, int design_height) {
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

  const double r = static_cast<double>(p.Height()) / design_height;
  double q = 1;
  if (r > 1) {
    q = (r - 1) * 0.5 + 1;
  } else if (r < 0.8) {
    return;
  }
  for (TControl* c : DesignTopControls(p)) c->SetTop(static_cast<int>(std::ceil(c->Tag() * q)));
  p.lblBakProgress->SetTop(p.PB->Top() - 5);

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
