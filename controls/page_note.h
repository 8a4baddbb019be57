#pragma once
// TPageNote: a page container without tabs. It holds a list of TPageTab pages, shows exactly one
// of them and switches when the program sets ActivePage or TabIndex. The container owns its
// pages: freeing it frees them, and a page that is freed leaves the list first.
//
// A page read from a form joins its container through AddPage: it is inserted after the page
// shown and shown itself, so that after a form is read the last page read is shown until the
// form's ActivePage picks the one it names.
//
// TPageTab: a borderless panel that fills its container; clicks on its own empty area fall
// through to the window below it unless the container's EditTabs is on.
#include <string>
#include <vector>

#include "platform/vcl/ext_ctrls.h"

class TPageTab;

class TPageNote : public TWinControl {
 public:
  explicit TPageNote(TComponent* owner);
  void BeforeDestruction() override;

  // The page at TabIndex; null without pages.
  TPageTab* ActivePage() const;
  // A page that is not in the list is ignored.
  void SetActivePage(TPageTab* page);
  // The index of the page shown; -1 when there is none.
  int TabIndex() const { return tab_index_; }
  // Shows the page at the index and hides the one shown; an index outside the pages or equal to
  // TabIndex is ignored.
  void SetTabIndex(int index);
  int TabCount() const { return static_cast<int>(pages_.size()); }
  TPageTab* Pages(int index) const;
  // Whether the pages take the mouse on their empty area themselves.
  bool EditTabs() const { return edit_tabs_; }
  void SetEditTabs(bool on) { edit_tabs_ = on; }

  // A page joins: it fills the container, has no bevel and no caption, and is inserted after
  // the page shown and shown (the first page is appended and shown).
  void AddPage(TPageTab* page);
  // A page leaves. Pages after it keep showing what they showed: a page before the shown one
  // lowers TabIndex, and when the shown page leaves the one that takes its place is shown (the
  // last one when it was the last).
  void RemovePage(TPageTab* page);

  // A page becomes the one shown; then the last child that is no page moves into the shown page.
  void ShowControl(TControl* control) override;

 private:
  std::vector<TPageTab*> pages_;
  int tab_index_ = -1;
  bool edit_tabs_ = false;
};

class TPageTab : public TCustomPanel {
 public:
  explicit TPageTab(TComponent* owner);
  void BeforeDestruction() override;

  // Stored with the page; no behaviour.
  const std::string& TabName() const { return tab_name_; }
  void SetTabName(const std::string& name) { tab_name_ = name; }
  // The container whose list holds the page (null: none).
  TPageNote* PageNote() const { return page_note_; }

  // Read from a form into a container: the page joins it (AddPage).
  void ReadState(TBuildReader& reader) override;
  void Dispatch(TMessage& message) override;

 private:
  friend class TPageNote;
  std::string tab_name_;
  TPageNote* page_note_ = nullptr;
};
