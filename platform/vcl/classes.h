#pragma once
// The class library's component model: persistent objects that can be assigned, and components
// with an owner, a name and a life tied to their owner.
//
// Ownership: a component made with an owner is freed by that owner (last made, first freed),
// unless it is freed earlier. Make components with MakeComponent (owner given) or MakeOwned
// (no owner; the TComponentPtr frees it); free one early with Free(). Freeing runs
// BeforeDestruction while the whole object still exists (its overrides see their own class),
// then the destructors; freeing with plain delete runs the same clean-up from the destructors.
//
// Notifications: when a component is inserted or removed, its owner and the owner's other
// components get Notification(component, opInsert / opRemove). A component that must learn of
// the freeing of a component it is not owned with calls FreeNotification on it. Loading: a
// component built by the form builder carries csLoading (and csReading while its properties
// are set) until Loaded runs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/tobject.h"
#include "platform/base/utf.h"
#include "platform/vcl/sets.h"

// Events: method pointers of the class library, as function objects.
using TNotifyEvent = std::function<void(TObject* sender)>;

// Errors of the class library (texts as its own).
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};
class EComponentError : public Exception {
 public:
  using Exception::Exception;
};
class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};
class EListError : public Exception {
 public:
  using Exception::Exception;
};
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};
// Memory that could not be had (a picture buffer too large for the process).
class EOutOfMemory : public Exception {
 public:
  using Exception::Exception;
};
// The silent exception: it unwinds like any other, and the application shows nothing for it.
class EAbort : public Exception {
 public:
  using Exception::Exception;
};
[[noreturn]] void Abort();
// "List index out of bounds (5)"
[[noreturn]] void RaiseListIndexError(std::int64_t index);

class TPersistent : public TObject {
 public:
  // Copies what the source holds. The default asks the source (AssignTo); a class that knows
  // neither raises EConvertError "Cannot assign a <source class> to a <own class>".
  virtual void Assign(TPersistent* source);

 protected:
  friend class TPersistentAccess;
  virtual void AssignTo(TPersistent* dest);
  [[noreturn]] void AssignError(TPersistent* source);
};

enum TComponentStateFlag {
  csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor, csUpdating, csFixups,
  csFreeNotification, csInline, csDesignInstance
};
using TComponentState = TSet<TComponentStateFlag>;
enum TComponentStyleFlag { csInheritable, csCheckPropAvail, csSubComponent, csTransient };
using TComponentStyle = TSet<TComponentStyleFlag>;
enum TOperation { opInsert, opRemove };

class TComponent;

// What the form builder hands to ReadState: the form being built (root), the parent the
// component is declared in (a windowed control, or null), and the declared properties.
class TBuildReader {
 public:
  TBuildReader(TComponent* root, TComponent* parent, std::function<void()> properties)
      : root_(root), parent_(parent), properties_(std::move(properties)) {}
  TComponent* Root() const { return root_; }
  TComponent* Parent() const { return parent_; }
  // Sets the declared properties (once).
  void ApplyProperties(TComponent&) {
    if (properties_) {
      auto properties = std::move(properties_);
      properties_ = nullptr;
      properties();
    }
  }

 private:
  TComponent* root_;
  TComponent* parent_;
  std::function<void()> properties_;
};

// Frees a component (BeforeDestruction, then delete); for unique_ptr.
struct TFreeComponent {
  void operator()(TComponent* component) const;
};
template <class T>
using TComponentPtr = std::unique_ptr<T, TFreeComponent>;

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // Runs after the most derived constructor (MakeComponent calls it).
  virtual void AfterConstruction() {}
  // Runs before the destructors when the component is freed: owned components go, free
  // notifications are sent, the owner forgets it. Overrides do their part, then call the base.
  virtual void BeforeDestruction();
  void Free();

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  // A valid identifier (or empty), unique among the owner's components (ASCII case ignored):
  // EComponentError otherwise.
  virtual void SetName(const std::string& name);
  std::intptr_t Tag() const { return tag_; }
  void SetTag(std::intptr_t tag) { tag_ = tag; }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const;
  const std::vector<TComponent*>& ComponentList() const { return components_; }
  int ComponentIndex() const;  // position in the owner's list, -1 without owner
  // The owned component with that name (ASCII case ignored), or null.
  TComponent* FindComponent(std::string_view name) const;

  TComponentState ComponentState() const { return state_; }
  TComponentStyle ComponentStyle() const { return style_; }
  void SetComponentStyle(TComponentStyle style) { style_ = style; }
  void SetSubComponent(bool sub) { style_.Set(csSubComponent, sub); }

  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  void DestroyComponents();
  // Marks this component and the ones it owns as being destroyed.
  void Destroying();

  // `component` will call Notification(this-or-it, opRemove) on the other when freed.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // Loading (the form builder): BeginLoading marks csLoading and csReading; EndReading drops
  // csReading; Loaded drops csLoading (overrides finish what waited for the properties).
  void BeginLoading() { state_ += TComponentState{csLoading, csReading}; }
  void EndReading() { state_ -= csReading; }
  virtual void Loaded();
  // Called by the form builder for a component being built: sets what it declares (the base
  // applies the declared properties; controls take their parent first).
  virtual void ReadState(TBuildReader& reader);

  void SetDesigning(bool designing) { state_.Set(csDesigning, designing); }

 protected:
  virtual void Notification(TComponent* component, TOperation operation);
  void SetComponentState(TComponentState state) { state_ = state; }
  void IncludeState(TComponentStateFlag flag) { state_ += flag; }
  void ExcludeState(TComponentStateFlag flag) { state_ -= flag; }

 private:
  friend class TComponentNotifier;
  void RemoveFromList(TComponent* component);
  void RemoveFreeNotifications();

  TComponent* owner_ = nullptr;
  std::string name_;
  std::intptr_t tag_ = 0;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> free_notifies_;
  TComponentState state_;
  TComponentStyle style_{csInheritable};
  bool destruction_done_ = false;
};

// Sends a notification to a component from outside its class (Notification is protected as in
// the class library; code that stands in for the library's internals uses this).
class TComponentNotifier {
 public:
  static void Notify(TComponent* target, TComponent* component, TOperation operation) {
    target->Notification(component, operation);
  }
};

// Makes a component (owner first among the arguments) and runs AfterConstruction. With an owner
// the owner frees it; without one the caller must Free it (prefer MakeOwned).
template <class T, class... Args>
T* MakeComponent(Args&&... args) {
  T* component = new T(std::forward<Args>(args)...);
  try {
    component->AfterConstruction();
  } catch (...) {
    component->Free();
    throw;
  }
  return component;
}
// A component without owner, freed by the returned pointer.
template <class T, class... Args>
TComponentPtr<T> MakeOwned(Args&&... args) {
  return TComponentPtr<T>(MakeComponent<T>(nullptr, std::forward<Args>(args)...));
}
// Frees the component and clears the pointer (nothing for null).
template <class T>
void FreeAndNil(T*& component) {
  T* c = component;
  component = nullptr;
  if (c != nullptr) c->Free();
}

// Valid names: a letter or "_" first, then letters, digits and "_".
bool IsValidIdent(std::string_view name);
