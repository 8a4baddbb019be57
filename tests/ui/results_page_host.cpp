/*
 * Builds a borderless form, shows it, then creates the results page inside it, filling its client
 * area, and returns pointers to both.
 */
#include "tests/ui/results_page_host.h"

#include "platform/vcl/forms.h"
#include "ui/results_page.h"

TResultsPageHost ShowResultsPage(int width, int height) {
  TResultsPageHost host;
  host.form = Application().CreateForm<TForm>();
  host.form->SetBorderStyle(bsNone);
  host.form->SetBounds(0, 0, width, height);
  host.form->Show();
  host.page = MakeComponent<TFrameHoardexShowForm>(host.form);
  host.page->SetParent(host.form);
  host.page->SetAlign(alClient);
  return host;
}
