// Page containers of three pages: each page shown in turn, and what is shown after a page goes.
#include <string>

#include "controls/page_note.h"
#include "controls/sk_label.h"
#include "tools/gallery/gallery_sections.h"

namespace {

constexpr TColor kPageColours[] = {static_cast<TColor>(0x39312A), static_cast<TColor>(0x4E3B2A),
                                   static_cast<TColor>(0x50351C)};

TPageNote* PagesABC(TGalleryLayout& layout) {
  auto* note = MakeComponent<TPageNote>(layout.Owner());
  note->SetBounds(0, 0, 180, 90);
  for (int i = 0; i < 3; ++i) {
    auto* page = MakeComponent<TPageTab>(layout.Owner());
    // A string of one character, counted up from A: i = 2 gives C.
    const std::string name(1, static_cast<char>('A' + i));
    page->SetTabName(name);
    page->SetColor(kPageColours[i]);
    note->AddPage(page);
    auto* label = MakeComponent<TSkLabel>(layout.Owner());
    // With AutoSize off the label can fill the page under alClient, and the two centre settings
    // then put its text in the middle of the page.
    label->SetAutoSize(false);
    label->SetAlign(alClient);
    label->SetAlignment(taCenter);
    label->SetLayout(tlCenter);
    label->Font()->SetName("Tahoma");
    label->Font()->SetHeight(-20);
    label->Font()->SetStyle(TFontStyles{fsBold});
    label->Font()->SetColor(static_cast<TColor>(0xF5F5F5));
    label->SetCaption("Page " + name);
    label->SetParent(page);
  }
  return note;
}

}  // namespace

void BuildPageNoteSection(TGalleryLayout& layout) {
  layout.Note("TPageNote with the pages A, B and C (TPageTab): exactly one page is shown.");
  for (int shown = 0; shown < 3; ++shown) {
    TPageNote* note = PagesABC(layout);
    note->SetTabIndex(shown);
    layout.Item(note, {"TabIndex " + std::to_string(shown)});
  }
  const struct {
    int shown;
    int removed;
    const char* caption;
  } removals[] = {
      {1, 1, "B shown, B removed"},
      {2, 0, "C shown, A removed"},
      {2, 2, "C shown, C removed"},
  };
  // The rows remove the shown page from the middle, a page before the shown one, and the shown
  // page at the end. In the second row C moves from place 2 to place 1, so its old index no longer
  // fits it.
  for (const auto& r : removals) {
    TPageNote* note = PagesABC(layout);
    note->SetTabIndex(r.shown);
    // Only the page is freed, with no call to the container, which has to have dropped it by the
    // time the caption asks for ActivePage and TabIndex. Two pages remain in each row.
    note->Pages(r.removed)->Free();
    layout.Item(note, {r.caption, "shows " + note->ActivePage()->TabName() + ", TabIndex " +
                                      std::to_string(note->TabIndex())});
  }
}
