#pragma once
// The off-screen bitmap that double-buffered paints draw into before they copy to the window.
// The window's thread keeps one and lends it to one paint at a time: a bitmap of a list's or a
// form's size allocated and cleared for every paint cost more than many a paint itself. A paint
// that finds it lent (a paint inside a paint), or that runs on another thread, gets one of its own.
#include "platform/gfx/gdi_objects.h"

class TPaintScratch {
 public:
  class TLease {
   public:
    TLease() = default;
    TLease(TLease&& other) noexcept;
    TLease& operator=(TLease&&) = delete;
    TLease(const TLease&) = delete;
    TLease& operator=(const TLease&) = delete;
    ~TLease();
    // At least the logical size asked for, at the context's scale; its pixels are what the last
    // paint left. Null when no bitmap could be made.
    HBITMAP Bitmap() const { return bitmap_; }

   private:
    friend class TPaintScratch;
    TPaintScratch* lender_ = nullptr;  // the kept bitmap is lent
    TGdiHandle<HBITMAP> own_;          // or the lease has one of its own
    HBITMAP bitmap_ = nullptr;
  };

  TLease Take(HDC dc, int width, int height);

 private:
  TGdiHandle<HBITMAP> kept_;
  int width_ = 0;
  int height_ = 0;
  int scale_ = 0;
  bool lent_ = false;
};

// The window's thread's bitmap (another thread's paints get their own).
TPaintScratch& MainPaintScratch();
