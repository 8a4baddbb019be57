#pragma once
// Forms and frames are built in code with this builder, the way a form resource would build
// them: each component gets its owner (the form), its name (the one the language translation
// and the end-to-end checks look up), its parent and its properties and handlers, while it
// carries csLoading; Done then calls Loaded on every component built, in the order they were
// made, so that what waits for a complete form runs once.
//
//   TFormBuilder b(this);
//   lblTitle = b.Add<TLabel>("lblTitle", this, [&](TLabel& l) {
//     l.SetBounds(38, 11, 60, 13);
//     l.SetCaption("Tovalin");
//   });
//   btnOK = b.Add<TPanel>("btnOK", pnlBottom, [&](TPanel& p) { p.OnClick = [this](TObject* s) { btnOKClick(s); }; });
//   b.Done();
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/controls.h"

class TFormBuilder {
 public:
  // Starts building into the root (a form or frame), which carries csLoading until Done.
  explicit TFormBuilder(TComponent* root);
  ~TFormBuilder();
  TFormBuilder(const TFormBuilder&) = delete;
  TFormBuilder& operator=(const TFormBuilder&) = delete;

  // Makes a component owned by the root, named `name` and placed in `parent` (null for
  // components that are no controls, or controls without a parent), and sets its properties.
  template <class T>
  T* Add(const std::string& name, TWinControl* parent, const std::function<void(T&)>& properties = {}) {
    T* component = MakeComponent<T>(root_);
    Declare(component, name, parent, [component, properties] {
      if (properties) properties(*component);
    });
    return component;
  }
  // The same for a component made already (sub-components, frames with their own arguments).
  void Declare(TComponent* component, const std::string& name, TWinControl* parent, std::function<void()> properties);

  // Ends building: csReading goes from all, then Loaded runs on the root and every component,
  // in the order they were made.
  void Done();
  TComponent* Root() const { return root_; }
  const std::vector<TComponent*>& Built() const { return built_; }

 private:
  TComponent* root_;
  std::vector<TComponent*> built_;
  bool done_ = false;
};
