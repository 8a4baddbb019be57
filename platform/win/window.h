#pragma once
// Windows: classes, creation and destruction, the window tree, position, size, z-order,
// visibility, styles and the window procedure.
//
// Windows belong to the main thread. Child windows (WS_CHILD) live inside their parent's client
// area and exist only in the window system; each top-level window is shown by the backend and
// owns a back buffer that it and all its children paint into. Child rectangles are in their
// parent's client coordinates, top-level rectangles in screen coordinates. Calls made on another
// thread are carried out on the main thread and waited for (except PostMessage, which queues).
#include <string>
#include <vector>

#include "platform/win/messages.h"
#include "platform/win/styles.h"
#include "platform/win/win_types.h"

// Classes. Names compare without regard to ASCII case. RegisterClass fails (0) for a name that
// is registered already.
ATOM RegisterClass(const WNDCLASS& window_class);
bool UnregisterClass(const std::string& name);
bool GetClassInfo(const std::string& name, WNDCLASS* window_class);
std::string GetClassName(HWND hwnd);
LONG_PTR GetClassLongPtr(HWND hwnd, int index);  // GCL_STYLE, GCLP_HCURSOR, GCLP_HBRBACKGROUND
LONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value);  // changes the class (all its windows)

// Creates a window: WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE (lParam: CREATESTRUCT*), WM_SIZE,
// WM_MOVE, WM_PARENTNOTIFY(WM_CREATE) to the ancestors of a child, then shows it when WS_VISIBLE
// is set. `parent` is the parent of a child window and the owner of a top-level one; `id` is a
// child's identifier. Null when the class is unknown, the parent of a child is missing, or
// WM_NCCREATE answers 0 or WM_CREATE -1.
HWND CreateWindowEx(DWORD ex_style, const std::string& class_name, const std::string& window_name,
                    DWORD style, int x, int y, int width, int height, HWND parent, UINT_PTR id = 0,
                    void* create_params = nullptr);
// Destroys the window, its children and the top-level windows it owns: WM_PARENTNOTIFY
// (WM_DESTROY) to the ancestors, WM_DESTROY to the window then each child (recursively), each
// child's WM_NCDESTROY before its parent's. Focus, capture and activation leave it first.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);  // any thread

// The window procedure: SetWindowProc answers the one it replaced.
WNDPROC GetWindowProc(HWND hwnd);
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc);
// Calls a procedure (null: DefWindowProc).
LRESULT CallWindowProc(const WNDPROC& proc, HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
// What the system does with a message the window does not handle. Among others: WM_SYSCOMMAND
// SC_MOVE (any low bits, e.g. 0xF012) with the left button held drags a top-level window until
// the button is released; WM_RBUTTONUP sends WM_CONTEXTMENU (wParam: the window, lParam: the
// screen point); WM_CONTEXTMENU and the wheel go on to the parent.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);

// GWL_STYLE, GWL_EXSTYLE (changes send WM_STYLECHANGING and WM_STYLECHANGED; the frame is
// recomputed by SetWindowPos with SWP_FRAMECHANGED), GWLP_ID, GWLP_USERDATA, GWLP_HWNDPARENT (the
// owner of a top-level window; the desktop keeps the window above its new owner).
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);

bool SetWindowText(HWND hwnd, const std::string& text);  // WM_SETTEXT
std::string GetWindowText(HWND hwnd);                    // WM_GETTEXTLENGTH, WM_GETTEXT
bool SetProp(HWND hwnd, const std::string& name, void* data);
void* GetProp(HWND hwnd, const std::string& name);
void* RemoveProp(HWND hwnd, const std::string& name);

// The tree.
HWND GetParent(HWND hwnd);  // the parent of a child, the owner of a top-level window
HWND SetParent(HWND hwnd, HWND new_parent);  // answers the old parent
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT command);
HWND GetTopWindow(HWND hwnd);  // the child at the top (null hwnd: the top-level at the top)
bool IsChild(HWND parent, HWND hwnd);  // a descendant
std::vector<HWND> GetChildWindows(HWND hwnd);  // direct children, top of the z-order first
std::vector<HWND> GetTopLevelWindows();        // front first
HWND FindWindow(const std::string& class_name, const std::string& window_name);  // "" matches any

// Geometry.
bool GetWindowRect(HWND hwnd, TRect* rect);  // screen coordinates
bool GetClientRect(HWND hwnd, TRect* rect);  // (0, 0, client width, client height)
bool ClientToScreen(HWND hwnd, TPoint* point);
bool ScreenToClient(HWND hwnd, TPoint* point);
// Maps points from one window's client coordinates to another's (null: the screen).
int MapWindowPoints(HWND from, HWND to, TPoint* points, int count);
bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint);
// Moves, sizes, restacks, shows or hides (see the SWP_ flags): WM_WINDOWPOSCHANGING (the
// procedure may change the WINDOWPOS), WM_NCCALCSIZE when the size or frame changes,
// WM_WINDOWPOSCHANGED (whose default handling sends WM_SIZE and WM_MOVE). Without SWP_NOACTIVATE
// a top-level window is activated. Uncovered and changed areas are invalidated.
bool SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height, UINT flags);
bool BringWindowToTop(HWND hwnd);
// SW_HIDE, SW_SHOW (activates), SW_SHOWNA, SW_SHOWNOACTIVATE, SW_SHOWNORMAL, SW_RESTORE,
// SW_MINIMIZE, SW_SHOWMINNOACTIVE, SW_MAXIMIZE (to the monitor's work area). Answers whether it
// was visible before. Sends WM_SHOWWINDOW.
bool ShowWindow(HWND hwnd, int command);
bool IsWindowVisible(HWND hwnd);  // the window and all its ancestors
bool IsIconic(HWND hwnd);
bool IsZoomed(HWND hwnd);
// Sends WM_CANCELMODE (when disabling) and WM_ENABLE. Answers whether it was disabled before.
// A visible, enabled top-level window whose owner is disabled is modal for it: the desktop keeps
// it above its owner and brings it forward when the owner is clicked.
bool EnableWindow(HWND hwnd, bool enable);
bool IsWindowEnabled(HWND hwnd);
// The deepest visible, enabled window at the screen point that does not answer HTTRANSPARENT.
HWND WindowFromPoint(TPoint screen);
// The direct child at a client point (or the window itself), hidden and disabled ones included.
HWND ChildWindowFromPoint(HWND parent, TPoint client);

// Destroys every window and forgets all state (timers, hooks, focus, queued messages, the
// clock). For tests, between cases.
void ResetWindowSystem();
