#pragma once
// How the gallery places what it shows: sections one below the other, each with a heading, and
// items (a picture, a control, anything) flowing from left to right inside a section, each with a
// caption of one or two lines under it. A section builder makes its controls with the layout's
// owner and hands them to Item; the layout parents and places them.
#include <string>
#include <vector>

#include "platform/vcl/controls.h"

class TGalleryLayout {
 public:
  // Items are placed on `host` within `width` pixels; `scale` is 2 when the gallery shows the
  // pictures made for scaled screens.
  TGalleryLayout(TWinControl* host, int width, int scale);

  TWinControl* Host() const { return host_; }
  TComponent* Owner() const { return host_; }
  int Scale() const { return scale_; }
  int Width() const { return width_; }

  // Only sections whose name holds `filter` (any case) are shown; empty: all.
  void SetFilter(const std::string& filter) { filter_ = filter; }
  bool Wants(const std::string& section_name) const;

  // Starts a section (a new row with a heading).
  void Section(const std::string& title);
  // A line of explanation under the heading, or between groups of items.
  void Note(const std::string& text);
  // Places the control at the next free place, with caption lines under it.
  void Item(TControl* control, const std::vector<std::string>& captions);
  // The next item starts a new row.
  void Break();
  // The height used so far.
  int Height() const { return y_ + row_height_; }

 private:
  TControl* Caption(const std::string& text, int x, int y, int width, bool heading);
  TWinControl* host_;
  int width_;
  int scale_;
  int x_;
  int y_;
  int row_height_ = 0;
  std::string filter_;
};
