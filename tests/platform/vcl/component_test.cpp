// Components: ownership and freeing order, names, notifications; collections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/collection.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/graphics.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// Kept outside the probes so that their destructors can still write to it and a test can read it
// after they are gone.
std::vector<std::string> g_log;

// Records its own life in g_log and what it hears about other components in its members. The
// stored pointers do not own anything, and those in inserted are not cleared when a component
// goes.
class TProbe : public TComponent {
 public:
  explicit TProbe(TComponent* owner) : TComponent(owner) {}
  ~TProbe() override { g_log.push_back("delete " + Name()); }
  void BeforeDestruction() override {
    // Runs while the object is still a TProbe (its own override is reached).
    if (!ComponentState().Contains(csDestroying)) g_log.push_back("before " + Name());
    TComponent::BeforeDestruction();
  }
  void Loaded() override {
    g_log.push_back("loaded " + Name());
    TComponent::Loaded();
  }
  TComponent* watched = nullptr;
  std::vector<std::string> heard;
  std::vector<TComponent*> inserted;

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    // Probe sets the name after construction, so a new component is normally still nameless at its
    // insertion and the line is just "insert ". That is why insertions are also kept as pointers.
    heard.push_back((operation == opInsert ? "insert " : "remove ") + component->Name());
    if (operation == opInsert) inserted.push_back(component);
    if (operation == opRemove && component == watched) watched = nullptr;
  }
};

TProbe* Probe(TComponent* owner, const std::string& name) {
  TProbe* p = MakeComponent<TProbe>(owner);
  p->SetName(name);
  return p;
}

class ComponentTest : public ::testing::Test {
 protected:
  // The log is shared by all tests in the process, so each one starts by emptying it.
  void SetUp() override { g_log.clear(); }
};

}  // namespace

TEST_F(ComponentTest, OwnerFreesWhatItOwnsLastMadeFirst) {
  {
    TComponentPtr<TProbe> owner = MakeOwned<TProbe>();
    owner->SetName("Owner");
    Probe(owner.get(), "A");
    Probe(owner.get(), "B");
    TProbe* c = Probe(owner.get(), "C");
    EXPECT_EQ(owner->ComponentCount(), 3);
    EXPECT_EQ(c->ComponentIndex(), 2);
    EXPECT_EQ(owner->FindComponent("b"), owner->Components(1));  // names compare without case
    // Drops the lines from setting up, so that leaving the scope is what fills the log compared
    // below.
    g_log.clear();
  }
  // The owner's line comes last, which means its children are freed before its own destructor body
  // runs, not afterwards in the base class.
  EXPECT_EQ(g_log, (std::vector<std::string>{"before Owner", "delete C", "delete B", "delete A", "delete Owner"}));
}

TEST_F(ComponentTest, FreeingEarlyLeavesTheOwnerAndTellsTheOthers) {
  TComponentPtr<TProbe> owner = MakeOwned<TProbe>();
  TProbe* a = Probe(owner.get(), "A");
  TProbe* b = Probe(owner.get(), "B");
  // A hears of B but not of itself, so its list holds one entry.
  EXPECT_EQ(a->inserted, (std::vector<TComponent*>{b}));  // the others hear of each insertion
  // From here b points to freed memory; the checks below read only what the survivors recorded.
  b->Free();
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(owner->heard.back(), "remove B");
  EXPECT_EQ(a->heard.back(), "remove B");
}

TEST_F(ComponentTest, FreeNotificationAcrossOwners) {
  TComponentPtr<TProbe> form1 = MakeOwned<TProbe>();
  TComponentPtr<TProbe> form2 = MakeOwned<TProbe>();
  TProbe* watcher = Probe(form1.get(), "Watcher");
  TProbe* target = Probe(form2.get(), "Target");
  watcher->watched = target;
  // The two have different owners, so without this request the watcher would not be told that the
  // target goes and would keep a dangling pointer.
  target->FreeNotification(watcher);
  target->Free();
  EXPECT_EQ(watcher->watched, nullptr);
  // Both ways: freeing the watcher is told to a component it asked about.
  TProbe* other = Probe(form2.get(), "Other");
  other->FreeNotification(watcher);
  watcher->Free();
  EXPECT_EQ(other->heard.back(), "remove Watcher");
}

