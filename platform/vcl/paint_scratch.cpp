/*
 * Lends out one reusable bitmap through a lease whose destructor gives it back. When the kept
 * bitmap is lent or the caller is off the main thread, the lease owns a new one instead.
 */
#include "platform/vcl/paint_scratch.h"

#include <algorithm>
#include <utility>

#include "platform/base/main_queue.h"
#include "platform/gfx/dc.h"

// The source loses its lender, so only one lease gives the bitmap back.
TPaintScratch::TLease::TLease(TLease&& other) noexcept
    : lender_(std::exchange(other.lender_, nullptr)),
      own_(std::move(other.own_)),
      bitmap_(std::exchange(other.bitmap_, nullptr)) {}

TPaintScratch::TLease::~TLease() {
  if (lender_ != nullptr) lender_->lent_ = false;
}

TPaintScratch::TLease TPaintScratch::Take(HDC dc, int width, int height) {
  TLease lease;
  if (lent_ || !IsMainThread()) {
    lease.own_.reset(CreateCompatibleBitmap(dc, width, height));
    lease.bitmap_ = lease.own_.get();
    return lease;
  }
  const int scale = GetDCScale(dc);
  if (!kept_ || scale != scale_ || width > width_ || height > height_) {
    // Grown to hold the larger of what it held and what is asked.
    const bool same_scale = kept_ && scale == scale_;
    // Holding 800x600 and asked for 1000x400, it grows to 1000x600; a changed scale drops the old
    // size.
    const int w = same_scale ? std::max(width, width_) : width;
    const int h = same_scale ? std::max(height, height_) : height;
    kept_.reset(CreateCompatibleBitmap(dc, w, h));
    width_ = kept_ ? w : 0;
    height_ = kept_ ? h : 0;
    scale_ = kept_ ? scale : 0;
  }
  if (!kept_) return lease;
  lent_ = true;
  lease.lender_ = this;
  lease.bitmap_ = kept_.get();
  return lease;
}

TPaintScratch& MainPaintScratch() {
  static TPaintScratch scratch;
  return scratch;
}
