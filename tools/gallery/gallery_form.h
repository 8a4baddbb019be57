#pragma once
// The gallery's window: the sections laid out in a scroll box on the program's page colour.
#include <string>

#include "platform/vcl/forms.h"

struct TGalleryOptions {
  std::string section;  // only sections whose name holds this (any case)
  int scale = 1;        // 2: the pictures for scaled screens
  int width = 1280;
  int height = 960;
  bool fit_content = false;  // the window as tall as everything it shows (for a PNG of it all)
};

class TGalleryForm : public TForm {
 public:
  TGalleryForm(TComponent* owner, const TGalleryOptions& options);
  // The height of everything shown.
  int ContentHeight() const { return content_height_; }
  TScrollBox* Content() const { return content_; }

 private:
  TScrollBox* content_ = nullptr;
  int content_height_ = 0;
};
