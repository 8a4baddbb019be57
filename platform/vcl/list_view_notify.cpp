// TCustomListView's messages: what it filters before the control, the control's notifications
// (reflected as CN_NOTIFY) turned into the view's virtual methods and events, the custom-draw
// cycle with the view's canvas, the header's notifications, and the press that the control
// answers with a click.
#include <algorithm>

#include "platform/base/utf.h"
#include "platform/vcl/header_messages.h"
#include "platform/vcl/list_view.h"
#include "platform/vcl/tool_tip_messages.h"
#include "platform/win/message_loop.h"

namespace {

// Translates an LVIF_* mask into the request set that OwnerDataFetch takes. Mask bits without a
// counterpart here, such as LVIF_GROUPID, are dropped.
TItemRequest RequestOf(UINT mask) {
  TItemRequest request;
  if ((mask & LVIF_TEXT) != 0) request += irText;
  if ((mask & LVIF_IMAGE) != 0) request += irImage;
  if ((mask & LVIF_PARAM) != 0) request += irParam;
  if ((mask & LVIF_STATE) != 0) request += irState;
  if ((mask & LVIF_INDENT) != 0) request += irIndent;
  return request;
}

// Maps the virtual key of a find request to a direction. A key that is not an arrow, including the
// 0 of a default LVFINDINFO, gives sdAll.
TSearchDirection DirectionOf(UINT key) {
  switch (key) {
    case VK_LEFT: return sdLeft;
    case VK_RIGHT: return sdRight;
    case VK_UP: return sdAbove;
    case VK_DOWN: return sdBelow;
    default: return sdAll;
  }
}

}  // namespace

// Converts LVIS_* bits to the set handed to OnDataStateChange. The overlay and state-image bits
// have no member in the set and are ignored.
TItemStates TCustomListView::StatesOf(UINT state) const {
  TItemStates states;
  if ((state & LVIS_CUT) != 0) states += isCut;
  if ((state & LVIS_DROPHILITED) != 0) states += isDropHilited;
  if ((state & LVIS_FOCUSED) != 0) states += isFocused;
  if ((state & LVIS_SELECTED) != 0) states += isSelected;
  if ((state & LVIS_ACTIVATING) != 0) states += isActivating;
  return states;
}

// Relies on the enumerators from cdsSelected to cdsDropHilited having the bit positions of the
// CDIS_* flags as their ordinals: item state 0x10 is bit 4 and so adds the flag with ordinal 4.
// Reordering the enumeration would silently change what the draw events are told.
TCustomDrawState TCustomListView::DrawStateOf(UINT item_state) const {
  TCustomDrawState state;
  for (int bit = cdsSelected; bit <= cdsDropHilited; ++bit) {
    if ((item_state & (1u << bit)) != 0) state += static_cast<TCustomDrawStateFlag>(bit);
  }
  return state;
}

// Owner data

bool TCustomListView::OwnerDataFetch(TListItem* item, TItemRequest) {
  // OnData receives just the item, not the request, so a handler cannot tell which fields were
  // asked for. False means that nobody filled the item.
  if (!OnData) return false;
  OnData(this, item);
  return true;
}

// Asks OnDataFind first and takes any row it gives. The captions of stored items are searched only
// if it leaves the index negative and the search is for a string; a search by data or position
// ends with the handler's answer.
int TCustomListView::OwnerDataFind(TItemFind find, const std::string& find_string, TPoint find_position,
                                   std::intptr_t find_data, int start_index, TSearchDirection direction, bool wrap) {
  int index = -1;
  if (OnDataFind) OnDataFind(this, find, find_string, find_position, find_data, start_index, direction, wrap, index);
  if (index >= 0 || (find != ifExactString && find != ifPartialString)) return index;
  // The stored items' captions, from the start row on (once round with wrap).
  TListItems* items = Items();
  const int count = items->StoredCount();
  if (count == 0) return -1;
  // Keeps an out-of-range start usable: -1 becomes row 0, and a start past the end becomes the
  // last row.
  const int start = std::clamp(start_index, 0, count - 1);
  for (int k = 0; k < count; ++k) {
    // With 5 rows and a start of 3, a search with wrap visits 3, 4, 0, 1, 2; without it the loop
    // stops after row 4. Either way no row is tested twice.
    if (!wrap && start + k >= count) break;
    const int row = (start + k) % count;
    const std::string& caption = items->Stored(row)->Caption();
    // The length test comes first, so a caption shorter than the search string is never taken as a
    // partial match. Lengths are counted in UTF-8 bytes.
    const bool match = find == ifExactString ? SameText(caption, find_string)
                                             : caption.size() >= find_string.size() &&
                                                   SameText(std::string_view(caption).substr(0, find_string.size()), find_string);
    if (match) return row;
  }
  return -1;
}

