// The image note (pictures chosen by index) and the label note (texts chosen by index or name),
// built in code and read from a form.
#include <gtest/gtest.h>

#include <string>

#include "controls/image_note.h"
#include "controls/label_note.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/form_builder.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// A picture whose width tells it apart.
void SetPictureOfWidth(TPicture* picture, int width) {
  TBitmap bitmap(width, 4);
  picture->Assign(&bitmap);
}

class NoteTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = Application().CreateForm<TForm>();
  }
  // Item i gets a picture i + 1 wide, so the width names the item shown and a width of 0 stays
  // free to mean no picture.
  TImageNote* NewImageNote(int items) {
    auto* note = MakeComponent<TImageNote>(form_);
    for (int i = 0; i < items; ++i) SetPictureOfWidth(note->Items()->Add()->Picture(), i + 1);
    return note;
  }
  TForm* form_ = nullptr;
};

// Sets the properties through the form builder, as if they were read from a stored form. Both
// notes behave differently while loading than afterwards, which notes made directly in code cannot
// show.
class TNotesForm : public TForm {
 public:
  explicit TNotesForm(TComponent* owner) : TForm(owner) {
    TFormBuilder b(this);
    image = b.Add<TImageNote>("ImageNote1", this, [](TImageNote& n) {
      for (int i = 0; i < 3; ++i) SetPictureOfWidth(n.Items()->Add()->Picture(), i + 1);
      // Item 2 has a picture 3 wide, so the 7 set next tells the stored picture from the item's.
      n.SetImageIndex(2);
      SetPictureOfWidth(n.Picture(), 7);  // the picture the form stores with it
    });
    label = b.Add<TLabelNote>("LabelNote1", this, [](TLabelNote& n) {
      n.Items()->Add()->SetText("Scanning");
      n.SetCaption("Stored caption");
      // Out of range on purpose, as there is just one text: while loading, the index is kept as
      // stored and the caption is left alone.
      n.SetTextIndex(4);
    });
    // Ends the loading; an index set after this selects an item's picture or text again.
    b.Done();
  }
  TImageNote* image = nullptr;
  TLabelNote* label = nullptr;
};

}  // namespace

TEST_F(NoteTest, ImageNoteShowsThePictureOfItsIndex) {
  TImageNote* note = NewImageNote(3);
  EXPECT_EQ(note->ImageIndex(), -1);
  EXPECT_EQ(note->Items()->Note(), note);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(note->Items()->Items(i)->Name(), "Picture_" + std::to_string(i));
    EXPECT_EQ(note->Items()->GetItem(i)->GetDisplayName(), "Picture_" + std::to_string(i));
  }
  struct Step {
    int index;
    int expected_index;
    int picture_width;  // 0: no picture
  };
  // The order matters, because a refused index must leave the state of the step before. After 1
  // (width 2), the values 5, 3 and -2 lie outside the three items and change nothing; -1 is valid
  // and clears the picture.
  const Step steps[] = {{1, 1, 2}, {5, 1, 2}, {3, 1, 2}, {-2, 1, 2}, {-1, -1, 0}, {2, 2, 3}, {0, 0, 1}};
  for (const Step& s : steps) {
    note->SetImageIndex(s.index);
    EXPECT_EQ(note->ImageIndex(), s.expected_index) << "ImageIndex := " << s.index;
    EXPECT_EQ(note->Picture()->Width(), s.picture_width) << "ImageIndex := " << s.index;
  }

  // Copies of the items carry their pictures; the names are the new items' own.
  note->Items()->Items(1)->SetName("checked");
  TImageNote* copy = NewImageNote(0);
  copy->SetItems(note->Items());
  ASSERT_EQ(copy->Items()->Count(), 3);
  EXPECT_EQ(copy->Items()->Items(1)->Name(), "Picture_1");
  EXPECT_EQ(copy->Items()->Items(2)->Picture()->Width(), 3);
}

