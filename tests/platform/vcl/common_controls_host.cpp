/*
 * Gives the common controls a bare parent window that a test can set up and question. A test makes
 * the host first, then the list view, then its columns and rows, and from there sends messages to
 * the list. The controls report to their parent with WM_NOTIFY, which the window procedure passes
 * to OnNotify. That method turns a notification into a line of text, fills in what the control
 * asks for from the row table, and returns the answer the test has configured. Data flows both
 * ways, since check-mark changes reported by the list are written back into the table.
 */
#include "tests/platform/vcl/common_controls_host.h"

#include <algorithm>

#include "platform/base/utf.h"
#include "platform/gfx/system_colors.h"
#include "platform/gfx/text_face.h"
#include "platform/win/message_loop.h"
#include "platform/win/window.h"

namespace {
constexpr const char* kHostClass = "CommonControlsHost";
}  // namespace

// A code without a name here comes back as its signed decimal number, so an unexpected
// notification still shows up in the log.
std::string NotifyName(int code) {
  switch (code) {
    case NM_CLICK: return "click";
    case NM_DBLCLK: return "dblclick";
    case NM_RCLICK: return "rclick";
    case NM_SETFOCUS: return "setfocus";
    case NM_KILLFOCUS: return "killfocus";
    case NM_CUSTOMDRAW: return "customdraw";
    case LVN_ITEMCHANGING: return "changing";
    case LVN_ITEMCHANGED: return "changed";
    case LVN_INSERTITEM: return "insert";
    case LVN_DELETEITEM: return "delete";
    case LVN_DELETEALLITEMS: return "deleteall";
    case LVN_COLUMNCLICK: return "columnclick";
    case LVN_BEGINDRAG: return "begindrag";
    case LVN_ODCACHEHINT: return "cachehint";
    case LVN_ODSTATECHANGED: return "odstatechanged";
    case LVN_ODFINDITEMW: return "find";
    case LVN_KEYDOWN: return "keydown";
    case LVN_GETINFOTIPW: return "infotip";
    case LVN_BEGINSCROLL: return "beginscroll";
    case LVN_ENDSCROLL: return "endscroll";
    case HDN_BEGINTRACKW: return "begintrack";
    case HDN_TRACKW: return "track";
    case HDN_ENDTRACKW: return "endtrack";
    case HDN_ITEMCHANGINGW: return "itemchanging";
    case HDN_ITEMCHANGEDW: return "itemchanged";
    case HDN_ITEMCLICKW: return "itemclick";
    case HDN_DIVIDERDBLCLICKW: return "dividerdblclick";
    case TTN_GETDISPINFOW: return "tipdispinfo";
    case TTN_SHOW: return "tipshow";
    case TTN_POP: return "tippop";
    default: return std::to_string(code);
  }
}

int FindRowByPrefix(const std::vector<TRow>& rows, const std::string& prefix, int start) {
  const int count = static_cast<int>(rows.size());
  if (count == 0) return -1;
  // A start outside the table is pulled to the nearest row: with 5 rows, -1 becomes 0 and 9
  // becomes 4. The modulo below relies on this.
  start = std::clamp(start, 0, count - 1);
  for (int k = 0; k < count; ++k) {
    const int i = (start + k) % count;
    // A text shorter than the prefix is compared whole and so does not match, while an empty
    // prefix matches the starting row at once.
    if (SameText(rows[static_cast<std::size_t>(i)].text.substr(0, prefix.size()), prefix)) return i;
  }
  return -1;
}

TControlsHost::TControlsHost(int width, int height) {
  EnsureCommonControlClasses();
  WNDCLASS existing;
  // The window class outlives a single host, so only the first one registers it and later ones
  // reuse it.
  if (!GetClassInfo(kHostClass, &existing)) {
    WNDCLASS wc;
    wc.lpszClassName = kHostClass;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_WINDOW + 1));
    RegisterClass(wc);
  }
  window_ = CreateWindowEx(0, kHostClass, "host", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr);
  // The handler holds this host's address, so the window must not outlive the host. It is
  // installed after creation, so messages sent during CreateWindowEx do not reach it.
  SetWindowProc(window_, MakeWndProc([this](HWND hwnd, UINT msg, WPARAM w_param, LPARAM l_param) -> LRESULT {
                  if (msg == WM_NOTIFY && l_param != 0) return OnNotify(*reinterpret_cast<NMHDR*>(l_param));
                  if (msg == WM_CONTEXTMENU) {
                    log.push_back("contextmenu");
                    return 0;
                  }
                  return DefWindowProc(hwnd, msg, w_param, l_param);
                }));
  LOGFONT logfont;
  logfont.lfHeight = -10;
  logfont.lfFaceName = std::string(kFixedMetricsFaceName);
  font = CreateFontIndirect(logfont);
}

