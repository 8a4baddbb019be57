#pragma once
// A plain parent window for the common controls: it answers the list view's questions from a
// table of rows and records every notification it gets, so tests can drive the controls
// through their messages without the class library on top.
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/header_messages.h"
#include "platform/vcl/list_view_messages.h"
#include "platform/vcl/tool_tip_messages.h"
#include "tests/platform/vcl/vcl_test_support.h"

struct TRow {
  std::string text;
  std::vector<std::string> sub_items;
  bool checked = false;
  int image = -1;
};

class TControlsHost {
 public:
  // A visible top-level window at (0, 0) of the given size.
  TControlsHost(int width, int height);
  ~TControlsHost();
  TControlsHost(const TControlsHost&) = delete;
  TControlsHost& operator=(const TControlsHost&) = delete;

  HWND Window() const { return window_; }
  // A list view filling the window (report view unless the style says otherwise), owner-data,
  // with the fixed-metrics font (10-pixel cells, characters 5 pixels wide).
  HWND CreateListView(DWORD style, int width = -1, int height = -1);
  void AddColumn(int width, const std::string& text, int fmt = LVCFMT_LEFT);
  // Sets the rows the host answers and the list's row count.
  void SetRows(std::vector<TRow> rows);
  LRESULT Send(UINT msg, WPARAM w_param = 0, LPARAM l_param = 0) const;

  HWND list = nullptr;
  HFONT font = nullptr;
  std::vector<TRow> rows;
  // Every notification as a line: "<name> <row>[ <details>]".
  std::vector<std::string> log;
  // Notification codes left out of the log.
  std::vector<int> quiet{LVN_GETDISPINFOW, NM_CUSTOMDRAW, LVN_ODCACHEHINT};
  // Answers: refuse check-mark changes; custom-draw answers per stage; what a find returns.
  bool refuse_check_changes = false;
  std::function<LRESULT(NMLVCUSTOMDRAW&)> custom_draw;
  std::function<LRESULT(NMHDR&)> other;
  LRESULT delete_all_answer = 1;
  std::string info_tip;

 private:
  LRESULT OnNotify(NMHDR& header);
  HWND window_ = nullptr;
  int columns_ = 0;
};

std::string NotifyName(int code);
// Finds the first row whose text starts with the search text (ignoring ASCII case), from
// `start` on and wrapping once.
int FindRowByPrefix(const std::vector<TRow>& rows, const std::string& prefix, int start);
