#pragma once
// TLVPicture: a skin picture of the list view; a change of its image invalidates the view (while
// the view is not reading its form).
#include "platform/vcl/graphic.h"

class TSkListView;

class TLVPicture : public TPicture {
 public:
  explicit TLVPicture(TSkListView* view) : View(view) {}
  ~TLVPicture() override { View = nullptr; }

  // Null: the picture invalidates nothing.
  TSkListView* View;

 protected:
  void Changed(TObject* sender) override;
};
