/*
 * Stacks pages in one window and shows one at a time. The list of pages and tab_index_ must agree:
 * AddPage and RemovePage change the list and adjust the index, and SetTabIndex does the switching.
 * Pages take part themselves, joining the note when they are read from a form and leaving it when
 * they are destroyed.
 */
#include "controls/page_note.h"

#include <algorithm>

TPageNote::TPageNote(TComponent* owner) : TWinControl(owner) {
  control_style_ += TControlStyle{csAcceptsControls, csOpaque};
  SetBounds(Left(), Top(), 150, 150);
}

void TPageNote::BeforeDestruction() {
  // Marks the note first, so RemovePage does not bring up another page for each one that goes.
  Destroying();
  // The pages go first, the last one first.
  while (!pages_.empty()) pages_.back()->Free();
  TWinControl::BeforeDestruction();
}

TPageTab* TPageNote::ActivePage() const {
  if (tab_index_ < 0 || tab_index_ >= TabCount()) return nullptr;
  return pages_[static_cast<std::size_t>(tab_index_)];
}

TPageTab* TPageNote::Pages(int index) const {
  if (index < 0 || index >= TabCount()) RaiseListIndexError(index);
  return pages_[static_cast<std::size_t>(index)];
}

void TPageNote::SetActivePage(TPageTab* page) {
  const auto it = std::find(pages_.begin(), pages_.end(), page);
  // A page of another note, or null, gives -1, which SetTabIndex ignores, so the current page
  // stays.
  SetTabIndex(it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin()));
}

void TPageNote::SetTabIndex(int index) {
  if (index < 0 || index >= TabCount() || index == tab_index_) return;
  TPageTab* page = pages_[static_cast<std::size_t>(index)];
  page->SetVisible(true);
  page->BringToFront();
  // The new page is already visible, so the note is not left bare in between. ActivePage reads
  // tab_index_, which must therefore still hold the old position.
  if (TPageTab* old = ActivePage()) old->SetVisible(false);
  tab_index_ = index;
}

void TPageNote::AddPage(TPageTab* page) {
  if (page == nullptr || page->page_note_ == this) return;
  // A page belongs to one note at a time, so its former note drops it and picks another page to
  // show.
  if (page->page_note_ != nullptr) page->page_note_->RemovePage(page);
  if (page->Parent() != this) page->SetParent(this);
  page->page_note_ = this;
  page->SetAlign(alClient);
  page->SetBevelOuter(bvNone);
  page->SetCaption(std::string());
  if (pages_.empty()) {
    pages_.push_back(page);
    SetTabIndex(0);
    return;
  }
  // After the page shown; it becomes the page shown.
  const int at = std::clamp(tab_index_ + 1, 0, TabCount());
  pages_.insert(pages_.begin() + at, page);
  SetTabIndex(at);
}

void TPageNote::RemovePage(TPageTab* page) {
  const auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  const int position = static_cast<int>(it - pages_.begin());
  pages_.erase(it);
  page->page_note_ = nullptr;
  // While the note is being destroyed tab_index_ may point past the end; ActivePage checks the
  // range and answers null.
  if (ComponentState().Contains(csDestroying)) return;
  if (pages_.empty()) {
    tab_index_ = -1;
    return;
  }
  if (position < tab_index_) {
    --tab_index_;  // the page shown stays shown
  } else if (position == tab_index_) {
    if (!page->ComponentState().Contains(csDestroying)) page->SetVisible(false);
    // Cleared because the successor may have the same number: removing page 1 of 0 .. 2 leaves the
    // next page at 1, and SetTabIndex would return early. Removing the last page, 2, selects 1.
    tab_index_ = -1;
    SetTabIndex(std::min(position, TabCount() - 1));
  }
}

void TPageNote::ShowControl(TControl* control) {
  const auto it = std::find(pages_.begin(), pages_.end(), control);
  if (it != pages_.end()) SetTabIndex(static_cast<int>(it - pages_.begin()));
  TWinControl::ShowControl(control);
  TPageTab* active = ActivePage();
  if (active == nullptr) return;
  // Moves a control placed directly on the note onto the shown page, searching from the end of the
  // child list. One is moved per call, and the loop stops there because SetParent changes the list
  // it walks.
  for (int i = ControlCount() - 1; i >= 0; --i) {
    TControl* child = Controls(i);
    if (dynamic_cast<TPageTab*>(child) == nullptr) {
      child->SetParent(active);
      break;
    }
  }
}

// TPageTab

TPageTab::TPageTab(TComponent* owner) : TCustomPanel(owner) { SetParentBackground(false); }

void TPageTab::BeforeDestruction() {
  Destroying();
  // Leaves the note while the page is still whole, so the note keeps no pointer to it.
  if (page_note_ != nullptr) page_note_->RemovePage(this);
  TCustomPanel::BeforeDestruction();
}

void TPageTab::ReadState(TBuildReader& reader) {
  TCustomPanel::ReadState(reader);
  // Joins after its own properties are read, so the alignment, bevel and caption AddPage sets
  // override the stored ones.
  if (auto* note = dynamic_cast<TPageNote*>(reader.Parent())) note->AddPage(this);
}

void TPageTab::Dispatch(TMessage& m) {
  if (m.Msg == WM_NCHITTEST && page_note_ != nullptr && !page_note_->EditTabs()) {
    // Lets mouse hits pass through the page to the window beneath while EditTabs is off.
    m.Result = HTTRANSPARENT;
    return;
  }
  TCustomPanel::Dispatch(m);
}
