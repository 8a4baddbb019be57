#pragma once
// Collections: an owned, ordered list of items of one class (the picture items of an image
// note, the links of an HTML label, the items of a label note), which forms fill and the
// language translation walks by index.
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/classes.h"

class TCollection;

class TCollectionItem : public TPersistent {
 public:
  // Joins the collection at its end (null: none).
  explicit TCollectionItem(TCollection* collection);
  ~TCollectionItem() override;

  TCollection* Collection() const { return collection_; }
  void SetCollection(TCollection* collection);
  int Index() const;
  void SetIndex(int index);  // moves the item
  int ID() const { return id_; }
  // The text a designer shows; the class name by default.
  virtual std::string GetDisplayName() const;

 protected:
  // Tells the collection (all items when `all_items`).
  void Changed(bool all_items);

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
  int id_ = 0;
  // Where the item stood when last looked at: a collection of many items answers Index, and
  // takes an item out from its end, without walking all of them.
  mutable int index_hint_ = -1;
};

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollection : public TPersistent {
 public:
  using TItemFactory = std::function<TCollectionItem*(TCollection*)>;
  // The items Add makes: ItemClass<TPictureItem>().
  template <class T>
  static TItemFactory ItemClass() {
    return [](TCollection* c) -> TCollectionItem* { return new T(c); };
  }

  explicit TCollection(TItemFactory item_class);
  ~TCollection() override;

  int Count() const { return static_cast<int>(items_.size()); }
  TCollectionItem* Items(int index) const;
  TCollectionItem* Add();
  TCollectionItem* Insert(int index);
  void Delete(int index);
  void Clear();
  TCollectionItem* FindItemID(int id) const;
  void BeginUpdate() { ++update_count_; }
  void EndUpdate();
  int UpdateCount() const { return update_count_; }
  // A collection of the same kind: its items are cleared and remade from the source's, item by
  // item with Assign.
  void Assign(TPersistent* source) override;
  virtual TPersistent* GetOwner() const { return nullptr; }

 protected:
  friend class TCollectionItem;
  // Something changed (item null: all of it); runs when no update is open.
  virtual void Update(TCollectionItem* item) {}
  virtual void Notify(TCollectionItem* item, TCollectionNotification action) {}
  void Changed();

 private:
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);
  // The item's position (-1: not in the collection).
  int PositionOf(const TCollectionItem* item) const;
  void MoveItem(TCollectionItem* item, int index);

  TItemFactory item_class_;
  std::vector<TCollectionItem*> items_;  // owned
  int next_id_ = 0;
  int update_count_ = 0;
};

// A collection that knows its owner (the component whose property it is).
class TOwnedCollection : public TCollection {
 public:
  TOwnedCollection(TPersistent* owner, TItemFactory item_class) : TCollection(std::move(item_class)), owner_(owner) {}
  TPersistent* GetOwner() const override { return owner_; }

 private:
  TPersistent* owner_;
};