// Answers true with or without a handler; CNNotify ignores the answer, so the hint is purely
// informative.
bool TCustomListView::OwnerDataHint(int start_index, int end_index) {
  if (OnDataHint) OnDataHint(this, start_index, end_index);
  return true;
}

bool TCustomListView::OwnerDataStateChange(int start_index, int end_index, TItemStates old_state,
                                           TItemStates new_state) {
  if (OnDataStateChange) OnDataStateChange(this, start_index, end_index, old_state, new_state);
  return true;
}

// Finds the item that stands for a row, in this order: the pointer carried in lParam, the stored
// item of that index, then the one temporary item shared by the rows beyond the stored ones. The
// temporary item is refilled for the next such row, so a caller must not keep the pointer past the
// current notification. A negative row gives null.
TListItem* TCustomListView::ItemFromNativeRecord(const LVITEM& record) {
  if ((record.mask & LVIF_PARAM) != 0 && record.lParam != 0) return reinterpret_cast<TListItem*>(record.lParam);
  const int row = record.iItem;
  if (row < 0) return nullptr;
  TListItems* items = Items();
  if (row < items->StoredCount()) return items->Stored(row);
  // A row without an item of its own: the temporary item, filled for it through OnData.
  TListItem* temp = TempItem();
  // Further columns of the row last fetched reuse the temporary item, so OnData runs once for the
  // row and not once for each column. A request for column 0 always fetches again, which is how
  // changed data gets in.
  if (record.iSubItem != 0 && temp->index_ == row) return temp;
  // Everything the previous row left is cleared, because a handler may set just the fields it
  // cares about; otherwise that row's text, images or check mark would show here.
  temp->caption_.clear();
  temp->SubItems()->Clear();
  temp->image_index_ = -1;
  temp->overlay_index_ = -1;
  temp->state_index_ = -1;
  temp->indent_ = 0;
  temp->checked_ = false;
  temp->data_ = reinterpret_cast<void*>(record.lParam);
  // Set before the fetch, since the index is how an OnData handler learns which row it is filling.
  temp->index_ = row;
  // The flag must cover the fetch alone. It is lowered on the exception path too, because the same
  // temporary item serves later rows.
  temp->deleting_ = true;
  try {
    // Text, image and state are requested whatever the mask says, because later requests for other
    // columns of the row may be answered from this one fetch.
    OwnerDataFetch(temp, RequestOf(record.mask | LVIF_TEXT | LVIF_IMAGE | LVIF_STATE));
  } catch (...) {
    temp->deleting_ = false;
    throw;
  }
  temp->deleting_ = false;
  return temp;
}

