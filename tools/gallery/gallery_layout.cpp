/*
 * Places everything from a cursor (x_, y_) that starts at the margin. Item moves x_ to the right
 * and keeps the tallest height of the row; Break turns that height into a step down. Section and
 * Note call Break first, so they never land beside an item.
 */
#include "tools/gallery/gallery_layout.h"

#include <algorithm>
#include <cctype>

#include "platform/vcl/std_ctrls.h"

namespace {

constexpr int kMargin = 16;    // around everything
constexpr int kGap = 18;       // between items in a row
constexpr int kRowGap = 14;    // between rows
constexpr int kCaption = 16;   // one caption line
constexpr int kMinItem = 132;  // the narrowest item (its caption may use this much)

constexpr TColor kHeadingColour = static_cast<TColor>(0xF5F5F5);
constexpr TColor kCaptionColour = static_cast<TColor>(0xA8A7A5);  // 0x00BBGGRR

}  // namespace

TGalleryLayout::TGalleryLayout(TWinControl* host, int width, int scale)
    : host_(host), width_(width), scale_(scale), x_(kMargin), y_(kMargin) {}

TControl* TGalleryLayout::Caption(const std::string& text, int x, int y, int width, bool heading) {
  auto* label = MakeComponent<TLabel>(host_);
  label->SetAutoSize(false);
  label->SetTransparent(true);
  label->SetEllipsisPosition(epEndEllipsis);
  label->Font()->SetName("Tahoma");
  label->Font()->SetHeight(heading ? -15 : -11);
  if (heading) label->Font()->SetStyle(TFontStyles{fsBold});
  label->Font()->SetColor(heading ? kHeadingColour : kCaptionColour);
  label->SetCaption(text);
  label->SetBounds(x, y, width, heading ? 20 : kCaption);
  label->SetParent(host_);
  return label;
}

bool TGalleryLayout::Wants(const std::string& section_name) const {
  if (filter_.empty()) return true;
  const auto lower = [](std::string s) {
    // tolower needs a value in the range of unsigned char, which a plain char above 127 may not
    // be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return lower(section_name).find(lower(filter_)) != std::string::npos;
}

void TGalleryLayout::Break() {
  // Nothing stands in this row yet, so repeated calls add no empty space.
  if (x_ == kMargin) return;
  x_ = kMargin;
  y_ += row_height_ + kRowGap;
  row_height_ = 0;
}

void TGalleryLayout::Section(const std::string& title) {
  Break();
  if (y_ > kMargin) y_ += 14;
  Caption(title, kMargin, y_, width_ - 2 * kMargin, true);
  y_ += 28;
}

void TGalleryLayout::Note(const std::string& text) {
  Break();
  auto* label = static_cast<TLabel*>(Caption(text, kMargin, y_, width_ - 2 * kMargin, false));
  label->SetEllipsisPosition(epNone);
  // Wrapping is set before auto-size so that the label grows downwards within its width; the
  // height read below then covers all its lines.
  label->SetWordWrap(true);
  label->SetAutoSize(true);
  y_ += std::max(label->Height(), kCaption) + 8;
}

void TGalleryLayout::Item(TControl* control, const std::vector<std::string>& captions) {
  const int w = control->Width();
  const int item_width = std::max(w, kMinItem);
  // An item too wide for any row is still placed, since a row's first item skips this test. At a
  // width of 1260 an item of 220 at x_ 1206 would end at 1426, beyond 1244, and moves down.
  if (x_ > kMargin && x_ + item_width > width_ - kMargin) Break();
  control->SetLeft(x_);
  control->SetTop(y_);
  control->SetParent(host_);
  // A control 22 high with two captions takes 22 + 4 + 2 * 16 = 58 pixels.
  int height = control->Height() + 4;
  for (const std::string& caption : captions) {
    if (caption.empty()) continue;
    Caption(caption, x_, y_ + height, item_width, false);
    height += kCaption;
  }
  row_height_ = std::max(row_height_, height);
  x_ += item_width + kGap;
}
