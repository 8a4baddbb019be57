#pragma once
// Runs a piece of work inside an update bracket of the list view's items; the bracket closes
// also when the work fails.
#include "listview/list_items.h"
#include "listview/scope_exit.h"

template <class Body>
void InItemsBracket(TkListItems* items, Body body, int prepare_count = 0) {
  items->BeginUpdate(prepare_count);
  TScopeExit close([items] { items->EndUpdate(); });
  body();
}
