#pragma once
// TImageNote: an image that carries a collection of named pictures and shows the one ImageIndex
// selects (the check boxes of the category menus, search-field frames with a hover picture, the
// header picture of each view). While the note is loaded from its form, ImageIndex is only
// stored: the form stores the matching Picture as well.
//
// Locked: the note's bounds are recorded and, in the designer, put back whenever it is moved or
// sized.
#include <string>

#include "platform/vcl/collection.h"
#include "platform/vcl/ext_ctrls.h"

class TImageNote;

// One picture of a note; a new item is named "Picture_" and its index.
class TPictureItem : public TCollectionItem {
 public:
  explicit TPictureItem(TCollection* collection);

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  TPicture* Picture() { return &picture_; }
  void SetPicture(TPicture* picture) { picture_.Assign(picture); }
  std::string GetDisplayName() const override { return name_; }

 protected:
  // Another picture item gets the picture only (its name stays).
  void AssignTo(TPersistent* dest) override;

 private:
  std::string name_;
  TPicture picture_;
};

class TPictureCollection : public TOwnedCollection {
 public:
  explicit TPictureCollection(TImageNote* owner);
  TImageNote* Note() const { return note_; }
  // The item at the index (EListError outside the items).
  TPictureItem* Items(int index) const { return static_cast<TPictureItem*>(TCollection::Items(index)); }
  TPictureItem* GetItem(int index) const { return Items(index); }
  TPictureItem* Add() { return static_cast<TPictureItem*>(TCollection::Add()); }

 private:
  TImageNote* note_;
};

class TImageNote : public TImage {
 public:
  explicit TImageNote(TComponent* owner);

  int ImageIndex() const { return image_index_; }
  // An index of an item shows its picture; -1 clears the picture; any other value is ignored.
  virtual void SetImageIndex(int index);
  TPictureCollection* Items() { return &items_; }
  void SetItems(TPictureCollection* items) { items_.Assign(items); }
  bool Locked() const { return locked_; }
  // On: the current bounds become the locked bounds.
  virtual void SetLocked(bool on);
  // While Locked, puts back any of the locked bounds that changed.
  virtual void RestoreLockedBounds();

  // The form's bounds are the ones to keep.
  void Loaded() override;
  // Its pictures (a check box, a radio button) fill it: the focus mark stands clear of them, and
  // of its caption's text when it has one (see SetFocusCaption).
  TRect FocusMarkRect() override;
  // The label that captions the note (a radio button's or a check box's text beside it, on the
  // same parent): the focus mark holds both, as a desktop frames a check box with its caption.
  TControl* FocusCaption() const { return focus_caption_; }
  void SetFocusCaption(TControl* caption);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TControl* focus_caption_ = nullptr;
  int image_index_ = -1;
  TPictureCollection items_;
  bool locked_ = false;
  TRect locked_bounds_;
};