// Answers LVN_GETDISPINFO by writing the fields named in the mask into the control's record. If
// the row has no item, the record stays as it came.
void TCustomListView::GetDisplayInfo(NMLVDISPINFO& info) {
  LVITEM& record = info.item;
  TListItem* item = ItemFromNativeRecord(record);
  if (item == nullptr) return;
  const int sub_item = record.iSubItem;
  // LPSTR_TEXTCALLBACK is a marker and not a buffer, so nothing may be written through it.
  if ((record.mask & LVIF_TEXT) != 0 && record.pszText != LPSTR_TEXTCALLBACK) {
    // Only what fits the buffer is copied: an item's text may be megabytes.
    std::string_view text;
    if (sub_item == 0) {
      text = item->Caption();
    } else if (sub_item - 1 < item->SubItems()->Count()) {
      text = item->SubItems()->StringAt(sub_item - 1);
    }
    CopyTextToBuffer(text, record.pszText, record.cchTextMax);
  }
  if ((record.mask & LVIF_IMAGE) != 0) record.iImage = sub_item == 0 ? item->ImageIndex() : item->SubItemImages(sub_item - 1);
  if ((record.mask & LVIF_INDENT) != 0) record.iIndent = item->Indent();
  // Check marks, state images and overlays belong to the row's first column; other columns get no
  // state.
  if ((record.mask & LVIF_STATE) != 0 && sub_item == 0) {
    UINT state = 0;
    if (check_boxes_) {
      // State images count from 1, as 0 means none: an unchecked row gives 0x1000 and a checked
      // one 0x2000. Check boxes take precedence over a StateIndex.
      state |= INDEXTOSTATEIMAGEMASK(item->Checked() ? 2 : 1);
    } else if (state_images_ != nullptr && item->StateIndex() >= 0) {
      // StateIndex counts from 0, hence the added 1: index 0 becomes 0x1000. The overlay below is
      // shifted in the same way, with index 0 becoming 0x0100.
      state |= INDEXTOSTATEIMAGEMASK(static_cast<UINT>(item->StateIndex()) + 1);
    }
    if (item->OverlayIndex() >= 0) state |= INDEXTOOVERLAYMASK(static_cast<UINT>(item->OverlayIndex()) + 1);
    // Only bits in stateMask are replaced. With a mask of 0xF000 the check mark is written, while
    // the overlay computed above is left out and the record's other bits survive.
    record.state = (record.state & ~record.stateMask) | (state & record.stateMask);
  }
}

// Events

void TCustomListView::Delete(TListItem* item) {
  if (OnDeletion) OnDeletion(this, item);
}

void TCustomListView::InsertItem(TListItem* item) {
  if (OnInsert) OnInsert(this, item);
}

void TCustomListView::ItemChecked(TListItem* item) {
  if (OnItemChecked) OnItemChecked(this, item);
}

// A row's change is told only while its event is set (OnChange, OnChanging, OnSelectItem):
// without one the row is not fetched for it (CNNotify).
void TCustomListView::Change(TListItem* item, TItemChange change) {
  if (OnChange) OnChange(this, item, change);
}

// A change is allowed unless the handler clears the flag. The item may be null, when the
// notification concerns all rows.
bool TCustomListView::CanChange(TListItem* item, TItemChange change) {
  bool allow = true;
  if (OnChanging) OnChanging(this, item, change, allow);
  return allow;
}

void TCustomListView::DoSelectItem(TListItem* item, bool selected) {
  if (OnSelectItem) OnSelectItem(this, item, selected);
}

void TCustomListView::ColClick(TListColumn* column) {
  if (OnColumnClick) OnColumnClick(this, column);
}

// Custom drawing

bool TCustomListView::IsCustomDrawn(TCustomDrawTarget target, TCustomDrawStage stage) {
  switch (target) {
    case dtControl: return (stage == cdPrePaint && OnCustomDraw) || static_cast<bool>(OnAdvancedCustomDraw);
    case dtItem: return (stage == cdPrePaint && OnCustomDrawItem) || static_cast<bool>(OnAdvancedCustomDrawItem);
    case dtSubItem: return (stage == cdPrePaint && OnCustomDrawSubItem) || static_cast<bool>(OnAdvancedCustomDrawSubItem);
  }
  return false;
}

// Both events may run. The advanced one comes second and receives the flag as the plain one left
// it, so it has the last word on default drawing. The item and sub-item versions below work the
// same way.
bool TCustomListView::CustomDraw(const TRect& rect, TCustomDrawStage stage) {
  bool default_draw = true;
  if (stage == cdPrePaint && OnCustomDraw) OnCustomDraw(this, rect, default_draw);
  if (OnAdvancedCustomDraw) OnAdvancedCustomDraw(this, rect, stage, default_draw);
  return default_draw;
}

