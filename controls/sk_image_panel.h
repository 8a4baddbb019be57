#pragma once
// TSkImagePanel: a container that paints a collection of positioned pictures as its background,
// in collection order over its colour. Each TImageItem has a rectangle by its Align (top,
// bottom, left or right strip, the whole panel, or its own Left, Top, Width and Height) and is
// drawn at its natural size at that rectangle's corner, or stretched into it.
#include <string>

#include "platform/vcl/collection.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/graphic.h"

class TSkImagePanel;

class TImageItem : public TCollectionItem {
 public:
  // A new item is named "Image_" and its index and is as large as its panel.
  explicit TImageItem(TCollection* collection);

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  TPicture* Picture() { return &picture_; }
  void SetPicture(TPicture* picture) { picture_.Assign(picture); }
  int Top() const { return top_; }
  void SetTop(int top);
  int Left() const { return left_; }
  void SetLeft(int left);
  int Width() const { return width_; }
  void SetWidth(int width);
  int Height() const { return height_; }
  void SetHeight(int height);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool on);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  TSkImagePanel* Panel() const { return panel_; }
  std::string GetDisplayName() const override { return name_; }

  // Where the item is drawn on a panel of panel_width x panel_height.
  TRect ItemRect(int panel_width, int panel_height) const;

 protected:
  // Another image item gets the picture only.
  void AssignTo(TPersistent* dest) override;

 private:
  template <class T>
  void Store(T& field, T value);

  TSkImagePanel* panel_;
  std::string name_;
  TPicture picture_;
  int top_ = 0;
  int left_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool stretch_ = false;
  TAlign align_ = alNone;
  bool visible_ = true;
};

class TImageCollection : public TOwnedCollection {
 public:
  explicit TImageCollection(TSkImagePanel* owner);
  TSkImagePanel* Panel() const { return panel_; }
  TImageItem* Items(int index) const { return static_cast<TImageItem*>(TCollection::Items(index)); }
  TImageItem* Add() { return static_cast<TImageItem*>(TCollection::Add()); }

 protected:
  // A change of the items repaints the panel.
  void Update(TCollectionItem* item) override;

 private:
  TSkImagePanel* panel_;
};

class TSkImagePanel : public TCustomControl {
 public:
  explicit TSkImagePanel(TComponent* owner);
  ~TSkImagePanel() override;

  TImageCollection* Items() { return &items_; }
  void SetItems(TImageCollection* items) { items_.Assign(items); }

 protected:
  // The colour, then every item in collection order.
  void Paint() override;

 private:
  void PaintItem(TCanvas* canvas, TImageItem& item);
  TImageCollection items_;
};
