#pragma once
// TSkBitmap: the off-screen bitmap of the skinned controls. Any size is accepted: a side of 0
// or less frees the canvas object (unless someone draws on it) and negative sides become 0.
#include "platform/vcl/bitmap.h"

class TSkBitmap : public TBitmap {
 public:
  TSkBitmap() = default;
  TSkBitmap(int width, int height) { SetSize(width, height); }
  std::unique_ptr<TGraphic> CreateNew() const override { return std::make_unique<TSkBitmap>(); }
  void SetSize(int width, int height) override;
};