bool TCustomListView::CustomDrawItem(TListItem* item, TCustomDrawState state, TCustomDrawStage stage) {
  bool default_draw = true;
  if (stage == cdPrePaint && OnCustomDrawItem) OnCustomDrawItem(this, item, state, default_draw);
  if (OnAdvancedCustomDrawItem) OnAdvancedCustomDrawItem(this, item, state, stage, default_draw);
  return default_draw;
}

bool TCustomListView::CustomDrawSubItem(TListItem* item, int sub_item, TCustomDrawState state,
                                        TCustomDrawStage stage) {
  bool default_draw = true;
  if (stage == cdPrePaint && OnCustomDrawSubItem) OnCustomDrawSubItem(this, item, sub_item, state, default_draw);
  if (OnAdvancedCustomDrawSubItem) OnAdvancedCustomDrawSubItem(this, item, sub_item, state, stage, default_draw);
  return default_draw;
}

// Runs once for each stage the control reports. Besides letting the events draw, each answer
// requests the next level: the control stage asks for items, an item for its sub-items, and each
// for its post-paint. A request left out here means the later stage never arrives.
void TCustomListView::CustomDrawNotify(TMessage& m) {
  auto& draw = *reinterpret_cast<NMLVCUSTOMDRAW*>(m.LParam);
  const DWORD stage = draw.nmcd.dwDrawStage;
  m.Result = CDRF_DODEFAULT;
  // Sub-item events count as well, because sub-item stages can only be requested from an item
  // stage.
  const bool any_item = IsCustomDrawn(dtItem, cdPrePaint) || IsCustomDrawn(dtItem, cdPostPaint) ||
                        IsCustomDrawn(dtSubItem, cdPrePaint) || IsCustomDrawn(dtSubItem, cdPostPaint);
  // No event for the control itself: the canvas is not set up, and the answer just asks for item
  // stages if an item or sub-item event needs them.
  if (stage == CDDS_PREPAINT && !IsCustomDrawn(dtControl, cdPrePaint) && !IsCustomDrawn(dtControl, cdPostPaint)) {
    if (any_item) m.Result = CDRF_NOTIFYITEMDRAW;
    return;
  }
  TListItem* item = nullptr;
  // The control-wide stages lack the CDDS_ITEM bit and have no row to fetch, so the item stays
  // null for them.
  if ((stage & CDDS_ITEM) != 0) {
    LVITEM record;
    record.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE | LVIF_INDENT;
    record.iItem = static_cast<int>(draw.nmcd.dwItemSpec);
    item = ItemFromNativeRecord(record);
    if (item == nullptr) return;
  }
  const TCustomDrawState state = DrawStateOf(draw.nmcd.uItemState);
  // The events draw on the view's canvas, on the control's device context. A font or colour
  // they leave on the canvas becomes the control's for that item.
  bool default_draw = true;
  bool changed = false;
  HFONT font = nullptr;
  {
    // The canvas works on the control's device context only within this block. Colours and font
    // are therefore read from it before the block ends.
    TControlCanvasDC lend(*ControlCanvas(), draw.nmcd.hdc);
    TCanvas* canvas = ControlCanvas();
    canvas->Font()->Assign(Font());
    canvas->Brush()->SetColor(Color());
    // Cleared after the view's own font and colour are put on the canvas, so that these defaults
    // do not count as a handler's change.
    canvas_changed_ = false;
    switch (stage) {
      case CDDS_PREPAINT:
        if (IsCustomDrawn(dtControl, cdPrePaint)) default_draw = CustomDraw(draw.nmcd.rc, cdPrePaint);
        break;
      // The post-paint stages need no IsCustomDrawn test, since they are requested below only when
      // an event wants them.
      case CDDS_POSTPAINT: CustomDraw(draw.nmcd.rc, cdPostPaint); break;
      case CDDS_ITEMPREPAINT:
        if (IsCustomDrawn(dtItem, cdPrePaint)) default_draw = CustomDrawItem(item, state, cdPrePaint);
        break;
      case CDDS_ITEMPOSTPAINT: CustomDrawItem(item, state, cdPostPaint); break;
      case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        if (IsCustomDrawn(dtSubItem, cdPrePaint)) default_draw = CustomDrawSubItem(item, draw.iSubItem, state, cdPrePaint);
        break;
      case CDDS_ITEMPOSTPAINT | CDDS_SUBITEM: CustomDrawSubItem(item, draw.iSubItem, state, cdPostPaint); break;
      default: break;
    }
    changed = canvas_changed_;
    if (changed) {
      draw.clrText = ColorToRGB(canvas->Font()->Color());
      // A clear brush means no text background, which the control knows as CLR_NONE; otherwise the
      // brush colour is used.
      draw.clrTextBk = canvas->Brush()->Style() == bsClear ? CLR_NONE : ColorToRGB(canvas->Brush()->Color());
      font = canvas->Font()->Handle();
    }
  }
  if (!default_draw) m.Result |= CDRF_SKIPDEFAULT;
  // CDRF_NEWFONT tells the control to take the font selected into the context and the colours
  // written to the record, so the font is selected before the answer is given.
  if (changed && font != nullptr) {
    SelectObject(draw.nmcd.hdc, font);
    m.Result |= CDRF_NEWFONT;
  }
  switch (stage) {
    case CDDS_PREPAINT:
      if (any_item) m.Result |= CDRF_NOTIFYITEMDRAW;
      if (IsCustomDrawn(dtControl, cdPostPaint)) m.Result |= CDRF_NOTIFYPOSTPAINT;
      break;
    case CDDS_ITEMPREPAINT:
      if (IsCustomDrawn(dtSubItem, cdPrePaint) || IsCustomDrawn(dtSubItem, cdPostPaint)) {
        m.Result |= CDRF_NOTIFYSUBITEMDRAW;
      }
      if (IsCustomDrawn(dtItem, cdPostPaint)) m.Result |= CDRF_NOTIFYPOSTPAINT;
      break;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
      if (IsCustomDrawn(dtSubItem, cdPostPaint)) m.Result |= CDRF_NOTIFYPOSTPAINT;
      break;
    default: break;
  }
}

