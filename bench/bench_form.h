#pragma once
// A borderless form of the given size, shown on the copying backend: the window a benchmark puts
// the control it measures on.
#include "bench/copying_backend.h"
#include "platform/vcl/forms.h"

inline TForm* ShowBenchForm(int width, int height) {
  TCopyingBackend::Install();
  TForm* form = Application().CreateForm<TForm>();
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, width, height);
  form->Show();
  return form;
}
