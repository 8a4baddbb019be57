/*
 * Joins windows into one picture from their back buffers, not from the screen, so whatever covers
 * them does not show.
 */
#include "tools/gallery/gallery_snapshot.h"

#include <algorithm>
#include <cstring>

#include "platform/vcl/bitmap.h"
#include "platform/win/paint.h"

TImage* SnapshotWindows(TComponent* owner, const std::vector<HWND>& windows) {
  TRect all;
  for (HWND window : windows) {
    TRect r;
    GetWindowRect(window, &r);
    // `all` starts empty, and a union with an empty rectangle is the other one.
    UnionRect(all, all, r);
  }
  TBitmap picture;
  picture.SetPixelFormat(pf32bit);
  picture.SetAlphaFormat(afPremultiplied);
  picture.SetSize(all.Width(), all.Height());
  for (HWND window : windows) {
    TRect r;
    GetWindowRect(window, &r);
    const TSurfacePtr pixels = GetWindowBackBuffer(window);
    // A window without a buffer is left out, though its rectangle still counts in the size.
    if (!pixels) continue;
    TBitmap part;
    part.SetPixelFormat(pf32bit);
    part.SetAlphaFormat(afPremultiplied);
    // The smaller size keeps the row copy inside both bitmaps.
    part.SetSize(std::min(r.Width(), pixels->Width()), std::min(r.Height(), pixels->Height()));
    for (int y = 0; y < part.GetHeight(); ++y) {
      std::memcpy(part.ScanLine(y), pixels->Row(y), static_cast<std::size_t>(part.GetWidth()) * 4);
    }
    part.SetModified(true);
    picture.Canvas()->Draw(r.Left - all.Left, r.Top - all.Top, &part);
  }
  auto* image = MakeComponent<TImage>(owner);
  image->Picture()->Assign(&picture);
  image->SetBounds(0, 0, all.Width(), all.Height());
  return image;
}