// Notifications

void TCustomListView::CNNotify(TMessage& m) {
  auto* header = reinterpret_cast<NMHDR*>(m.LParam);
  if (header == nullptr) return;
  switch (header->code) {
    case LVN_GETDISPINFOA:
    case LVN_GETDISPINFOW: GetDisplayInfo(*reinterpret_cast<NMLVDISPINFO*>(header)); return;
    case LVN_ODCACHEHINT: {
      const auto& hint = *reinterpret_cast<NMLVCACHEHINT*>(header);
      OwnerDataHint(hint.iFrom, hint.iTo);
      return;
    }
    case LVN_ODFINDITEMA:
    case LVN_ODFINDITEMW: {
      const auto& request = *reinterpret_cast<NMLVFINDITEM*>(header);
      const UINT flags = request.lvfi.flags;
      TItemFind find = ifExactString;
      // Several flags may be set together, so the order decides: LVFI_PARTIAL with LVFI_STRING is
      // a partial search, not an exact one. With none of the four flags the search is for an exact
      // string.
      if ((flags & LVFI_PARTIAL) != 0) {
        find = ifPartialString;
      } else if ((flags & LVFI_STRING) != 0) {
        find = ifExactString;
      } else if ((flags & LVFI_NEARESTXY) != 0) {
        find = ifNearest;
      } else if ((flags & LVFI_PARAM) != 0) {
        find = ifData;
      }
      // At most 65536 bytes of the search string are read. The result is the row found, or -1.
      m.Result = OwnerDataFind(find, TextFromPointer(request.lvfi.psz, std::size_t{1} << 16), request.lvfi.pt,
                               request.lvfi.lParam, request.iStart, DirectionOf(request.lvfi.vkDirection),
                               (flags & LVFI_WRAP) != 0);
      return;
    }
    case LVN_ODSTATECHANGED: {
      const auto& change = *reinterpret_cast<NMLVODSTATECHANGE*>(header);
      OwnerDataStateChange(change.iFrom, change.iTo, StatesOf(change.uOldState), StatesOf(change.uNewState));
      return;
    }
    case LVN_ITEMCHANGING: {
      // Nobody to ask: the change goes ahead without fetching the row.
      if (sorting_ > 0 || !OnChanging) return;
      const auto& change = *reinterpret_cast<NMLISTVIEW*>(header);
      LVITEM record;
      record.iItem = change.iItem;
      TListItem* item = change.iItem >= 0 ? ItemFromNativeRecord(record) : nullptr;
      const TItemChange kind = (change.uChanged & LVIF_STATE) != 0 ? ctState
                               : (change.uChanged & LVIF_TEXT) != 0 ? ctText : ctImage;
      // The control's sense is the reverse of CanChange: 1 refuses the change and 0 lets it go
      // ahead.
      m.Result = CanChange(item, kind) ? 0 : 1;
      return;
    }
    case LVN_ITEMCHANGED: {
      if (sorting_ > 0) return;
      const auto& change = *reinterpret_cast<NMLISTVIEW*>(header);
      // The bits that changed: from unchecked 0x1000 to checked 0x2000 gives 0x3000, which lies
      // within LVIS_STATEIMAGEMASK. A bit set both before and after drops out, so a row that stays
      // selected raises no OnSelectItem.
      const UINT differs = change.uNewState ^ change.uOldState;
      const bool state_change = (change.uChanged & LVIF_STATE) != 0;
      // The row is fetched only for what needs it: a check mark to take over, or an event to
      // hear of the change.
      const bool needs_item = static_cast<bool>(OnChange) ||
                              (state_change && (differs & LVIS_STATEIMAGEMASK) != 0) ||
                              (state_change && (differs & LVIS_SELECTED) != 0 && static_cast<bool>(OnSelectItem));
      // An iItem of -1 stands for all rows, and there is no single item to report for it.
      if (change.iItem < 0 || !needs_item) return;
      LVITEM record;
      record.iItem = change.iItem;
      TListItem* item = ItemFromNativeRecord(record);
      if (!state_change) {
        if (item != nullptr) Change(item, (change.uChanged & LVIF_TEXT) != 0 ? ctText : ctImage);
        return;
      }
      if ((differs & LVIS_STATEIMAGEMASK) != 0 && item != nullptr) {
        // The user toggled a check box: the item takes the new mark.
        const bool checked = STATEIMAGEMASKTOINDEX(change.uNewState) == 2;
        // Compared first, so an item that already has the mark raises no second OnItemChecked.
        if (checked != item->Checked()) {
          item->SetCheckedField(checked);
          item->RedrawRow();
          ItemChecked(item);
        }
      }
      // OnSelectItem comes before the general OnChange, and both come after the check mark is
      // stored, so their handlers see the new mark.
      if ((differs & LVIS_SELECTED) != 0 && item != nullptr) {
        DoSelectItem(item, (change.uNewState & LVIS_SELECTED) != 0);
      }
      if (item != nullptr) Change(item, ctState);
      return;
    }
    case LVN_INSERTITEM: {
      LVITEM record;
      record.iItem = reinterpret_cast<NMLISTVIEW*>(header)->iItem;
      TListItem* item = ItemFromNativeRecord(record);
      if (item != nullptr) InsertItem(item);
      return;
    }
    case LVN_DELETEITEM: return;  // an item reports its own deletion when it is freed
    case LVN_DELETEALLITEMS: {
      // The items go now; none of them deletes a row of its own.
      ++deleting_all_;
      try {
        TListItems* items = Items();
        // Rows without items are dropped from the count first, as the loop below frees stored
        // items only. It frees from the end, so the indexes of the remaining items do not shift,
        // and it relies on Free taking the item out of the list.
        items->rows_without_items_ = 0;
        while (items->StoredCount() > 0) items->Stored(items->StoredCount() - 1)->Free();
      } catch (...) {
        --deleting_all_;
        throw;
      }
      --deleting_all_;
      // A nonzero answer tells the control not to send LVN_DELETEITEM for each row.
      m.Result = 1;
      return;
    }
    case LVN_COLUMNCLICK: {
      const int index = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
      // The index is checked because a click can come from a place with no column behind it; such
      // a click raises no event.
      if (index >= 0 && index < Columns()->Count()) ColClick(Columns()->Items(index));
      return;
    }
    case LVN_GETINFOTIPA:
    case LVN_GETINFOTIPW: {
      auto& tip = *reinterpret_cast<NMLVGETINFOTIP*>(header);
      LVITEM record;
      record.iItem = tip.iItem;
      TListItem* item = tip.iItem >= 0 ? ItemFromNativeRecord(record) : nullptr;
      if (item == nullptr || !OnInfoTip) return;
      // The handler gets the control's text to keep, extend or replace. Reading stops at the
      // buffer's size, and the copy back is bounded by it too, so a longer tip is cut.
      std::string text = TextFromPointer(tip.pszText, tip.cchTextMax > 0 ? static_cast<std::size_t>(tip.cchTextMax) : 0);
      OnInfoTip(this, item, text);
      CopyTextToBuffer(text, tip.pszText, tip.cchTextMax);
      return;
    }
    // Only noted here: WMLButtonDown looks at the flag once the press has been dispatched.
    case NM_CLICK: clicked_ = true; return;
    case NM_RCLICK: right_clicked_ = true; return;
    case NM_CUSTOMDRAW: CustomDrawNotify(m); return;
    default: return;
  }
}

