// Image notes with the pictures their forms give them, each picture chosen by its index, and a
// label note showing each of its texts.
#include <string>
#include <vector>

#include "controls/image_note.h"
#include "controls/label_note.h"
#include "controls/skin_pictures.h"
#include "tools/gallery/gallery_sections.h"

namespace {

// The order of the states is the order in which the pictures are added, so a state's place in the
// list is its ImageIndex.
struct TNoteSkin {
  const char* picture;
  std::vector<std::string> states;  // the items, in order
  const char* use;                  // what the forms show with it
  int shrink = 1;                   // large pictures are shown smaller
};

TImageNote* NewImageNote(TGalleryLayout& layout, const TNoteSkin& skin) {
  auto* note = MakeComponent<TImageNote>(layout.Owner());
  for (const std::string& state : skin.states) {
    TPictureItem* item = note->Items()->Add();
    // The picture's name joins note and state, as in FormMsgBox/ImageNote_Icon.Picture_1_OK. The
    // result is not checked: an item whose picture fails to load keeps its place, so the later
    // indexes still match the states.
    LoadSkinPicture(*item->Picture(), std::string(skin.picture) + "." + state, layout.Scale());
  }
  // The first picture sets the size of the note whichever one is shown later, so a skin needs at
  // least one state. Stretching goes with shrink: a picture of 600 x 80 with shrink 2 is fitted
  // into 300 x 40, while with shrink 1 the bounds are the picture's own size.
  const TPicture* first = note->Items()->Items(0)->Picture();
  note->SetStretch(skin.shrink > 1);
  note->SetBounds(0, 0, first->Width() / skin.shrink, first->Height() / skin.shrink);
  return note;
}

}  // namespace

void BuildImageNoteSection(TGalleryLayout& layout) {
  layout.Note("TImageNote: the items are named Picture_0, Picture_1, ... as they are added; ImageIndex shows one "
              "of them.");
  const TNoteSkin skins[] = {
      {"FrameHoardexShowForm/chkMenuPhoto", {"unchecked", "checked", "unchecked_disabled", "checked_disabled"},
       "the image check box of a category"},
      {"FrameHoardexShowForm/ImageNote12", {"disable", "normal", "select"}, "the icon of a category"},
      {"FormMsgBox/ImageNote_Icon", {"Picture_0_Info", "Picture_1_OK"}, "the message box's icon"},
      {"FrameHalfPageForm/ImgNote_Tab_Ico", {"dev_nor", "dev_sel", "dev_nor_dis", "dev_sel_dis"}, "the icon of the start page's first tab"},
      {"RestoreFrameTemplate/ImgSearchBg", {"nor", "over", "dis"}, "the search field's frame, with a hover picture"},
      {"FormTovalinMain/ImgBGTop", {"main", "repair", "detail"}, "the main window's title picture for each view, at half size", 2},
  };
  for (const TNoteSkin& skin : skins) {
    layout.Note(std::string(skin.picture) + ": " + skin.use);
    for (int index = 0; index < static_cast<int>(skin.states.size()); ++index) {
      TImageNote* note = NewImageNote(layout, skin);
      note->SetImageIndex(index);
      const TPictureItem* item = note->Items()->Items(index);
      layout.Item(note, {"ImageIndex " + std::to_string(index), item->Name(), skin.states[index]});
    }
    // Of the skins above, ImageNote12 and ImgSearchBg pass this test; ImgBGTop has three states
    // too, but it is shrunk.
    if (skin.shrink == 1 && skin.states.size() == 3) {
      TImageNote* note = NewImageNote(layout, skin);
      // A picture is chosen first, so that -1 has to take away one already set rather than leave a
      // new note as it was.
      note->SetImageIndex(1);
      note->SetImageIndex(-1);
      layout.Item(note, {"ImageIndex -1", "no picture"});
    }
  }
}

void BuildLabelNoteSection(TGalleryLayout& layout) {
  layout.Note("TLabelNote with three texts named \"nodev\", \"scan\" and \"done\".");
  const struct {
    const char* name;
    const char* text;
  } texts[] = {{"nodev", "Please connect your iOS device"},
               {"scan", "Analyzing your iOS device, please wait ..."},
               {"done", "Scan completed"}};
  // A row with a name_index is chosen by name and its text_index is not used; a row that gives no
  // detail gets the empty one.
  const struct {
    int text_index;
    const char* name_index;
    std::string caption;
    const char* detail = "";
  } choices[] = {{-1, nullptr, "TextIndex -1", "the design text"},
                 {0, nullptr, "TextIndex 0"},
                 {1, nullptr, "TextIndex 1"},
                 {2, nullptr, "TextIndex 2"},
                 {-1, "done", "NameIndex \"done\""},
                 {5, nullptr, "TextIndex 5", "ignored"}};
  for (const auto& choice : choices) {
    auto* note = MakeComponent<TLabelNote>(layout.Owner());
    note->Font()->SetName("Tahoma");
    note->Font()->SetHeight(-13);
    note->Font()->SetColor(static_cast<TColor>(0xF5F5F5));
    note->SetTransparent(true);
    note->SetCaption("Label note");
    // The texts go in before one is chosen, so that the index or name below has items to refer to.
    // They take the indexes 0 to 2, which puts the 5 of the last row out of range.
    for (const auto& t : texts) {
      TLabelItem* item = note->Items()->Add();
      item->SetText(t.text);
      item->SetName(t.name);
    }
    if (choice.name_index != nullptr) {
      note->SetNameIndex(choice.name_index);
    } else {
      note->SetTextIndex(choice.text_index);
    }
    layout.Item(note, {choice.caption, choice.detail});
  }
}
