// The view's message layer: the control deleting every row, the refused check-box change after a
// press the view handled, the deferred layout commands, colour requests of children, and
// reporting the selection as deleted.
#include <map>
#include <string>
#include <vector>

#include "platform/gfx/gdi_objects.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/hook_points.h"
#include "platform/win/message_loop.h"
#include "tests/listview/list_view_fixture.h"

namespace {

// Drives the view by sending it window messages and reflected notifications directly, then checks
// its event handlers, its own fields and the rows the native control reports. CountMessages puts a
// counting wrapper in front of the view's window procedure, and StopCounting puts the former
// procedure back. ItemChanging plays the control's notice of a state change without changing the
// row. Several tests walk a table of cases on one view, so what a case leaves behind is there when
// the next one starts.
class MessagesTest : public SkListViewTest {
 protected:
  // Counting stops before the base class tears down, because the wrapper captures this and the
  // former procedure has to go back while view_ can still take it.
  void TearDown() override {
    StopCounting();
    SkListViewTest::TearDown();
  }
  // Counts every message that reaches the view's window procedure from now on.
  void CountMessages() {
    counts_.clear();
    // The former procedure is saved only when no counting runs. A second call without a stop would
    // otherwise save the wrapper itself, and StopCounting would then put the wrapper back.
    if (!counting_) previous_ = view_->WindowProc();
    counting_ = true;
    // The wrapper hands messages straight to WndProc, not to previous_, so a procedure installed
    // earlier is passed by until StopCounting restores it.
    view_->SetWindowProc(MakeWndMethod([this](TMessage& m) {
      ++counts_[m.Msg];
      view_->WndProc(m);
    }));
  }
  // The counts stay readable after the stop, and a stop without a running count changes nothing,
  // so TearDown can call it in either case.
  void StopCounting() {
    if (counting_) view_->SetWindowProc(previous_);
    counting_ = false;
  }
  // Looks the message up before indexing, since operator[] would add an entry for a message that
  // never came.
  int Count(UINT msg) { return counts_.count(msg) != 0 ? counts_[msg] : 0; }
  // A state change of a row as the control reports it before making it.
  LRESULT ItemChanging(int row, UINT old_state, UINT new_state, UINT changed = LVIF_STATE) {
    NMLISTVIEW nm;
    nm.hdr.hwndFrom = view_->Handle();
    nm.hdr.code = LVN_ITEMCHANGING;
    nm.iItem = row;
    nm.uOldState = old_state;
    nm.uNewState = new_state;
    nm.uChanged = changed;
    // CN_NOTIFY is the form in which the VCL hands a parent's WM_NOTIFY back to the child control,
    // so the view's handler runs without a parent taking part. A nonzero answer to
    // LVN_ITEMCHANGING refuses the change.
    return view_->Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
  }