TControlsHost::~TControlsHost() {
  // The window goes first, while the log, the rows and the callbacks still exist for any
  // notification sent during destruction. The font follows once the list no longer uses it.
  if (IsWindow(window_)) DestroyWindow(window_);
  if (font != nullptr) DeleteObject(font);
}

HWND TControlsHost::CreateListView(DWORD style, int width, int height) {
  TRect client;
  GetClientRect(window_, &client);
  list = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_OWNERDATA | style, 0, 0,
                        width < 0 ? client.Width() : width, height < 0 ? client.Height() : height, window_, 7);
  // Send targets the list member, so the handle has to be stored before the font can be set.
  Send(WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  return list;
}

void TControlsHost::AddColumn(int width, const std::string& text, int fmt) {
  LVCOLUMN column;
  column.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_FMT;
  column.cx = width;
  column.fmt = fmt;
  column.pszText = const_cast<char*>(text.c_str());
  Send(LVM_INSERTCOLUMNW, static_cast<WPARAM>(columns_++), reinterpret_cast<LPARAM>(&column));
}

void TControlsHost::SetRows(std::vector<TRow> new_rows) {
  // The table is replaced before the count is sent, so questions the list asks while handling the
  // message are answered from the new rows.
  rows = std::move(new_rows);
  Send(LVM_SETITEMCOUNT, rows.size(), 0);
}

LRESULT TControlsHost::Send(UINT msg, WPARAM w_param, LPARAM l_param) const {
  return SendMessage(list, msg, w_param, l_param);
}

