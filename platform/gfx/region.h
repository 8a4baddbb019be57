#pragma once
// A set of pixels made of rectangles: update regions, clip regions and window shapes.
// A value type (copies are independent) over cairo's region code.
#include <vector>

#include "platform/gfx/gdi_types.h"

typedef struct _cairo_region cairo_region_t;

class TRegion {
 public:
  TRegion();
  explicit TRegion(const TRect& rect);  // an empty rectangle gives an empty region
  TRegion(const TRegion& other);
  TRegion(TRegion&& other) noexcept;
  TRegion& operator=(const TRegion& other);
  TRegion& operator=(TRegion&& other) noexcept;
  ~TRegion();

  bool IsEmpty() const;
  TRect Bounds() const;  // all zero when empty
  bool Contains(TPoint p) const;
  bool Intersects(const TRect& rect) const;
  // The region's rectangles: disjoint, sorted by rows, then by columns.
  std::vector<TRect> Rects() const;

  void Clear();
  void Union(const TRect& rect);
  void Union(const TRegion& other);
  void Intersect(const TRect& rect);
  void Intersect(const TRegion& other);
  void Subtract(const TRect& rect);
  void Subtract(const TRegion& other);
  void Xor(const TRegion& other);
  void Offset(int dx, int dy);
  // Every coordinate times `factor` (from 1): the region on a screen of that scale.
  void Scale(int factor);

  friend bool operator==(const TRegion& a, const TRegion& b);

  cairo_region_t* Native() const { return region_; }

 private:
  cairo_region_t* region_;
};
