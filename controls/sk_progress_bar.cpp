/*
 * Draws a progress bar from two skin pictures and repaints it when a value, picture or margin
 * option changes. The setters share SetValue and the skin objects report to SkinChanged; both only
 * invalidate, and Paint then works out the bar's width afresh through BarRect.
 */
#include "controls/sk_progress_bar.h"

#include <algorithm>
#include <cstdint>

#include "controls/skin_draw.h"

TSkProgressBar::TSkProgressBar(TComponent* owner) : TPaintBox(owner) {
  img_background_.OnChange = [this](TObject* sender) { SkinChanged(sender); };
  img_background_option_.OnChange = [this](TObject* sender) { SkinChanged(sender); };
  img_bar_.OnChange = [this](TObject* sender) { SkinChanged(sender); };
  img_bar_option_.OnChange = [this](TObject* sender) { SkinChanged(sender); };
}

TSkProgressBar::~TSkProgressBar() {
  // The handlers capture this, so they are detached before the members go; a late change would
  // otherwise reach a half-destroyed control.
  img_background_.OnChange = nullptr;
  img_background_option_.OnChange = nullptr;
  img_bar_.OnChange = nullptr;
  img_bar_option_.OnChange = nullptr;
}

void TSkProgressBar::SetValue(int& field, int value) {
  if (value == field) return;
  field = value;
  if (!ComponentState().Contains(csLoading) && !ComponentState().Contains(csReading)) Invalidate();
}

void TSkProgressBar::SetMax(int value) { SetValue(max_, value); }
void TSkProgressBar::SetMin(int value) { SetValue(min_, value); }
void TSkProgressBar::SetPosition(int value) { SetValue(position_, value); }

void TSkProgressBar::SkinChanged(TObject* sender) {
  if (sender == &img_background_option_ && img_background_option_.AutoMarginsRequested()) {
    // The left and top margins become a third of the picture: 30 and 10 for one of 90 by 30.
    img_background_option_.SetMargins(img_background_.Width() / 3, img_background_.Height() / 3, -1000, -1000);
  }
  if (sender == &img_bar_option_ && img_bar_option_.AutoMarginsRequested()) {
    img_bar_option_.SetMargins(img_bar_.Width() / 3, img_bar_.Height() / 3, -1000, -1000);
  }
  if (!ComponentState().Contains(csLoading) && !ComponentState().Contains(csReading)) Invalidate();
}

TRect TSkProgressBar::BarRect() {
  const TRect client = ClientRect();
  // In 64 bits: the range and the width times the done part overflow 32 bits for large values.
  const std::int64_t range = std::int64_t{max_} - min_;
  std::int64_t done = std::int64_t{position_} - min_;
  // Also keeps the division below from a zero range.
  if (done <= 0 || range <= 0) return {};
  done = std::min(done, range);  // past Max the bar is full anyway
  const std::int64_t scaled = std::int64_t{client.Width()} * done;
  // Rounds up: 1 of 3 in a 200 wide area is 66 remainder 2, so 67.
  std::int64_t width = scaled / range + (scaled % range != 0 ? 1 : 0);
  // Narrower than both margins, the bar's end pieces would not fit; the cap at client.Right below
  // still applies.
  width = std::max<std::int64_t>(width, std::int64_t{img_bar_option_.Left()} + img_bar_option_.Right());
  TRect bar = client;
  bar.Right = static_cast<int>(std::min<std::int64_t>(std::int64_t{client.Left} + width, client.Right));
  return bar;
}

void TSkProgressBar::Paint() {
  TCanvas* canvas = Canvas();
  DrawSkinGraphicEx(canvas, img_background_.Graphic(), ClientRect(), &img_background_option_);
  const TRect bar = BarRect();
  if (!bar.IsEmpty()) DrawSkinGraphicEx(canvas, img_bar_.Graphic(), bar, &img_bar_option_);
  TPaintBox::Paint();
}
