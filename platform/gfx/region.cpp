/*
 * Wraps a cairo region as a value that owns one native handle, or none after being moved from.
 * Rectangles pass through ToCairo and FromCairo, because cairo stores a corner and a size while
 * TRect stores edges. New handles go through Checked, and changes that return a status through
 * CheckStatus, so a failure surfaces as std::bad_alloc. Empty rectangles are sorted out before
 * conversion, which keeps negative widths and heights away from cairo.
 */
#include "platform/gfx/region.h"

#include <cairo.h>

#include <cstddef>
#include <new>
#include <utility>

namespace {

// Cairo signals a failed creation with a region in an error state, so a null test alone would not
// do; the status is tested before the handle is kept.
cairo_region_t* Checked(cairo_region_t* region) {
  if (region == nullptr || cairo_region_status(region) != CAIRO_STATUS_SUCCESS) {
    cairo_region_destroy(region);
    throw std::bad_alloc();
  }
  return region;
}

void CheckStatus(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS) throw std::bad_alloc();
}

cairo_rectangle_int_t ToCairo(const TRect& r) {
  return {r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
}

TRect FromCairo(const cairo_rectangle_int_t& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

}  // namespace

TRegion::TRegion() : region_(Checked(cairo_region_create())) {}

TRegion::TRegion(const TRect& rect) : region_(nullptr) {
  if (rect.IsEmpty()) {
    region_ = Checked(cairo_region_create());
  } else {
    const cairo_rectangle_int_t r = ToCairo(rect);
    region_ = Checked(cairo_region_create_rectangle(&r));
  }
}

TRegion::TRegion(const TRegion& other) : region_(Checked(cairo_region_copy(other.region_))) {}

TRegion::TRegion(TRegion&& other) noexcept : region_(std::exchange(other.region_, nullptr)) {}

TRegion& TRegion::operator=(const TRegion& other) {
  if (this != &other) {
    // The copy is made first: if it throws, this region still holds its old contents.
    cairo_region_t* copy = Checked(cairo_region_copy(other.region_));
    cairo_region_destroy(region_);
    region_ = copy;
  }
  return *this;
}

// Swapping hands the old region to the other object, whose destructor frees it.
TRegion& TRegion::operator=(TRegion&& other) noexcept {
  std::swap(region_, other.region_);
  return *this;
}

TRegion::~TRegion() {
  if (region_ != nullptr) cairo_region_destroy(region_);
}

// A moved-from region has no cairo region; every reader treats it as empty and every writer
// gives it a fresh one first.
bool TRegion::IsEmpty() const { return region_ == nullptr || cairo_region_is_empty(region_); }

TRect TRegion::Bounds() const {
  if (IsEmpty()) return {};
  cairo_rectangle_int_t r;
  cairo_region_get_extents(region_, &r);
  return FromCairo(r);
}

bool TRegion::Contains(TPoint p) const {
  return region_ != nullptr && cairo_region_contains_point(region_, p.X, p.Y);
}

bool TRegion::Intersects(const TRect& rect) const {
  if (rect.IsEmpty() || region_ == nullptr) return false;
  const cairo_rectangle_int_t r = ToCairo(rect);
  // Partial overlap counts as well as full containment.
  return cairo_region_contains_rectangle(region_, &r) != CAIRO_REGION_OVERLAP_OUT;
}

std::vector<TRect> TRegion::Rects() const {
  std::vector<TRect> rects;
  if (region_ == nullptr) return rects;
  const int n = cairo_region_num_rectangles(region_);
  rects.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region_, i, &r);
    rects.push_back(FromCairo(r));
  }
  return rects;
}

// The temporary takes the old region in the swap and frees it; this also gives a moved-from object
// a new empty region.
void TRegion::Clear() { *this = TRegion(); }

void TRegion::Union(const TRect& rect) {
  if (rect.IsEmpty()) return;
  if (region_ == nullptr) region_ = Checked(cairo_region_create());
  const cairo_rectangle_int_t r = ToCairo(rect);
  CheckStatus(cairo_region_union_rectangle(region_, &r));
}

void TRegion::Union(const TRegion& other) {
  if (other.IsEmpty()) return;
  if (region_ == nullptr) region_ = Checked(cairo_region_create());
  CheckStatus(cairo_region_union(region_, other.region_));
}

void TRegion::Intersect(const TRect& rect) {
  if (region_ == nullptr) region_ = Checked(cairo_region_create());
  // Nothing lies inside an empty rectangle, so the result is empty, whereas Union and Subtract
  // leave the contents unchanged for one.
  if (rect.IsEmpty()) {
    Clear();
    return;
  }
  const cairo_rectangle_int_t r = ToCairo(rect);
  CheckStatus(cairo_region_intersect_rectangle(region_, &r));
}

void TRegion::Intersect(const TRegion& other) {
  if (region_ == nullptr) region_ = Checked(cairo_region_create());
  if (other.region_ == nullptr) {
    Clear();
    return;
  }
  CheckStatus(cairo_region_intersect(region_, other.region_));
}

void TRegion::Subtract(const TRect& rect) {
  if (region_ == nullptr) region_ = Checked(cairo_region_create());
  if (rect.IsEmpty()) return;
  const cairo_rectangle_int_t r = ToCairo(rect);
  CheckStatus(cairo_region_subtract_rectangle(region_, &r));
}

void TRegion::Subtract(const TRegion& other) {
  if (region_ == nullptr) region_ = Checked(cairo_region_create());
  if (other.region_ == nullptr) return;
  CheckStatus(cairo_region_subtract(region_, other.region_));
}

void TRegion::Xor(const TRegion& other) {
  if (region_ == nullptr) region_ = Checked(cairo_region_create());
  if (other.region_ == nullptr) return;
  CheckStatus(cairo_region_xor(region_, other.region_));
}

void TRegion::Offset(int dx, int dy) {
  if (region_ != nullptr) cairo_region_translate(region_, dx, dy);
}

// Cairo offers a shift but no scaling, so the region is rebuilt from its rectangles: (1, 2, 3, 4)
// times 2 becomes (2, 4, 6, 8). The old contents are replaced only once the new region is
// complete.
void TRegion::Scale(int factor) {
  if (factor == 1 || IsEmpty()) return;
  TRegion scaled;
  for (const TRect& r : Rects()) scaled.Union(ScaledRect(r, factor));
  *this = std::move(scaled);
}

bool operator==(const TRegion& a, const TRegion& b) {
  // Settles the cases with a null handle before cairo compares: a moved-from region equals an
  // empty one, and neither equals a region with area.
  if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() == b.IsEmpty();
  return cairo_region_equal(a.region_, b.region_);
}