LRESULT TControlsHost::OnNotify(NMHDR& header) {
  std::string line = NotifyName(header.code);
  LRESULT answer = 0;
  switch (header.code) {
    case LVN_GETDISPINFOW: {
      auto& info = reinterpret_cast<NMLVDISPINFO&>(header);
      const int row = info.item.iItem;
      // A row outside the table leaves the control's structure untouched, but the notification
      // still reaches the other callback below.
      if (row < 0 || row >= static_cast<int>(rows.size())) break;
      const TRow& r = rows[static_cast<std::size_t>(row)];
      const int sub = info.item.iSubItem;
      if ((info.item.mask & LVIF_TEXT) != 0) {
        // Column 0 is the row's own text, so sub-item 1 reads sub_items[0]. A column beyond the
        // stored ones gives an empty string.
        std::string text = sub == 0 ? r.text
                                    : (sub - 1 < static_cast<int>(r.sub_items.size()) ? r.sub_items[static_cast<std::size_t>(sub - 1)]
                                                                                        : std::string());
        CopyTextToBuffer(text, info.item.pszText, info.item.cchTextMax);
      }
      if ((info.item.mask & LVIF_IMAGE) != 0 && sub == 0) info.item.iImage = r.image;
      // State image 1 is the empty box and 2 the ticked one; the macro shifts the index into bits
      // 12 to 15, giving 0x1000 or 0x2000.
      if ((info.item.mask & LVIF_STATE) != 0) info.item.state = INDEXTOSTATEIMAGEMASK(r.checked ? 2 : 1);
      break;
    }
    case LVN_ITEMCHANGING:
    case LVN_ITEMCHANGED: {
      const auto& change = reinterpret_cast<NMLISTVIEW&>(header);
      line += " " + std::to_string(change.iItem);
      // XOR keeps just the bits that differ. Going from 0x1000 to 0x2000 leaves 0x3000, inside the
      // state image mask, and is logged as "check 1>2".
      const bool check_change = ((change.uNewState ^ change.uOldState) & LVIS_STATEIMAGEMASK) != 0;
      if (check_change) {
        line += " check " + std::to_string(STATEIMAGEMASKTOINDEX(change.uOldState)) + ">" +
                std::to_string(STATEIMAGEMASKTOINDEX(change.uNewState));
      } else {
        // The low four bits hold focused, selected, cut and drop-highlighted, so a row gaining
        // focus and selection reads "state 0>3".
        line += " state " + std::to_string(change.uOldState & 0xF) + ">" + std::to_string(change.uNewState & 0xF);
      }
      // A nonzero answer to the changing notification vetoes the change. Focus and selection
      // changes are let through even when check changes are refused.
      if (check_change && header.code == LVN_ITEMCHANGING && refuse_check_changes) answer = 1;
      // The owner-data list keeps no item data itself, so the new mark is stored here for the next
      // display request. The range test also skips -1, which stands for all items at once.
      if (check_change && header.code == LVN_ITEMCHANGED && change.iItem >= 0 &&
          change.iItem < static_cast<int>(rows.size())) {
        rows[static_cast<std::size_t>(change.iItem)].checked = STATEIMAGEMASKTOINDEX(change.uNewState) == 2;
      }
      break;
    }
    case LVN_ODSTATECHANGED: {
      const auto& range = reinterpret_cast<NMLVODSTATECHANGE&>(header);
      line += " " + std::to_string(range.iFrom) + "-" + std::to_string(range.iTo);
      break;
    }
    case LVN_INSERTITEM:
    case LVN_DELETEITEM:
    case LVN_BEGINDRAG:
      line += " " + std::to_string(reinterpret_cast<NMLISTVIEW&>(header).iItem);
      break;
    case LVN_DELETEALLITEMS: answer = delete_all_answer; break;
    case LVN_COLUMNCLICK: line += " " + std::to_string(reinterpret_cast<NMLISTVIEW&>(header).iSubItem); break;
    case NM_CLICK:
    case NM_DBLCLK:
    case NM_RCLICK: line += " " + std::to_string(reinterpret_cast<NMITEMACTIVATE&>(header).iItem); break;
    case LVN_ODFINDITEMW: {
      const auto& find = reinterpret_cast<NMLVFINDITEM&>(header);
      const std::string text = TextFromPointer(find.lvfi.psz, 1000);
      line += " " + text + " from " + std::to_string(find.iStart);
      answer = FindRowByPrefix(rows, text, find.iStart);
      break;
    }
    case LVN_BEGINSCROLL:
    case LVN_ENDSCROLL: {
      const auto& scroll = reinterpret_cast<NMLVSCROLL&>(header);
      line += " " + std::to_string(scroll.dx) + "," + std::to_string(scroll.dy);
      break;
    }
    case LVN_GETINFOTIPW: {
      auto& tip = reinterpret_cast<NMLVGETINFOTIP&>(header);
      line += " " + std::to_string(tip.iItem);
      if (!info_tip.empty()) CopyTextToBuffer(info_tip, tip.pszText, tip.cchTextMax);
      break;
    }
    case HDN_BEGINTRACKW:
    case HDN_TRACKW:
    case HDN_ENDTRACKW:
    case HDN_ITEMCHANGINGW:
    case HDN_ITEMCHANGEDW:
    case HDN_ITEMCLICKW:
    case HDN_DIVIDERDBLCLICKW: {
      const auto& nm = reinterpret_cast<NMHEADER&>(header);
      line += " " + std::to_string(nm.iItem);
      // The item pointer may be null, and cxy has meaning only when the mask says the width is
      // present.
      if (nm.pitem != nullptr && (nm.pitem->mask & HDI_WIDTH) != 0) line += " " + std::to_string(nm.pitem->cxy);
      break;
    }
    case NM_CUSTOMDRAW:
      if (custom_draw) answer = custom_draw(reinterpret_cast<NMLVCUSTOMDRAW&>(header));
      break;
    default: break;
  }
  if (other) {
    const LRESULT extra = other(header);
    // A zero from the callback means it has no opinion, so it cannot turn an earlier nonzero
    // answer into zero.
    if (extra != 0) answer = extra;
  }
  // Being quiet only suppresses the line, since the answer is already worked out. Logging comes
  // last, so notifications set off inside a callback appear before this one.
  if (std::find(quiet.begin(), quiet.end(), header.code) == quiet.end()) log.push_back(line);
  return answer;
}