  std::map<UINT, int> counts_;
  TWndMethod previous_;
  bool counting_ = false;
};

TEST_F(MessagesTest, DeletingEveryRowRunsInABracketAndClearsEveryCheckState) {
  AddColumns({100, 100});
  view_->SetCheckBoxes(true);
  view_->Groups()->Add();
  for (int i = 0; i < 3; ++i) view_->Items()->AddToGroup(0)->SetCaption("m" + std::to_string(i));
  for (TListItem* item : view_->Items()->Store()) item->SetChecked(true);
  view_->Groups()->Items(0)->GroupChecked = true;
  view_->StoreCheckAll(true);
  // Makes sure something is checked first, or the later checks for zero would pass without the
  // message having cleared anything.
  ASSERT_GT(view_->FCheckedCount, 0);
  int deleting_all_seen = 0;
  int outside_bracket = 0;
  // The handler looks at the flag and the bracket while a row is going. After SendMessage returns
  // both are back at rest and would tell nothing.
  view_->OnDeletion = [&](TObject*, TListItem*) {
    if (view_->FDeletingAll) ++deleting_all_seen;
    if (view_->Items()->UpdateCount() == 0) ++outside_bracket;
  };
  // Read before the message, because afterwards the control holds no rows to count.
  const int rows = NativeCount();
  SendMessage(view_->Handle(), LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(deleting_all_seen, rows) << "every deletion happens while the view knows all rows go";
  EXPECT_EQ(outside_bracket, 0) << "and inside an Items bracket";
  EXPECT_FALSE(view_->FDeletingAll);
  EXPECT_EQ(view_->Items()->UpdateCount(), 0) << "the bracket closes";
  EXPECT_EQ(view_->FCheckedCount, 0);
  EXPECT_FALSE(view_->CheckAll());
  EXPECT_FALSE(view_->Groups()->Items(0)->GroupChecked);
  EXPECT_EQ(NativeCount(), 0);
  // The handler captures locals by reference, so it must go before they do; a deletion during
  // teardown could otherwise still call it.
  view_->OnDeletion = nullptr;
}

TEST_F(MessagesTest, APressOnTheCheckBoxAreaRefusesTheControlsOwnToggleOnce) {
  AddColumns({100});
  view_->SetCheckBoxes(true);
  AddItems(2);
  // The state image index sits in bits 12 to 15 of the item state: index 1, unchecked, becomes
  // 0x1000 and index 2, checked, becomes 0x2000.
  const UINT unchecked = INDEXTOSTATEIMAGEMASK(1);
  const UINT checked = INDEXTOSTATEIMAGEMASK(2);
  struct Case {
    const char* what;
    bool hit_before;
    UINT old_state, new_state, changed;
    LRESULT result;
    bool hit_after;
  };
  // Only a change of exactly LVIF_STATE between the two check images, with the mark set, is
  // refused, and that uses the mark up. A selection change may come between the press and the
  // toggle, so it must leave the mark set.
  const Case cases[] = {
      {"a check-box toggle after a press there is refused", true, unchecked, checked, LVIF_STATE, 1, false},
      {"a toggle without such a press goes through", false, unchecked, checked, LVIF_STATE, 0, false},
      {"a selection change keeps the mark for the toggle", true, 0, LVIS_SELECTED, LVIF_STATE, 0, true},
      {"a state image among other changes is not the toggle", true, unchecked, checked, LVIF_STATE | LVIF_TEXT, 0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view_->FCheckBoxHit = c.hit_before;
    EXPECT_EQ(ItemChanging(0, c.old_state, c.new_state, c.changed), c.result);
    EXPECT_EQ(view_->FCheckBoxHit, c.hit_after);
  }
}

TEST_F(MessagesTest, DeferredCommandsDoWhatTheirCodeSays) {
  AddColumns({100, 100});
  AddItems(3);
  // Handles what the setup left in the queue, so that it is not counted in the first case.
  Pump();
  struct Case {
    WPARAM code;
    int redraw_switches;  // WM_SETREDRAW off and on (-1: the new window's own making decides)
    int scrolls;          // LVM_SCROLL in place (-1: likewise)
    bool new_window;
  };
  // Codes 0, 102 and 103 scroll once in place, 101 switches redrawing off and on, and 104 does
  // neither. Code 100 makes a new window, whose creation sends messages of its own, so its two
  // counts are not checked.
  const Case cases[] = {
      {0, 0, 1, false},   {100, -1, -1, true}, {101, 2, 0, false},
      {102, 0, 1, false}, {103, 0, 1, false}, {104, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Read anew in each case, because code 100 replaces the handle. The counter sits on the
    // control's WindowProc rather than on the handle, so it goes on working across that change.
    const HWND before = view_->Handle();
    CountMessages();
    SendMessage(before, WM_LVDEFERRED, c.code, 0);
    StopCounting();
    if (c.redraw_switches >= 0) EXPECT_EQ(Count(WM_SETREDRAW), c.redraw_switches);
    if (c.scrolls >= 0) EXPECT_EQ(Count(LVM_SCROLL), c.scrolls);
    EXPECT_EQ(view_->Handle() != before, c.new_window);
    EXPECT_EQ(NativeCount(), 3) << "the rows stay";
    // A lock left above zero would carry over into the next case, which runs on the same view.
    EXPECT_EQ(view_->FAutoSizeLock, 0);
    EXPECT_EQ(view_->FScrollSyncLock, 0);
    EXPECT_EQ(view_->FLayoutLock, 0);
    Pump();
  }
}

TEST_F(MessagesTest, DeferredColumnSizingWaitsForAShowingView) {
  AddColumns({100});
  Pump();
  form_->Hide();
  CountMessages();
  // Code 101 switches redrawing twice on a showing view, as the table of the previous test says;
  // with the form hidden the count has to be zero.
  SendMessage(view_->Handle(), WM_LVDEFERRED, 101, 0);
  StopCounting();
  EXPECT_EQ(Count(WM_SETREDRAW), 0);
}

TEST_F(MessagesTest, ColourRequestsOfChildrenFallBackToTheWhiteBrush) {
  auto* panel = MakeComponent<TPanel>(form_);
  panel->SetParent(view_);
  // A colour request is answered with a brush handle as its result. Stock objects are shared, so
  // comparing handles is enough to tell which brush came back.
  const auto white = reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
  struct Case {
    const char* what;
    UINT msg;
    HWND child;
  };
  // WM_CTLCOLORMSGBOX (0x0132) and WM_CTLCOLORSTATIC (0x0138) are the two ends of the colour
  // message range.
  const Case cases[] = {
      {"no child named", WM_CTLCOLOREDIT, nullptr},
      {"a child that does not colour itself", WM_CTLCOLORSTATIC, panel->Handle()},
      {"the first of the range", WM_CTLCOLORMSGBOX, panel->Handle()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SendMessage(view_->Handle(), c.msg, 0, reinterpret_cast<LPARAM>(c.child)), white);
  }
}

TEST_F(MessagesTest, DeleteSelectedReportsTheSelectionLastFirstAndKeepsTheRows) {
  AddColumns({100});
  view_->SetMultiSelect(true);
  AddItems(4);
  view_->Items()->Item(0)->SetSelected(true);
  view_->Items()->Item(2)->SetSelected(true);
  std::vector<std::string> reported;
  // Keeps the caption text rather than the item pointer, so the comparison below does not depend
  // on the item.
  view_->OnDeletion = [&](TObject*, TListItem* item) { reported.push_back(item->Caption()); };
  // With rows 0 and 2 of four selected, the event names Item 2 and then Item 0, while the control
  // still counts four rows afterwards.
  view_->DeleteSelected();
  view_->OnDeletion = nullptr;
  EXPECT_EQ(reported, (std::vector<std::string>{"Item 2", "Item 0"}));
  EXPECT_EQ(NativeCount(), 4);
  EXPECT_EQ(view_->Items()->UpdateCount(), 0);
}

TEST_F(MessagesTest, AMenuRequestForAnotherWindowIsLeftAlone) {
  AddColumns({100});
  struct Case {
    const char* what;
    HWND named;
    bool reaches_view;
  };
  const Case cases[] = {
      {"another window", form_->Handle(), false},
      {"the view itself (a right click)", view_->Handle(), true},
      {"no window (the keyboard)", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool asked = false;
    view_->OnContextPopup = [&](TObject*, TPoint, bool& handled) {
      asked = true;
      // Marks the request as dealt with, so that no popup menu opens and waits for input.
      handled = true;
    };
    SendMessage(view_->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(c.named), MAKELPARAM(5, 5));
    EXPECT_EQ(asked, c.reaches_view);
  }
  // The last handler refers to the asked of a finished loop pass and must not be called again.
  view_->OnContextPopup = nullptr;
}

}  // namespace

namespace {

TEST_F(MessagesTest, RowsTellTheControlOfACheckBoxOnlyWhereTheirGroupShowsOne) {
  AddColumns({100});
  view_->SetCheckBoxes(true);
  view_->SetOpenGroupDraw(true);
  view_->Groups()->Add();
  TkListItem* member = view_->Items()->AddToGroup(0);
  member->SetChecked(true);
  TkListGroup* group = view_->Groups()->Items(0);
  TkListItem* row = group->GroupRow;
  ASSERT_NE(row, nullptr);
  struct Case {
    const char* what;
    TkListItem* item;
    bool head_box, member_boxes;
    UINT image;  // state image index, 0: none
  };
  // A group row goes by GroupHeadCheckbox and a member by GroupCheckboxes. The first, second and
  // fourth cases set the two flags differently, so reading the wrong one gives the wrong image.
  // The group row shows image 2 in the third case because its single member is checked.
  const Case cases[] = {
      {"a group row without its box", row, false, true, 0},
      {"its checked member with boxes", member, false, true, 2},
      {"a group row with its box, checked like its only member", row, true, true, 2},
      {"a member whose group shows no boxes", member, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    group->GroupHeadCheckbox = c.head_box;
    group->GroupCheckboxes = c.member_boxes;
    NMLVDISPINFO info;
    info.hdr.hwndFrom = view_->Handle();
    info.hdr.code = LVN_GETDISPINFOW;
    info.item.mask = LVIF_STATE;
    // Asks for the state image bits alone; image 2 comes back as 0x2000, which the macro below
    // shifts down to 2.
    info.item.stateMask = LVIS_STATEIMAGEMASK;
    info.item.iItem = c.item->Index();
    info.item.iSubItem = 0;
    view_->Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(STATEIMAGEMASKTOINDEX(info.item.state), c.image);
    // The state bit stays in the mask even for image 0, so "no box" is an answer given and not a
    // question left open.
    EXPECT_NE(info.item.mask & LVIF_STATE, 0u);
  }
}

}  // namespace

namespace {

TEST_F(MessagesTest, DisplayInfoTellsTheLengthOfTheTextGivenWithinItsBuffer) {
  AddColumns({100, 100});
  AddItems(1);
  struct Case {
    const char* what;
    int buffer;
    int sub_item;
    int length_field;
  };
  // "Item 0" and its sub-item "Sub 0" (the fixture's texts).
  const Case cases[] = {
      {"a caption in a large buffer", 64, 0, 7},
      {"a sub-item", 64, 1, 6},
      {"a caption cut by a small buffer", 4, 0, 4},
      {"a buffer of one byte", 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> buffer(static_cast<std::size_t>(c.buffer), 'x');
    NMLVDISPINFO info;
    info.hdr.hwndFrom = view_->Handle();
    info.hdr.code = LVN_GETDISPINFOW;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = 0;
    info.item.iSubItem = c.sub_item;
    info.item.pszText = buffer.data();
    // The field holds the buffer's size going in and the length used coming back. That length is
    // the smaller of the size and the text with its terminator: min(64, 6 + 1) = 7 for "Item 0",
    // and min(4, 7) = 4 when it is cut.
    info.item.cchTextMax = c.buffer;
    view_->Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.item.cchTextMax, c.length_field);
  }
}

TEST_F(MessagesTest, TheViewsFontReachesTheColumnsAndLabelLinesThatFollowIt) {
  AddColumns({100, 100});
  TkListColumn* following = view_->Column(0);
  TkListColumn* own = view_->Column(1);
  TFont bold;
  bold.Assign(view_->Font());
  bold.SetName("DejaVu Serif");
  // Giving a column a font of its own ends its following of the view, which the assertions below
  // confirm before the view's font changes.
  own->SetColumnFont(&bold);
  ASSERT_FALSE(own->ParentFont());
  ASSERT_TRUE(following->ParentFont());
  ASSERT_TRUE(view_->AllSkinItem()->LabelFontParent());
  view_->Font()->SetSize(view_->Font()->Size() + 5);
  const int size = view_->Font()->Size();
  EXPECT_EQ(following->ColumnFont()->Size(), size);
  EXPECT_TRUE(following->ParentFont()) << "the copy leaves the column following the view";
  // The column's own font was copied before the view's grew by 5, so it still has the old size.
  EXPECT_NE(own->ColumnFont()->Size(), size);
  EXPECT_EQ(own->ColumnFont()->Name(), "DejaVu Serif");
  EXPECT_EQ(view_->AllSkinItem()->LabelFont()->Size(), size);
  EXPECT_TRUE(view_->AllSkinItem()->LabelFontParent());
}

TEST_F(MessagesTest, TheEndOfADragLeavesNoRowDropHighlightedFromTheTopRowOn) {
  AddColumns({100});
  AddItems(40);
  Pump();
  for (int row = 0; row < 40; ++row) view_->SetRowState(row, LVIS_DROPHILITED, LVIS_DROPHILITED);
  // Two line steps bring row 2 to the top, so that there are rows above the page to tell apart
  // from those the end of the drag clears.
  SendMessage(view_->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
  SendMessage(view_->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
  const int top = static_cast<int>(SendMessage(view_->Handle(), LVM_GETTOPINDEX, 0, 0));
  ASSERT_EQ(top, 2);
  // Clears the highlight from the top row down: rows 2 to 39 lose it, rows 0 and 1 keep it.
  view_->DoEndDrag(nullptr, 0, 0);
  EXPECT_EQ(RowsWith(LVIS_DROPHILITED), (std::vector<int>{0, 1})) << "rows above the top row are left";
}

TEST_F(MessagesTest, TheEndOfALabelEditArrangesOnlyIconViews) {
  AddColumns({100});
  AddItems(3);
  struct Case {
    const char* what;
    TViewStyle style;
    bool bracket;
    int arranged;
  };
  const Case cases[] = {
      {"report view", vsReport, false, 0},
      {"list view", vsList, false, 0},
      {"icon view", vsIcon, false, 1},
      {"small icons", vsSmallIcon, false, 1},
      {"icon view inside an Items bracket", vsIcon, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The switch of style may arrange the icons itself, so its messages are pumped before the
    // watching begins.
    view_->SetViewStyle(c.style);
    Pump();
    if (c.bracket) view_->Items()->BeginUpdate();
    WatchMessage(LVM_ARRANGE);
    view_->Edit(LVITEM{});
    EXPECT_EQ(Watched(), c.arranged);
    // The bracket closes after the check, so an arrangement made on closing is not counted.
    if (c.bracket) view_->Items()->EndUpdate();
  }
}

TEST_F(MessagesTest, AnOwnerDataViewWithoutItemsWritesNone) {
  AddColumns({100});
  // The answer follows the items here: columns alone give false, and one added item is enough for
  // true.
  EXPECT_FALSE(view_->IsItemsStored());
  AddItems(1);
  EXPECT_TRUE(view_->IsItemsStored());
}

TEST_F(MessagesTest, TheViewsOwnThumbTrackPositionsArriveWhole) {
  AddColumns({100});
  const auto get = HookFunction<TListViewGetScrollInfo>("ListView_GetScrollInfo");
  ASSERT_NE(get, nullptr);
  struct Case {
    const char* what;
    bool tracking;
    int bar;
    HWND window;
    int track_pos;  // -1: the native answer
  };
  const Case cases[] = {
      {"the vertical position the view sent", true, SB_VERT, view_->Handle(), 70000},
      {"the horizontal one", true, SB_HORZ, view_->Handle(), 90000},
      {"not while the view is not scrolling itself", false, SB_VERT, view_->Handle(), -1},
      {"not for another window", true, SB_VERT, form_->Handle(), -1},
  };
  // Both positions are above 65535, the most that the 16 bits of a scroll message can carry; cut
  // to 16 bits, 70000 would read as 4464 and 90000 as 24464.
  view_->FVertTrackPos = 70000;
  view_->FHorzTrackPos = 90000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view_->FOwnBarTracking = c.tracking;
    SCROLLINFO info;
    info.fMask = SIF_TRACKPOS;
    // Both structures start from the same -1, so they still compare equal if the native call
    // leaves the field alone.
    info.nTrackPos = -1;
    SCROLLINFO native;
    native.fMask = SIF_TRACKPOS;
    native.nTrackPos = -1;
    GetScrollInfo(c.window, c.bar, &native);
    get(c.window, c.bar, &info);
    EXPECT_EQ(info.nTrackPos, c.track_pos >= 0 ? c.track_pos : native.nTrackPos);
  }
  view_->FOwnBarTracking = false;
}

TEST_F(MessagesTest, ScrollingToARowBeyondSixteenBitsGetsThere) {
  AddColumns({100});
  Pump();
  // The control's rows alone: the rows above the page are never asked for.
  SendMessage(view_->Handle(), LVM_SETITEMCOUNT, 80000, 0);
  ASSERT_EQ(NativeCount(), 80000);
  // Cut to 16 bits the target would be row 4464. The 10000 rows from it to the end leave room for
  // it to become the top row.
  view_->ScrollTo(0, 70000, false, false, true);
  EXPECT_EQ(SendMessage(view_->Handle(), LVM_GETTOPINDEX, 0, 0), 70000);
}

}  // namespace
