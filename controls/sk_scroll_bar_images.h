#pragma once
// TSkScrollBarImages: the skin of a skinned scroll bar as one object (the bar's AllSkinImage):
// its thirteen pictures by index or name, the nine-slice options of the track background and of
// the thumb, and the five Boolean options. The pictures and options live in the bar; this object
// reads and writes them, so assigning one bar's skin object into another's copies the skin.
#include "controls/design_rect.h"
#include "controls/scroll_bar_types.h"
#include "platform/vcl/graphic.h"

class TSkScrollBarEx;

class TSkScrollBarImages : public TPersistent {
 public:
  TSkScrollBarImages();

  // The bar this skin belongs to (set by the bar right after making it).
  TSkScrollBarEx* Bar() const { return bar_; }
  void SetBar(TSkScrollBarEx* bar) { bar_ = bar; }

  // Pictures 0 .. 12 (TScrollBarPicture): the bar's picture object (null for another index or
  // without a bar); SetPicture assigns into it (null clears it).
  TPicture* GetPicture(int index) const;
  void SetPicture(int index, TPicture* picture);
  TPicture* BtnLeft() const { return GetPicture(sbpBtnLeft); }
  TPicture* BtnLeftHot() const { return GetPicture(sbpBtnLeftHot); }
  TPicture* BtnRight() const { return GetPicture(sbpBtnRight); }
  TPicture* BtnRightHot() const { return GetPicture(sbpBtnRightHot); }
  TPicture* ScrollBgTop() const { return GetPicture(sbpScrollBgTop); }
  TPicture* ScrollBg() const { return GetPicture(sbpScrollBg); }
  TPicture* ScrollBgBottom() const { return GetPicture(sbpScrollBgBottom); }
  TPicture* TrackTop() const { return GetPicture(sbpTrackTop); }
  TPicture* TrackTopHot() const { return GetPicture(sbpTrackTopHot); }
  TPicture* TrackCenter() const { return GetPicture(sbpTrackCenter); }
  TPicture* TrackCenterHot() const { return GetPicture(sbpTrackCenterHot); }
  TPicture* TrackBottom() const { return GetPicture(sbpTrackBottom); }
  TPicture* TrackBottomHot() const { return GetPicture(sbpTrackBottomHot); }

  // Options 1000 .. 1004 (kOptionAutoArrow ...) of the bar; other indexes read false and are
  // ignored when set.
  bool GetOption(int index) const;
  void SetOption(int index, bool value);

  // Nine-slice margins of ScrollBg and of TrackCenter (empty: the picture is stretched whole).
  // Asked for automatic margins (SetEmpty(false)), each takes a third of its picture.
  TDesignRect* ScrollBg_Option() { return &scroll_bg_option_; }
  TDesignRect* Track_Option() { return &track_option_; }
  void SetScrollBg_Option(TDesignRect* option) { scroll_bg_option_.Assign(option); }
  void SetTrack_Option(TDesignRect* option) { track_option_.Assign(option); }

  // Null: the bar takes its parent's colour and all thirteen pictures are cleared. Another skin
  // object: its pictures, its five options (AutoSize last in effect, as in the source) and its
  // bar's colour; the design rects are not copied. Anything else: the class library's error.
  void Assign(TPersistent* source) override;

 private:
  void DesignRectChanged(TObject* sender);

  TDesignRect scroll_bg_option_;
  TDesignRect track_option_;
  TSkScrollBarEx* bar_ = nullptr;
};
