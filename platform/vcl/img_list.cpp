/*
 * Stores pictures of one common size as separate 32-bit bitmaps, cut from strips by MakeImage, and
 * draws them normally or greyed. Transparency from a mask or a key colour is turned into zero
 * pixels when an image is added, so drawing needs only alpha. Edits end in Change, which tells the
 * list's own handler and then the registered links. List and link point at each other, and
 * whichever is destroyed first clears the other's pointer.
 */
#include "platform/vcl/img_list.h"

#include <algorithm>

#include "platform/gfx/blit.h"

TChangeLink::~TChangeLink() {
  if (sender_ != nullptr) sender_->UnRegisterChanges(this);
}

void TChangeLink::Change() {
  // The handler gets the image list as sender, or the link itself when it is attached to none.
  if (OnChange) OnChange(sender_ != nullptr ? static_cast<TObject*>(sender_) : static_cast<TObject*>(this));
}

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}

TCustomImageList::~TCustomImageList() {
  OnChange = nullptr;
  for (TChangeLink* link : links_) link->sender_ = nullptr;
}

void TCustomImageList::SetSize(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  // Stored images have the old size, so changing it empties the list; setting the same size keeps
  // them.
  images_.clear();
  Change();
}

void TCustomImageList::Change() {
  if (OnChange) OnChange(this);
  // A copy is walked so that a handler may register or unregister links during the loop.
  const std::vector<TChangeLink*> links = links_;
  for (TChangeLink* link : links) link->Change();
}

void TCustomImageList::RegisterChanges(TChangeLink* link) {
  if (link == nullptr) return;
  // A link follows one list at a time, so it leaves its former list first. Registering twice with
  // the same list adds it once.
  if (link->sender_ != nullptr && link->sender_ != this) link->sender_->UnRegisterChanges(link);
  link->sender_ = this;
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* link) {
  std::erase(links_, link);
  if (link != nullptr && link->sender_ == this) link->sender_ = nullptr;
}

TCustomImageList::TImage TCustomImageList::MakeImage(TBitmap* source, int source_x, TBitmap* mask,
                                                      bool use_mask_color, COLORREF mask_color) {
  // An image keeps the scale of the bitmap it comes from (a strip of @2x pictures stays sharp
  // on a scaled screen); a mask of another scale is read at the image's pixels.
  TImage image;
  const int scale = source->Scale();
  image.bitmap.reset(CreateScaledBitmap32(width_, height_, scale));
  if (!image.bitmap) return image;
  TSurfacePtr out = GetBitmapSurface(image.bitmap.get());
  const bool alpha = source->PixelFormat() == pf32bit && source->AlphaFormat() != afIgnored;
  // source_x is in logical pixels: the second 16-pixel image of a strip at scale 2 starts at pixel
  // 32.
  const int from = source_x * scale;
  for (int y = 0; y < out->Height() && y < source->PixelHeight(); ++y) {
    const std::uint32_t* row = source->ScanLine(y);
    // Converts the row to the mask's scale: row 5 of an image at scale 2 reads row 2 of a mask at
    // scale 1.
    const int mask_y = mask != nullptr ? y * mask->Scale() / scale : 0;
    const std::uint32_t* mask_row = mask != nullptr && mask_y < mask->PixelHeight() ? mask->ScanLine(mask_y) : nullptr;
    for (int x = 0; x < out->Width() && from + x < source->PixelWidth(); ++x) {
      std::uint32_t p = row[from + x];
      // Without a usable alpha channel the top byte means nothing, so the pixel is made fully
      // opaque.
      if (!alpha) p |= 0xFF000000u;
      const int mask_x = mask != nullptr ? (from + x) * mask->Scale() / scale : 0;
      // Any mask colour but black makes the pixel transparent; pixels beyond the mask's edge are
      // kept.
      if (mask_row != nullptr && mask_x < mask->PixelWidth() && (PixelColor(mask_row[mask_x]) & 0xFFFFFF) != 0) p = 0;
      if (use_mask_color && PixelColor(p) == mask_color) p = 0;
      out->At(x, y) = p;
    }
  }
  return image;
}

int TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
  if (image == nullptr || image->Empty()) return -1;
  const int first = Count();
  // A strip 50 wide gives three images of 16 and its last 2 columns are left out; a bitmap
  // narrower than one image still gives one. The result is the index of the first.
  const int count = std::max(1, image->Width() / width_);
  for (int i = 0; i < count; ++i) images_.push_back(MakeImage(image, i * width_, mask, false, 0));
  Change();
  return first;
}

int TCustomImageList::AddMasked(TBitmap* image, TColor mask_color) {
  if (image == nullptr || image->Empty()) return -1;
  const int first = Count();
  // The top byte is cleared so that the key is a plain colour to compare with PixelColor.
  const COLORREF key = ColorToRGB(mask_color) & 0xFFFFFF;
  const int count = std::max(1, image->Width() / width_);
  for (int i = 0; i < count; ++i) images_.push_back(MakeImage(image, i * width_, nullptr, true, key));
  Change();
  return first;
}

void TCustomImageList::Replace(int index, TBitmap* image, TBitmap* mask) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  if (image == nullptr) return;
  // Only the first image of a strip is used here, unlike in Add.
  images_[static_cast<std::size_t>(index)] = MakeImage(image, 0, mask, false, 0);
  Change();
}

void TCustomImageList::Delete(int index) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  // Later images move down by one, so indexes held elsewhere shift.
  images_.erase(images_.begin() + index);
  Change();
}

void TCustomImageList::Clear() {
  if (images_.empty()) return;
  images_.clear();
  Change();
}

void TCustomImageList::GetBitmap(int index, TBitmap* bitmap) {
  // A bad index is ignored here and in Draw, while Replace and Delete raise an error.
  if (bitmap == nullptr || index < 0 || index >= Count()) return;
  const TSurfacePtr source = GetBitmapSurface(images_[static_cast<std::size_t>(index)].bitmap.get());
  if (!source) return;
  bitmap->SetPixelFormat(pf32bit);
  // The bitmap takes the image's scale so that its rows are as long as the source rows copied
  // below: 16 wide at scale 2 is 32 pixels.
  bitmap->SetScale(source->Scale());
  bitmap->SetSize(width_, height_);
  bitmap->SetAlphaFormat(afDefined);
  for (int y = 0; y < source->Height(); ++y) std::copy_n(source->Row(y), source->Width(), bitmap->ScanLine(y));
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) {
  if (canvas == nullptr || index < 0 || index >= Count()) return;
  HBITMAP bitmap = images_[static_cast<std::size_t>(index)].bitmap.get();
  TGdiHandle<HBITMAP> grey;
  if (!enabled) {
    const TSurfacePtr source = GetBitmapSurface(bitmap);
    if (!source) return;
    grey.reset(CreateScaledBitmap32(width_, height_, source->Scale()));
    const TSurfacePtr out = GetBitmapSurface(grey.get());
    if (!out) return;
    for (int row = 0; row < out->Height(); ++row) {
      for (int col = 0; col < out->Width(); ++col) {
        const std::uint32_t p = source->At(col, row);
        const std::uint32_t a = p >> 24;
        // The weights add up to 256, so the shift by 8 keeps white at 255, while pure red gives
        // 76. Grey also never exceeds the largest channel, so colours already multiplied by alpha
        // stay within it.
        const std::uint32_t l = (((p >> 16) & 0xFF) * 77 + ((p >> 8) & 0xFF) * 151 + (p & 0xFF) * 28) >> 8;
        out->At(col, row) = (a << 24) | (l << 16) | (l << 8) | l;
      }
    }
    bitmap = grey.get();
  }
  // Declared after grey, so the context is destroyed first and the grey bitmap is no longer
  // selected when it is freed.
  TDCHandle source_dc(CreateCompatibleDC(nullptr));
  SelectObject(source_dc.get(), bitmap);
  BLENDFUNCTION blend;
  blend.AlphaFormat = AC_SRC_ALPHA;
  AlphaBlend(canvas->Handle(), x, y, width_, height_, source_dc.get(), 0, 0, width_, height_, blend);
}
