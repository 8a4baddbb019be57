#pragma once
// TSkProgressBar: a paint box that draws a nine-slice background picture over its whole area and
// over it a nine-slice bar picture as wide as Position says between Min and Max (rounded up, and
// never narrower than the bar picture's left and right margins together). Values are not
// clamped or checked: a position at or below Min draws no bar, one above Max a full bar, and no
// bar is drawn while Max is not above Min.
#include "controls/design_rect.h"
#include "platform/vcl/ext_ctrls.h"

class TSkProgressBar : public TPaintBox {
 public:
  explicit TSkProgressBar(TComponent* owner);
  ~TSkProgressBar() override;

  int Max() const { return max_; }
  void SetMax(int value);
  int Min() const { return min_; }
  void SetMin(int value);
  int Position() const { return position_; }
  void SetPosition(int value);

  TPicture* ImgBackground() { return &img_background_; }
  void SetImgBackground(TPicture* picture) { img_background_.Assign(picture); }
  TDesignRect* ImgBackgroundOption() { return &img_background_option_; }
  void SetImgBackgroundOption(TDesignRect* option) { img_background_option_.Assign(option); }
  TPicture* ImgBar() { return &img_bar_; }
  void SetImgBar(TPicture* picture) { img_bar_.Assign(picture); }
  TDesignRect* ImgBarOption() { return &img_bar_option_; }
  void SetImgBarOption(TDesignRect* option) { img_bar_option_.Assign(option); }

 protected:
  void Paint() override;

 private:
  void SetValue(int& field, int value);
  void SkinChanged(TObject* sender);
  // Where the bar is drawn in the client area; empty when there is no bar.
  TRect BarRect();

  int max_ = 100;
  int min_ = 0;
  int position_ = 0;
  TPicture img_background_;
  TDesignRect img_background_option_;
  TPicture img_bar_;
  TDesignRect img_bar_option_;
};
