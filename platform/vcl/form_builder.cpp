/*
 * Pairs each component's BeginLoading with one EndReading through a single list, root first, which
 * either Done or the destructor walks.
 */
#include "platform/vcl/form_builder.h"

#include "platform/vcl/forms.h"

TFormBuilder::TFormBuilder(TComponent* root) : root_(root) {
  root_->BeginLoading();
  built_.push_back(root_);
}

TFormBuilder::~TFormBuilder() {
  if (done_) return;
  // Left without Done (an exception while building): nothing waits for Loaded any more.
  for (TComponent* c : built_) c->EndReading();
}

void TFormBuilder::Declare(TComponent* component, const std::string& name, TWinControl* parent,
                           std::function<void()> properties) {
  component->BeginLoading();
  // Listed before ReadState, so if that throws the destructor still reaches this component.
  built_.push_back(component);
  component->SetName(name);
  TBuildReader reader(root_, parent, std::move(properties));
  component->ReadState(reader);
}

void TFormBuilder::Done() {
  if (done_) return;
  // Set first, so a Loaded that throws doesn't make the destructor repeat EndReading.
  done_ = true;
  for (TComponent* c : built_) c->EndReading();
  for (TComponent* c : built_) c->Loaded();
  NoteLayoutChange();
}
