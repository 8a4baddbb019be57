#pragma once
// TLabelNote: a label that carries a list of alternative texts and shows one of them, chosen by
// position (TextIndex) or by name (NameIndex). The language translation translates the texts of
// its items; the label shows a translated text once an item is chosen again.
#include <string>

#include "platform/vcl/collection.h"
#include "platform/vcl/std_ctrls.h"

class TLabelNote;

// One text of a label note; a new item's text is "Text_" and its index, its name empty.
class TLabelItem : public TCollectionItem {
 public:
  explicit TLabelItem(TCollection* collection);

  const std::string& Text() const { return text_; }
  void SetText(const std::string& text) { text_ = text; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  std::string GetDisplayName() const override { return text_; }

 protected:
  // Another label item gets the text only (its name stays).
  void AssignTo(TPersistent* dest) override;

 private:
  std::string text_;
  std::string name_;
};

class TLabelCollection : public TOwnedCollection {
 public:
  explicit TLabelCollection(TLabelNote* owner);
  // The item at the index (EListError outside the items).
  TLabelItem* Items(int index) const { return static_cast<TLabelItem*>(TCollection::Items(index)); }
  TLabelItem* Add() { return static_cast<TLabelItem*>(TCollection::Add()); }
};

class TLabelNote : public TLabel {
 public:
  explicit TLabelNote(TComponent* owner);

  // The Name of the item shown; empty while none is chosen. EListError when TextIndex (stored
  // while loading) lies outside the items.
  std::string NameIndex() const;
  // Shows the first item with exactly that name; nothing when none has it.
  void SetNameIndex(const std::string& name);
  // The position of the item shown; -1 for none.
  int TextIndex() const { return text_index_; }
  // Shows the item's text as the caption; an index outside the items is ignored. While the
  // label is loading from its form the index is only stored.
  void SetTextIndex(int index);
  TLabelCollection* Items() { return &items_; }
  void SetItems(TLabelCollection* items) { items_.Assign(items); }

 private:
  TLabelCollection items_;
  int text_index_ = -1;
};