TEST_F(ComponentTest, NamesAreValidatedAndUnique) {
  TComponentPtr<TProbe> owner = MakeOwned<TProbe>();
  TProbe* a = Probe(owner.get(), "btnOK");
  TProbe* b = MakeComponent<TProbe>(owner.get());
  // Three separate rules are tried: a clash that differs only in case, a leading digit, and a
  // space inside the name.
  EXPECT_THROW(b->SetName("BTNOK"), EComponentError);
  EXPECT_THROW(b->SetName("1abc"), EComponentError);
  EXPECT_THROW(b->SetName("has space"), EComponentError);
  b->SetName("_x1");
  a->SetName("btnOK");  // its own name again is fine
  EXPECT_EQ(owner->FindComponent("_X1"), b);
  EXPECT_EQ(owner->FindComponent(""), nullptr);
}

TEST_F(ComponentTest, ClassNameIsTheMostDerivedClass) {
  TComponentPtr<TTimer> timer = MakeOwned<TTimer>();
  EXPECT_EQ(timer->ClassName(), "TTimer");
  TComponent* base = timer.get();
  EXPECT_EQ(base->ClassName(), "TTimer");
}

TEST_F(ComponentTest, AssignOfUnrelatedClassesRaisesTheLibrarysError) {
  TFont font;
  TPen pen;
  try {
    font.Assign(&pen);
    // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TPen to a TFont");
  }
}

// A font assigned another keeps its handle while the description stays (only the colour, which
// the handle does not hold, differs); any other difference gives a handle of the new description.
// Either way its watchers hear of the change.
TEST_F(ComponentTest, AFontAssignedTheSameDescriptionKeepsItsHandle) {
  // The change is a plain function pointer, which the lambdas in the table convert to because they
  // capture nothing.
  struct Case {
    const char* name;
    void (*change)(TFont& source);
    bool kept;
  };
  const Case cases[] = {
      {"nothing", [](TFont&) {}, true},
      {"colour", [](TFont& f) { f.SetColor(clRed); }, true},
      {"height", [](TFont& f) { f.SetHeight(-17); }, false},
      {"name", [](TFont& f) { f.SetName("DejaVu Sans"); }, false},
      {"style", [](TFont& f) { f.SetStyle(TFontStyles{fsBold}); }, false},
      {"quality", [](TFont& f) { f.SetQuality(fqNonAntialiased); }, false},
  };
  for (const Case& c : cases) {
    TFont font;
    TFont source;
    c.change(source);
    int heard = 0;
    font.OnChange = [&heard](TObject*) { ++heard; };
    // The handle is fetched before the assignment so that there is one to keep or replace.
    const HFONT before = font.Handle();
    font.Assign(&source);
    // Even the row that changes nothing expects one call, as the event follows the assignment and
    // not a difference.
    EXPECT_EQ(heard, 1) << c.name;
    EXPECT_EQ(font.Color(), source.Color()) << c.name;
    LOGFONT made;
    // Reads the description back from the handle itself, so a stale handle would fail the checks
    // below even if the font object's own fields were right.
    ASSERT_TRUE(GetObject(font.Handle(), made)) << c.name;
    EXPECT_EQ(made.lfHeight, source.Height()) << c.name;
    EXPECT_EQ(made.lfFaceName, source.Name()) << c.name;
    EXPECT_EQ(made.lfWeight, source.LogFont().lfWeight) << c.name;
    EXPECT_EQ(made.lfQuality, source.LogFont().lfQuality) << c.name;
    if (c.kept) {
      EXPECT_EQ(font.Handle(), before) << c.name;
    }
  }
}

