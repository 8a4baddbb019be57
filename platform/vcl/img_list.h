#pragma once
// Image lists: pictures of one size kept by index (menu icons, list-view row heights, sort
// arrows), drawn with their alpha. Other components follow changes through change links.
#include <vector>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/classes.h"

class TCustomImageList;

class TChangeLink : public TObject {
 public:
  ~TChangeLink() override;
  TCustomImageList* Sender() const { return sender_; }
  TNotifyEvent OnChange;
  void Change();

 private:
  friend class TCustomImageList;
  TCustomImageList* sender_ = nullptr;
};

enum TColorDepth { cdDeviceDependent, cd4Bit, cd8Bit, cd16Bit, cd24Bit, cd32Bit };

class TCustomImageList : public TComponent {
 public:
  explicit TCustomImageList(TComponent* owner);
  ~TCustomImageList() override;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // A new size empties the list.
  void SetWidth(int width) { SetSize(width, height_); }
  void SetHeight(int height) { SetSize(width_, height); }
  void SetSize(int width, int height);
  int Count() const { return static_cast<int>(images_.size()); }
  TColorDepth ColorDepth() const { return color_depth_; }
  void SetColorDepth(TColorDepth depth) { color_depth_ = depth; }
  bool Masked() const { return masked_; }
  void SetMasked(bool masked) { masked_ = masked; }
  TColor BkColor() const { return bk_color_; }
  void SetBkColor(TColor color) { bk_color_ = color; }

  // Adds the bitmap cut into images of the list's width (left to right); `mask` (same size,
  // may be null) leaves out its white pixels. Answers the index of the first image added.
  int Add(TBitmap* image, TBitmap* mask);
  // The same, leaving out the pixels of the mask colour.
  int AddMasked(TBitmap* image, TColor mask_color);
  void Replace(int index, TBitmap* image, TBitmap* mask);
  void Delete(int index);
  void Clear();
  // The image as a 32-bit bitmap with alpha.
  void GetBitmap(int index, TBitmap* bitmap);
  // Draws image `index` with its alpha; a disabled image is drawn grey.
  void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);

  void RegisterChanges(TChangeLink* link);
  void UnRegisterChanges(TChangeLink* link);
  TNotifyEvent OnChange;

 protected:
  virtual void Change();

 private:
  struct TImage {
    TGdiHandle<HBITMAP> bitmap;  // width x height, premultiplied
  };
  TImage MakeImage(TBitmap* source, int source_x, TBitmap* mask, bool use_mask_color, COLORREF mask_color);

  int width_ = 16;
  int height_ = 16;
  TColorDepth color_depth_ = cd32Bit;
  bool masked_ = true;
  TColor bk_color_ = clNone;
  std::vector<TImage> images_;
  std::vector<TChangeLink*> links_;
};

class TImageList : public TCustomImageList {
 public:
  explicit TImageList(TComponent* owner) : TCustomImageList(owner) {}
};