TEST_F(NoteTest, NotesReadFromAFormKeepWhatTheFormStored) {
  auto* form = Application().CreateForm<TNotesForm>();
  EXPECT_EQ(form->image->ImageIndex(), 2);
  EXPECT_EQ(form->image->Picture()->Width(), 7) << "the stored picture, not the item's";
  // After loading, the index replaces the stored picture with the item's: index 1 gives width 2.
  form->image->SetImageIndex(1);
  EXPECT_EQ(form->image->Picture()->Width(), 2);

  TLabelNote* label = form->label;
  EXPECT_EQ(label->TextIndex(), 4) << "stored while loading";
  EXPECT_EQ(label->Caption(), "Stored caption");
  // The stored index 4 has no item behind it, so looking up its name fails with a list error
  // instead of giving an empty name.
  EXPECT_THROW(label->NameIndex(), EListError);
  label->SetTextIndex(0);
  EXPECT_EQ(label->Caption(), "Scanning");
  // The index is valid now, but the item was never given a name.
  EXPECT_EQ(label->NameIndex(), "");
}

TEST_F(NoteTest, LockedImageNoteSnapsBackInTheDesigner) {
  // The lock works in design mode alone, so this must be set before the bounds are tried.
  form_->SetDesigning(true);
  TImageNote* note = NewImageNote(0);
  note->SetBounds(10, 10, 40, 40);
  note->SetLocked(true);
  note->SetBounds(20, 30, 50, 60);
  // SetBounds takes width and height while TRect holds right and bottom: 10 + 40 = 50. The size
  // snaps back along with the position.
  EXPECT_EQ(note->BoundsRect(), (TRect{10, 10, 50, 50}));
  note->SetLocked(false);
  note->SetBounds(20, 30, 50, 60);
  EXPECT_EQ(note->BoundsRect(), (TRect{20, 30, 70, 90}));
  form_->SetDesigning(false);

  TImageNote* running = NewImageNote(0);
  running->SetLocked(true);
  running->SetBounds(1, 2, 3, 4);
  EXPECT_EQ(running->BoundsRect(), (TRect{1, 2, 4, 6})) << "only the designer snaps back";
}

TEST_F(NoteTest, LabelNoteSwitchesBetweenItsTexts) {
  auto* label = MakeComponent<TLabelNote>(form_);
  label->SetCaption("Design text");
  EXPECT_EQ(label->TextIndex(), -1);
  EXPECT_EQ(label->NameIndex(), "");
  TLabelItem* first = label->Items()->Add();
  TLabelItem* second = label->Items()->Add();
  // A new item gets a default text from its position, while its name stays empty.
  EXPECT_EQ(first->Text(), "Text_0");
  EXPECT_EQ(second->Text(), "Text_1");
  EXPECT_EQ(second->GetDisplayName(), "Text_1");
  EXPECT_EQ(second->Name(), "");

  // Outside loading an index past the items is ignored, unlike the stored one in the form test.
  label->SetTextIndex(5);
  EXPECT_EQ(label->TextIndex(), -1);
  EXPECT_EQ(label->Caption(), "Design text");

  first->SetText("Connected");
  first->SetName("ok");
  second->SetText("Also ok");
  second->SetName("ok");
  TLabelItem* third = label->Items()->Add();
  third->SetText("Disconnected");
  third->SetName("gone");

  struct Step {
    const char* name;
    int text_index;
    const char* caption;
  };
  // Starting with "gone" moves the index to 2, so "ok" has to bring about a real change. Two items
  // bear that name and the first one wins, giving index 0. An unknown or empty name leaves the
  // index where it was.
  const Step steps[] = {{"gone", 2, "Disconnected"}, {"ok", 0, "Connected"}, {"OK", 0, "Connected"},
                        {"missing", 0, "Connected"}, {"", 0, "Connected"}};
  for (const Step& s : steps) {
    label->SetNameIndex(s.name);
    EXPECT_EQ(label->TextIndex(), s.text_index) << "NameIndex := " << s.name;
    EXPECT_EQ(label->Caption(), s.caption) << "NameIndex := " << s.name;
  }
  // The second item can be reached by index although a lookup of its name finds the first, so
  // NameIndex does not lead back to the same TextIndex.
  label->SetTextIndex(1);
  EXPECT_EQ(label->Caption(), "Also ok");
  EXPECT_EQ(label->NameIndex(), "ok");

  // Copies of the items carry their texts only.
  auto* copy = MakeComponent<TLabelNote>(form_);
  copy->SetItems(label->Items());
  ASSERT_EQ(copy->Items()->Count(), 3);
  EXPECT_EQ(copy->Items()->Items(2)->Text(), "Disconnected");
  EXPECT_EQ(copy->Items()->Items(2)->Name(), "");
}