namespace {

class TNamedItem : public TCollectionItem {
 public:
  explicit TNamedItem(TCollection* collection) : TCollectionItem(collection) {
    // The base constructor has already put the item into the collection, so the count includes it:
    // the first item sees 1 and becomes "Item_0". Without a collection the number is also 0.
    name = "Item_" + std::to_string(collection != nullptr ? collection->Count() - 1 : 0);
  }
  std::string GetDisplayName() const override { return name; }
  // Copies the value but not the name, so a copied item keeps the name it got when made. Other
  // sources are left to the base class.
  void Assign(TPersistent* source) override {
    if (auto* other = dynamic_cast<TNamedItem*>(source)) {
      value = other->value;
      return;
    }
    TCollectionItem::Assign(source);
  }
  std::string name;
  int value = 0;
};

class TCountingCollection : public TCollection {
 public:
  // The collection makes its items from this class, which is what allows the tests to static_cast
  // the result of Add and Items.
  TCountingCollection() : TCollection(ItemClass<TNamedItem>()) {}
  int updates = 0;

 protected:
  void Update(TCollectionItem*) override { ++updates; }
};

}  // namespace

TEST_F(ComponentTest, CollectionsKeepOrderAndCopyItemByItem) {
  TCountingCollection c;
  auto* first = static_cast<TNamedItem*>(c.Add());
  auto* second = static_cast<TNamedItem*>(c.Add());
  second->value = 7;
  EXPECT_EQ(first->GetDisplayName(), "Item_0");
  EXPECT_EQ(second->GetDisplayName(), "Item_1");
  // Moving the second item to the front makes the order second, first, and the copy below must
  // keep that order.
  second->SetIndex(0);
  EXPECT_EQ(c.Items(0), second);
  EXPECT_EQ(first->Index(), 1);

  TCountingCollection copy;
  copy.BeginUpdate();
  copy.Assign(&c);
  EXPECT_EQ(copy.updates, 0);  // held back while updating
  copy.EndUpdate();
  EXPECT_EQ(copy.updates, 1);
  ASSERT_EQ(copy.Count(), 2);
  // The value 7 sits on the item that was moved to the front, so finding it at index 0 shows that
  // both order and content were copied.
  EXPECT_EQ(static_cast<TNamedItem*>(copy.Items(0))->value, 7);
  c.Delete(0);
  EXPECT_EQ(c.Count(), 1);
  EXPECT_THROW(c.Items(1), EListError);
}

TEST_F(ComponentTest, AnItemKnowsItsIndexWhateverMovedOrWentBeforeIt) {
  TCountingCollection c;
  std::vector<TCollectionItem*> items;
  for (int i = 0; i < 8; ++i) items.push_back(c.Add());
  // Compares the collection with the vector, which repeats each change by hand, and checks both
  // directions: item to index and index to item.
  const auto expect_places = [&](const char* after) {
    SCOPED_TRACE(after);
    ASSERT_EQ(c.Count(), static_cast<int>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i]->Index(), static_cast<int>(i));
      EXPECT_EQ(c.Items(static_cast<int>(i)), items[i]);
    }
  };
  expect_places("adding");
  c.Delete(2);
  items.erase(items.begin() + 2);
  expect_places("deleting from the middle");
  TCollectionItem* moved = items[5];
  moved->SetIndex(1);
  // Of seven items, the one at 5 goes to 1. Erasing it first does not shift position 1, so the
  // insertion point stays right.
  items.erase(items.begin() + 5);
  items.insert(items.begin() + 1, moved);
  expect_places("moving one forward");
  TCollectionItem* taken = items[0];
  // Leaving a collection does not free the item, so taken remains usable until another collection
  // takes it in.
  taken->SetCollection(nullptr);
  items.erase(items.begin());
  EXPECT_EQ(taken->Index(), -1);
  expect_places("taking the first out");
  // In another collection it stands at that one's end.
  TCountingCollection other;
  other.Add();
  taken->SetCollection(&other);
  EXPECT_EQ(taken->Index(), 1);
  // From the last: each goes from the end.
  while (!items.empty()) {
    // Six items are left at this point, and the last round checks the empty collection too.
    c.Delete(c.Count() - 1);
    items.pop_back();
    expect_places("deleting the last");
  }
}
