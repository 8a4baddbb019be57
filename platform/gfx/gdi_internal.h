#pragma once
// The objects behind drawing handles. Used by the drawing layer itself and by the window system
// (which makes device contexts over window back buffers); nothing above platform/ includes it.
#include <memory>
#include <mutex>

#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/region.h"

class TTextFace;

enum class TGdiKind : std::uint8_t { Bitmap, Font, Pen, Brush, Region, DC };

class TGdiObject {
 public:
  explicit TGdiObject(TGdiKind kind) : kind_(kind) {}
  virtual ~TGdiObject() = default;
  TGdiObject(const TGdiObject&) = delete;
  TGdiObject& operator=(const TGdiObject&) = delete;

  TGdiKind Kind() const { return kind_; }
  // Owned by the system (stock objects, system colour brushes): DeleteObject leaves it.
  bool Permanent() const { return permanent_; }
  void MakePermanent() { permanent_ = true; }

 private:
  TGdiKind kind_;
  bool permanent_ = false;
};

class TBitmapObject : public TGdiObject {
 public:
  explicit TBitmapObject(TSurfacePtr surface)
      : TGdiObject(TGdiKind::Bitmap), surface_(std::move(surface)) {}
  const TSurfacePtr& Surface() const { return surface_; }

 private:
  TSurfacePtr surface_;
};

class TFontObject : public TGdiObject {
 public:
  explicit TFontObject(LOGFONT font) : TGdiObject(TGdiKind::Font), font_(std::move(font)) {}
  const LOGFONT& LogFont() const { return font_; }
  // The face that measures and draws the font, found on first use.
  std::shared_ptr<const TTextFace> Face() const;

 private:
  LOGFONT font_;
  mutable std::once_flag face_once_;
  mutable std::shared_ptr<const TTextFace> face_;
};

class TPenObject : public TGdiObject {
 public:
  explicit TPenObject(const LOGPEN& pen) : TGdiObject(TGdiKind::Pen), pen_(pen) {}
  const LOGPEN& Pen() const { return pen_; }
  bool IsNull() const { return pen_.lopnStyle == PS_NULL; }
  int Width() const { return pen_.lopnWidth.X < 1 ? 1 : pen_.lopnWidth.X; }

 private:
  LOGPEN pen_;
};

class TBrushObject : public TGdiObject {
 public:
  explicit TBrushObject(const LOGBRUSH& brush) : TGdiObject(TGdiKind::Brush), brush_(brush) {}
  const LOGBRUSH& Brush() const { return brush_; }
  bool IsNull() const { return brush_.lbStyle == BS_NULL; }

 private:
  LOGBRUSH brush_;
};

class TRegionObject : public TGdiObject {
 public:
  explicit TRegionObject(TRegion region) : TGdiObject(TGdiKind::Region), region_(std::move(region)) {}
  TRegion& Region() { return region_; }

 private:
  TRegion region_;
};

// Adds an object to the handle table and answers its new handle.
HGDIOBJ RegisterGdiObject(std::shared_ptr<TGdiObject> object);
// The object behind a handle, when it is of that kind; null otherwise.
std::shared_ptr<TGdiObject> LookupGdiObject(HGDIOBJ handle);
template <class T>
std::shared_ptr<T> LookupGdi(HGDIOBJ handle, TGdiKind kind) {
  std::shared_ptr<TGdiObject> object = LookupGdiObject(handle);
  if (!object || object->Kind() != kind) return nullptr;
  return std::static_pointer_cast<T>(object);
}
// Takes the handle out of the table (the object lives on while others hold it).
std::shared_ptr<TGdiObject> UnregisterGdiObject(HGDIOBJ handle);
bool IsPermanentObject(HGDIOBJ handle);
