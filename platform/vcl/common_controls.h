#pragma once
// The system's common controls that the class library wraps: the list view ("SysListView32"),
// the column header ("SysHeader32") and the tool tip ("tooltips_class32"). They are window
// classes with procedures of their own, as on the system: a class-library control makes its
// window with the class library's procedure and hands what it does not handle to the control's
// procedure (TWinControl::DefWndProc), and another procedure can be put in front of a control
// window (SetWindowProc / CallWindowProc) to change what it does.
//
// Controls tell their parent what happens with WM_NOTIFY (lParam: an NMHDR that starts a larger
// record); the class library reflects a notification back to the control that sent it as
// CN_NOTIFY. Texts travel as UTF-8 in caller-owned buffers (pointer and size in bytes); the
// marker LPSTR_TEXTCALLBACK asks the parent for a text.
#include <functional>
#include <string>
#include <string_view>

#include "platform/gfx/text.h"
#include "platform/vcl/graphics.h"
#include "platform/win/messages.h"
#include "platform/win/notify.h"
#include "platform/win/styles.h"
#include "platform/win/win_types.h"

class TCustomImageList;
// The image lists the controls draw from.
using HIMAGELIST = TCustomImageList*;

inline constexpr const char* WC_LISTVIEW = "SysListView32";
inline constexpr const char* WC_HEADER = "SysHeader32";
inline constexpr const char* TOOLTIPS_CLASS = "tooltips_class32";

// "Ask the parent for this text" (LVITEM::pszText, TOOLINFO::lpszText ...).
inline char* const LPSTR_TEXTCALLBACK = reinterpret_cast<char*>(static_cast<std::intptr_t>(-1));
constexpr int I_IMAGECALLBACK = -1;

// Colours of the controls: "none" (transparent, CLR_NONE of the drawing layer) and "the default".
constexpr COLORREF CLR_DEFAULT = 0xFF000000;

// Registers the three window classes (again after the window system was reset); their
// procedures are answered by GetClassInfo. Nothing when they are registered already.
void EnsureCommonControlClasses();

// Custom drawing: before and after it paints itself, each item and each sub-item, a control
// asks its parent with NM_CUSTOMDRAW what to do; the answer (CDRF_*) of the control-wide
// pre-paint stage decides which of the finer stages are asked at all.
constexpr DWORD CDDS_PREPAINT = 0x00000001;
constexpr DWORD CDDS_POSTPAINT = 0x00000002;
constexpr DWORD CDDS_PREERASE = 0x00000003;
constexpr DWORD CDDS_POSTERASE = 0x00000004;
constexpr DWORD CDDS_ITEM = 0x00010000;
constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
constexpr DWORD CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
constexpr DWORD CDDS_ITEMPREERASE = CDDS_ITEM | CDDS_PREERASE;
constexpr DWORD CDDS_ITEMPOSTERASE = CDDS_ITEM | CDDS_POSTERASE;
constexpr DWORD CDDS_SUBITEM = 0x00020000;

constexpr LRESULT CDRF_DODEFAULT = 0x00000000;
constexpr LRESULT CDRF_NEWFONT = 0x00000002;        // the parent selected its own font and colours
constexpr LRESULT CDRF_SKIPDEFAULT = 0x00000004;    // the parent painted; the control paints nothing
constexpr LRESULT CDRF_DOERASE = 0x00000008;
constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x00000010;
constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x00000020;
constexpr LRESULT CDRF_NOTIFYSUBITEMDRAW = 0x00000020;
constexpr LRESULT CDRF_NOTIFYPOSTERASE = 0x00000040;
constexpr LRESULT CDRF_SKIPPOSTPAINT = 0x00000100;

// Item states of a custom-draw request (the bits of TCustomDrawState in the same order).
constexpr UINT CDIS_SELECTED = 0x0001;
constexpr UINT CDIS_GRAYED = 0x0002;
constexpr UINT CDIS_DISABLED = 0x0004;
constexpr UINT CDIS_CHECKED = 0x0008;
constexpr UINT CDIS_FOCUS = 0x0010;
constexpr UINT CDIS_DEFAULT = 0x0020;
constexpr UINT CDIS_HOT = 0x0040;
constexpr UINT CDIS_MARKED = 0x0080;
constexpr UINT CDIS_INDETERMINATE = 0x0100;
constexpr UINT CDIS_SHOWKEYBOARDCUES = 0x0200;
constexpr UINT CDIS_NEARHOT = 0x0400;
constexpr UINT CDIS_OTHERSIDEHOT = 0x0800;
constexpr UINT CDIS_DROPHILITED = 0x1000;

struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage = 0;
  HDC hdc = nullptr;
  TRect rc;
  UINT_PTR dwItemSpec = 0;  // the item (row) being drawn
  UINT uItemState = 0;      // CDIS_*
  LPARAM lItemlParam = 0;
};

// Sends WM_NOTIFY with the header filled in (sender, its identifier, the code) to the control's
// parent and answers the parent's result; 0 when there is no parent.
LRESULT SendNotify(HWND control, NMHDR& header, int code);
// The same to another window (a tool tip asks the window of its tool).
LRESULT SendNotifyTo(HWND target, HWND from, NMHDR& header, int code);

// Copies a text into a caller's buffer of `size` bytes, cut at a character boundary and ended
// with a zero byte; a zero byte inside the text goes over as U+FFFD, so the text is not cut
// there. Nothing for a null buffer, the callback marker or a size below 1.
void CopyTextToBuffer(std::string_view text, char* buffer, int size);
// The text a control was handed: up to the zero byte, at most `limit` bytes (the callback
// marker and null give "").
std::string TextFromPointer(const char* text, std::size_t limit);

// WM_PAINT of a control: paints into the device context in wParam, or between BeginPaint and
// EndPaint when there is none.
void PaintControlWindow(HWND hwnd, WPARAM w_param, const std::function<void(HDC)>& paint);

// The font a control draws with: the one it was given (WM_SETFONT), else the GUI font.
HFONT ControlFontOrDefault(HFONT font);
// The metrics of that font.
TEXTMETRIC ControlFontMetrics(HFONT font);
// The width of a one-line text in that font.
int ControlTextWidth(HFONT font, std::string_view text);

// Draws a check box (13 x 13, centred in the rectangle): a frame, a white face and, when
// checked, a tick.
void DrawCheckBoxGlyph(HDC dc, const TRect& r, bool checked, bool enabled);