// Handles what the header control sends to the list view, its parent. Width limits and the stored
// width are dealt with before the inherited dispatch, the start and end of a drag after it.
// Notifications from other windows are just passed on.
void TCustomListView::WMNotify(TMessage& m) {
  auto* header = reinterpret_cast<NMHDR*>(m.LParam);
  if (header != nullptr && header->hwndFrom == HeaderHandle()) {
    auto& nm = *reinterpret_cast<NMHEADER*>(header);
    // Header notifications may come without an item record or without a width in it, so both are
    // checked before cxy is used.
    const bool valid = nm.iItem >= 0 && nm.iItem < Columns()->Count() && nm.pitem != nullptr &&
                       (nm.pitem->mask & HDI_WIDTH) != 0;
    switch (header->code) {
      case HDN_ITEMCHANGINGA:
      case HDN_ITEMCHANGINGW:
        // A dragged width keeps within the column's limits.
        if (valid) {
          TListColumn* column = Columns()->Items(nm.iItem);
          // A limit of 0 is no limit. The minimum is applied last and wins if the two conflict:
          // with a maximum of 50 and a minimum of 80, the width becomes 80.
          if (column->MaxWidth() > 0 && nm.pitem->cxy > column->MaxWidth()) nm.pitem->cxy = column->MaxWidth();
          if (column->MinWidth() > 0 && nm.pitem->cxy < column->MinWidth()) nm.pitem->cxy = column->MinWidth();
        }
        break;
      case HDN_ITEMCHANGEDA:
      case HDN_ITEMCHANGEDW:
        // Keeps the column's stored width in step with the header, which is what the start of a
        // drag reads as its starting width.
        if (valid) Columns()->Items(nm.iItem)->SetStoredWidth(nm.pitem->cxy);
        break;
      default: break;
    }
  }
  TWinControl::Dispatch(m);
  // The end of a user's drag that changed a column's width: the width is the user's. An
  // auto-sized column keeps it (it shares no longer), and the others share what is left.
  if (header != nullptr && header->hwndFrom == HeaderHandle()) {
    const int item = reinterpret_cast<NMHEADER*>(header)->iItem;
    const bool column = item >= 0 && item < Columns()->Count();
    if (header->code == HDN_BEGINTRACKA || header->code == HDN_BEGINTRACKW) {
      // Remembered so that the end of the drag can tell a real change from a divider pressed and
      // released in place. -1 means no column was being dragged.
      drag_start_width_ = column ? Columns()->Items(item)->StoredWidth() : -1;
    } else if ((header->code == HDN_ENDTRACKA || header->code == HDN_ENDTRACKW) && column && HandleAllocated()) {
      TListColumn* dragged = Columns()->Items(item);
      // The width is asked of the control, so it is the one really in effect after the limits were
      // applied.
      const int width = static_cast<int>(SendMessage(WindowHandle(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(item), 0));
      if (width != drag_start_width_) {
        dragged->SetUserSized(true);
        if (dragged->AutoSize()) {
          // Auto-sizing is switched off before the width is set, so the column already counts as
          // fixed when its new width arrives.
          dragged->SetAutoSize(false);
          dragged->SetWidth(width);
        }
      }
      drag_start_width_ = -1;
    }
  }
}

// Messages

void TCustomListView::WMLButtonDown(TMessage& m) {
  // The control waits for the release inside the press and reports a click: the view then
  // handles the release itself (capture, OnClick, OnMouseUp).
  clicked_ = false;
  TWinControl::Dispatch(m);
  // The button is already up, so MK_LBUTTON is taken out of the key flags. The handle is tested
  // again because a handler run during the press may have destroyed the window.
  if (clicked_ && HandleAllocated()) Perform(WM_LBUTTONUP, m.WParam & ~static_cast<WPARAM>(MK_LBUTTON), m.LParam);
}

void TCustomListView::WndProc(TMessage& m) {
  // Nothing is painted while the items are being updated.
  if ((m.Msg == WM_PAINT || m.Msg == WM_ERASEBKGND) && items_ && items_->NoRedraw()) {
    // 1 for WM_ERASEBKGND says that the background has been dealt with, so it is not erased in the
    // meantime.
    m.Result = m.Msg == WM_ERASEBKGND ? 1 : 0;
    return;
  }
  TWinControl::WndProc(m);
}

// Routes the messages the view treats itself; the rest go to TWinControl.
void TCustomListView::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CN_NOTIFY: CNNotify(m); return;
    case WM_NOTIFY: WMNotify(m); return;
    case WM_ERASEBKGND:
      // A double-buffered view skips an ordinary erase, which would flicker. An erase whose LParam
      // repeats the device context in WParam is let through to the control.
      if (DoubleBuffered() && m.WParam != static_cast<WPARAM>(m.LParam)) {
        m.Result = 1;
        return;
      }
      DefaultHandler(m);
      return;
    case WM_LBUTTONDOWN: WMLButtonDown(m); return;
    case WM_RBUTTONDOWN:
      right_clicked_ = false;
      TWinControl::Dispatch(m);
      return;
    case CM_FONTCHANGED:
      TWinControl::Dispatch(m);
      // The inherited handling runs first, then the control gets the new font, with 1 asking for a
      // redraw. A font handle carries no colour, so the colours are applied separately afterwards.
      if (HandleAllocated()) SendMessage(WindowHandle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 1);
      ApplyColors();
      return;
    case CM_COLORCHANGED:
      TWinControl::Dispatch(m);
      ApplyColors();
      return;
    default: TWinControl::Dispatch(m); return;
  }
}

void TCustomListView::PaintWindow(HDC dc) {
  // The control paints itself into the context.
  TMessage paint{WM_PAINT, reinterpret_cast<WPARAM>(dc), 0, 0};
  // Sent straight to DefaultHandler with the context in WParam, so the message does not pass
  // through the view's own WM_PAINT handling again.
  DefaultHandler(paint);
}

void TCustomListView::Resize() {
  TWinControl::Resize();
  // Auto-sized columns are fitted after the inherited resize, since the room they share depends on
  // the new size.
  DoAutoSize();
}
