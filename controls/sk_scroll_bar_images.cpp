/*
 * Passes picture and option access on to the bar and keeps only the two design rects itself. Until
 * SetBar has been called, reads give null or false and writes are dropped. A change to either
 * design rect comes back through its OnChange to DesignRectChanged, which fills in automatic
 * margins and has the bar repainted.
 */
#include "controls/sk_scroll_bar_images.h"

#include "controls/sk_scroll_bar_ex.h"

// Both handlers capture this, so the object must stay at its address for as long as its design
// rects can report changes.
TSkScrollBarImages::TSkScrollBarImages() {
  scroll_bg_option_.OnChange = [this](TObject* sender) { DesignRectChanged(sender); };
  track_option_.OnChange = [this](TObject* sender) { DesignRectChanged(sender); };
}

TPicture* TSkScrollBarImages::GetPicture(int index) const { return bar_ != nullptr ? bar_->Picture(index) : nullptr; }

void TSkScrollBarImages::SetPicture(int index, TPicture* picture) {
  if (TPicture* own = GetPicture(index)) own->Assign(picture);
}

bool TSkScrollBarImages::GetOption(int index) const { return bar_ != nullptr && bar_->GetOption(index); }

void TSkScrollBarImages::SetOption(int index, bool value) {
  if (bar_ != nullptr) bar_->SetOption(index, value);
}

// Without a bar every source is ignored, even one of a foreign type that would otherwise reach the
// base class.
void TSkScrollBarImages::Assign(TPersistent* source) {
  if (source == this || bar_ == nullptr) return;
  if (source == nullptr) {
    bar_->SetParentColor(true);
    for (int i = 0; i < kScrollBarPictureCount; ++i) GetPicture(i)->Assign(nullptr);
    return;
  }
  if (auto* other = dynamic_cast<TSkScrollBarImages*>(source)) {
    if (other->bar_ == nullptr) return;
    // AutoSize stays off while the pictures arrive one by one; the option loop below then brings
    // in the source's value.
    bar_->SetOption(kOptionAutoSize, false);
    for (int i = 0; i < kScrollBarPictureCount; ++i) GetPicture(i)->Assign(other->GetPicture(i));
    // Relies on the option indexes being consecutive from kOptionAutoArrow to kOptionAutoCenter.
    for (int index = kOptionAutoArrow; index <= kOptionAutoCenter; ++index) SetOption(index, other->GetOption(index));
    bar_->SetColor(other->bar_->Color());
    return;
  }
  TPersistent::Assign(source);
}

void TSkScrollBarImages::DesignRectChanged(TObject* sender) {
  // Asked for automatic margins, a design rect takes a third of its picture on every side.
  auto thirds = [](TDesignRect& option, const TPicture* picture) {
    // A picture of 30 by 12 gives margins of 10 and 4.
    if (picture != nullptr) option.SetMargins(picture->Width() / 3, picture->Height() / 3, -1000, -1000);
  };
  if (sender == &scroll_bg_option_ && scroll_bg_option_.AutoMarginsRequested()) thirds(scroll_bg_option_, ScrollBg());
  if (sender == &track_option_) {
    if (track_option_.AutoMarginsRequested()) thirds(track_option_, TrackCenter());
    // Only the thumb's rect leads to a new layout, and only at design time; otherwise a repaint is
    // enough.
    if (bar_ != nullptr && bar_->Designing()) bar_->CalcLayout();
  }
  if (bar_ != nullptr && !bar_->LoadingOrReading()) bar_->Invalidate();
}
