/*
 * A single-line text box that draws its own text, selection and blinking caret. Positions count
 * characters, not bytes: CharStarts maps them to byte offsets in the UTF-8 caption, CharOffsets to
 * pixels. Input reaches DefaultHandler; typing, deleting and pasting go on to Replace, while arrow
 * keys and clicks go to MoveCaret. Replace sets the caption with internal_change_ raised, which
 * lets Dispatch tell the box's own changes from the program's. The selection lies between anchor_
 * and caret_, in either order, and scroll_ is the number of pixels of text hidden at the left.
 */
#include <algorithm>
#include <cctype>

#include "platform/base/utf8_walk.h"
#include "platform/gfx/draw_text.h"
#include "platform/gfx/text.h"
#include "platform/gfx/text_face.h"
#include "platform/vcl/clipbrd.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/win/clipboard.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "platform/win/timers.h"

namespace {

constexpr UINT_PTR kCaretTimer = 0x4543;  // "EC"
// Each tick flips the caret, so a full on-and-off cycle takes 1060 ms.
constexpr UINT kCaretBlinkMs = 530;

// The result has one entry more than there are characters, the last being the text's size, so the
// end position can be looked up like the others. A one-byte character followed by a two-byte one
// gives 0, 1, 3; an empty text gives just 0.
std::vector<std::size_t> CharStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    starts.push_back(pos);
    pos += Utf8CharAt(text, pos).length;
  }
  starts.push_back(text.size());
  return starts;
}

// Picks the shortest form for the code point and puts six bits in each trailing byte: U+20AC takes
// the three-byte branch and becomes E2 82 AC.
std::string EncodeUtf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Everything beyond ASCII counts as part of a word, which also keeps the argument of isalnum
// within the range it accepts.
bool IsWordChar(char32_t c) { return c >= 0x80 || std::isalnum(static_cast<int>(c)) != 0 || c == '_'; }

}  // namespace

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
  control_style_ = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  CreateCanvas();
  SetBounds(Left(), Top(), 121, 21);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
  SetCursor(crIBeam);
}

TCustomEdit::~TCustomEdit() { OnChange = nullptr; }

void TCustomEdit::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  if (border_style_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomEdit::CreateWnd() { TWinControl::CreateWnd(); }

void TCustomEdit::SetBorderStyle(TBorderStyle style) {
  if (style == border_style_) return;
  border_style_ = style;
  // The border is an extended window style set in CreateParams, so it takes effect only when the
  // window is made anew.
  RecreateWnd();
}

void TCustomEdit::SetMaxLength(int length) { max_length_ = std::max(length, 0); }

void TCustomEdit::SetPasswordChar(char32_t c) {
  if (c == password_char_) return;
  password_char_ = c;
  Invalidate();
}

void TCustomEdit::SetHideSelection(bool on) {
  if (on == hide_selection_) return;
  hide_selection_ = on;
  Invalidate();
}

int TCustomEdit::Length() const { return static_cast<int>(CharStarts(Caption()).size()) - 1; }

// A masked text has one mark for each character of the caption, so character positions mean the
// same in both, though byte offsets may not.
std::string TCustomEdit::DisplayText() const {
  if (password_char_ == 0) return Caption();
  std::string shown;
  const std::string mark = EncodeUtf8(password_char_);
  for (int i = 0; i < Length(); ++i) shown += mark;
  return shown;
}

void TCustomEdit::SetEndEllipsis(bool on) {
  if (on == end_ellipsis_) return;
  end_ellipsis_ = on;
  Invalidate();
}

TRect TCustomEdit::TextArea() {
  TRect r = ClientRect();
  InflateRect(r, -1, 0);
  return r;
}

// Gives the x of each character's left edge, unscrolled, plus the right edge of the last one. The
// advances are indexed by byte, so those of a multi-byte character are added up into one step.
// Measuring the displayed text makes the marks, not the hidden characters, decide the positions.
std::vector<int> TCustomEdit::CharOffsets() {
  const std::string text = DisplayText();
  const auto face = ResolveTextFace(Font()->LogFont());
  const std::vector<int> advances = face->CharAdvances(text);
  std::vector<int> offsets;
  int x = 0;
  std::size_t pos = 0;
  offsets.push_back(0);
  while (pos < text.size()) {
    const std::size_t length = Utf8CharAt(text, pos).length;
    for (std::size_t i = pos; i < pos + length && i < advances.size(); ++i) x += advances[i];
    offsets.push_back(x);
    pos += length;
  }
  return offsets;
}

// Finds the gap between characters nearest to a client x by comparing with each character's
// middle. With offsets 0, 10, 20 a local x of 4 gives 0, 5 gives 1 and 15 gives 2; anything
// further right gives the end of the text.
int TCustomEdit::HitIndex(int x) {
  const std::vector<int> offsets = CharOffsets();
  const int local = x - TextArea().Left + scroll_;
  for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
    if (local < (offsets[i] + offsets[i + 1]) / 2) return static_cast<int>(i);
  }
  return static_cast<int>(offsets.size()) - 1;
}

int TCustomEdit::SelStart() const { return std::min(anchor_, caret_); }
int TCustomEdit::SelLength() const { return std::abs(caret_ - anchor_); }

void TCustomEdit::SetSelStart(int start) {
  // Setting the start also drops the selection, so a caller who wants a range sets the start first
  // and the length after it.
  anchor_ = caret_ = std::clamp(start, 0, Length());
  ScrollToCaret();
  Invalidate();
}

void TCustomEdit::SetSelLength(int length) {
  const int start = SelStart();
  anchor_ = start;
  caret_ = std::clamp(start + length, 0, Length());
  ScrollToCaret();
  Invalidate();
}

std::string TCustomEdit::SelText() const {
  const std::vector<std::size_t> starts = CharStarts(Caption());
  const std::size_t from = starts[static_cast<std::size_t>(SelStart())];
  const std::size_t to = starts[static_cast<std::size_t>(SelStart() + SelLength())];
  return Caption().substr(from, to - from);
}

void TCustomEdit::SetSelText(const std::string& text) {
  // Passing false marks this as the program's change: it neither records an undo step nor sets
  // modified_.
  Replace(static_cast<std::size_t>(SelStart()), static_cast<std::size_t>(SelStart() + SelLength()), text, false);
}

void TCustomEdit::SelectAll() {
  anchor_ = 0;
  caret_ = Length();
  ScrollToCaret();
  Invalidate();
}

void TCustomEdit::ClearSelection() {
  if (SelLength() > 0) SetSelText(std::string());
}

void TCustomEdit::CopyToClipboard() {
  // Text shown as password marks is not put on the clipboard.
  if (SelLength() > 0 && password_char_ == 0) Clipboard().SetAsText(SelText());
}

void TCustomEdit::CutToClipboard() {
  if (read_only_ || SelLength() == 0) return;
  CopyToClipboard();
  Replace(static_cast<std::size_t>(SelStart()), static_cast<std::size_t>(SelStart() + SelLength()), std::string(), true);
}

void TCustomEdit::PasteFromClipboard() {
  if (read_only_) return;
  // The desktop's clipboard answers when its owner has sent the text; the edit may be gone by then.
  RequestClipboardText([alive = std::weak_ptr<bool>(alive_), this](std::optional<std::string> text) {
    // The weak pointer is tested before any member is touched, since `this` may dangle by now.
    // read_only_ is tested again because it may have changed while the answer was pending, and the
    // selection replaced is the one in force on arrival.
    if (alive.expired() || read_only_ || !text) return;
    // One line: what the clipboard holds up to its first line break.
    const std::size_t line_end = text->find_first_of("\r\n");
    if (line_end != std::string::npos) text->resize(line_end);
    Replace(static_cast<std::size_t>(SelStart()), static_cast<std::size_t>(SelStart() + SelLength()), *text, true);
  });
}

// Swaps the current text and selection with the saved ones, so there is one level of undo and a
// second call brings the undone text back.
void TCustomEdit::Undo() {
  if (!can_undo_ || read_only_) return;
  const std::string current = Caption();
  const int current_anchor = anchor_;
  const int current_caret = caret_;
  internal_change_ = true;
  // The flag has to come down when SetText throws too; left up, it would make Dispatch treat the
  // program's next change as the box's own and keep the old caret and undo state.
  try {
    SetText(undo_text_);
  } catch (...) {
    internal_change_ = false;
    throw;
  }
  internal_change_ = false;
  anchor_ = std::clamp(undo_anchor_, 0, Length());
  caret_ = std::clamp(undo_caret_, 0, Length());
  undo_text_ = current;
  undo_anchor_ = current_anchor;
  undo_caret_ = current_caret;
  modified_ = true;
  ScrollToCaret();
  RestartCaret();
}

// The one place where the box edits its caption: replaces the characters from `from` up to `to`,
// then puts the caret after the inserted text with nothing selected. Both positions are first
// brought into the text, with `to` no lower than `from`.
void TCustomEdit::Replace(std::size_t from, std::size_t to, const std::string& text, bool user_change) {
  const std::string old = Caption();
  const std::vector<std::size_t> starts = CharStarts(old);
  const std::size_t count = starts.size() - 1;
  from = std::min(from, count);
  to = std::clamp(to, from, count);
  std::string insert = text;
  if (max_length_ > 0) {
    // Room is the limit less the characters that stay. With a limit of 10 and 3 of 8 characters
    // replaced, 5 stay and 5 may be inserted. When the text that stays already fills or exceeds
    // the limit, the room is 0 rather than an unsigned wrap-around.
    const std::size_t room = static_cast<std::size_t>(max_length_) > count - (to - from)
                                 ? static_cast<std::size_t>(max_length_) - (count - (to - from))
                                 : 0;
    const std::vector<std::size_t> insert_starts = CharStarts(insert);
    // Cutting at a character start keeps a multi-byte character from being split.
    if (insert_starts.size() - 1 > room) insert.resize(insert_starts[room]);
  }
  // An edit that changes nothing leaves the undo step and modified_ alone.
  if (from == to && insert.empty()) return;
  const std::size_t inserted = CharStarts(insert).size() - 1;
  // Saved before SetText, while the anchor and caret still belong to the old text. Each user edit
  // overwrites the previous step.
  if (user_change) {
    can_undo_ = true;
    undo_text_ = old;
    undo_anchor_ = anchor_;
    undo_caret_ = caret_;
  }
  const std::string updated = old.substr(0, starts[from]) + insert + old.substr(starts[to]);
  internal_change_ = true;
  try {
    SetText(updated);
  } catch (...) {
    internal_change_ = false;
    throw;
  }
  internal_change_ = false;
  anchor_ = caret_ = static_cast<int>(from + inserted);
  if (user_change) modified_ = true;
  ScrollToCaret();
  RestartCaret();
}

// With `extend` the anchor stays where it is, so the selection grows or shrinks from there;
// without it the selection collapses to the caret.
void TCustomEdit::MoveCaret(int index, bool extend) {
  caret_ = std::clamp(index, 0, Length());
  if (!extend) anchor_ = caret_;
  ScrollToCaret();
  RestartCaret();
}

void TCustomEdit::ScrollToCaret() {
  const std::vector<int> offsets = CharOffsets();
  // One pixel is kept back so that the caret, one pixel wide, still fits inside the area at the
  // right end.
  const int width = std::max(TextArea().Width() - 1, 1);
  const int caret_x = offsets[static_cast<std::size_t>(std::clamp(caret_, 0, static_cast<int>(offsets.size()) - 1))];
  if (caret_x - scroll_ < 0) scroll_ = caret_x;
  if (caret_x - scroll_ > width) scroll_ = caret_x - width;
  const int total = offsets.back();
  // Closes the gap that shorter text would leave at the right: in a width of 100, text shrinking
  // from 150 to 120 pixels takes the scroll from 50 to 20. Text that fits entirely goes back to 0.
  if (total - scroll_ < width) scroll_ = std::max(0, total - width);
  scroll_ = std::max(scroll_, 0);
}

void TCustomEdit::RestartCaret() {
  caret_on_ = true;
  // Setting a timer that already runs starts its interval again, so the caret stays lit while the
  // user types or moves it.
  if (HandleAllocated() && Focused()) SetTimer(Handle(), kCaretTimer, kCaretBlinkMs);
  Invalidate();
}

// Skips separators to the left, then the word before them: in "foo bar" 7 goes to 4 and 4 goes to
// 0.
int TCustomEdit::WordStart(int index) const {
  const std::string& text = Caption();
  const std::vector<std::size_t> starts = CharStarts(text);
  auto code = [&](int i) { return Utf8CharAt(text, starts[static_cast<std::size_t>(i)]).code; };
  while (index > 0 && !IsWordChar(code(index - 1))) --index;
  while (index > 0 && IsWordChar(code(index - 1))) --index;
  return index;
}

// Skips the rest of the word, then the separators after it, so it stops at the start of the next
// word: in "foo bar" 0 goes to 4 and 4 goes to 7.
int TCustomEdit::WordEnd(int index) const {
  const std::string& text = Caption();
  const std::vector<std::size_t> starts = CharStarts(text);
  const int count = static_cast<int>(starts.size()) - 1;
  auto code = [&](int i) { return Utf8CharAt(text, starts[static_cast<std::size_t>(i)]).code; };
  while (index < count && IsWordChar(code(index))) ++index;
  while (index < count && !IsWordChar(code(index))) ++index;
  return index;
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::DoEnter() {
  // Focus that arrives with the left button down does not select everything, which leaves the
  // click free to place the caret.
  if (auto_select_ && !control_state_.Contains(csLButtonDown)) SelectAll();
  TWinControl::DoEnter();
  // The whole text shows while the keyboard is in the box.
  if (end_ellipsis_) Invalidate();
}

void TCustomEdit::DoExit() {
  TWinControl::DoExit();
  if (end_ellipsis_) Invalidate();
}

void TCustomEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_TEXTCHANGED:
      // Text set from outside makes the old positions and undo step meaningless, so they are
      // reset. For the box's own edits Replace and Undo set the positions themselves, and they
      // rely on this message arriving before SetText returns.
      if (!internal_change_) {
        anchor_ = caret_ = 0;
        scroll_ = 0;
        can_undo_ = false;
      }
      Invalidate();
      Change();
      return;
    default: TWinControl::Dispatch(m); return;
  }
}

void TCustomEdit::DefaultHandler(TMessage& m) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  switch (m.Msg) {
    // Claims arrow keys and characters from dialog navigation; Tab is not claimed, so it can still
    // move the focus.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case WM_SETFOCUS:
      RestartCaret();
      TWinControl::DefaultHandler(m);
      return;
    case WM_KILLFOCUS:
      // Without focus no caret is drawn, so the blinking stops, and a drag in progress is given
      // up.
      if (HandleAllocated()) KillTimer(Handle(), kCaretTimer);
      caret_on_ = false;
      tracking_ = false;
      Invalidate();
      TWinControl::DefaultHandler(m);
      return;
    case WM_TIMER:
      // Ticks of other timers go on to the base class.
      if (m.WParam == kCaretTimer) {
        caret_on_ = !caret_on_;
        Invalidate();
        return;
      }
      break;
    case WM_LBUTTONDOWN: {
      // Focus comes before the caret is placed, because DoEnter may select the whole text and
      // would otherwise undo the click's position.
      if (!Focused() && CanFocus()) SetFocus();
      const int index = HitIndex(m.Pos().X);
      MoveCaret(index, (m.WParam & MK_SHIFT) != 0);
      tracking_ = true;
      return;
    }
    // Grows the selection both ways from the hit position over word characters: a double click at
    // 1 in "foo bar" selects 0 to 3. Where neither neighbour is a word character, the selection
    // stays empty.
    case WM_LBUTTONDBLCLK: {
      const int index = HitIndex(m.Pos().X);
      int start = index;
      int end = index;
      const std::string& text = Caption();
      const std::vector<std::size_t> starts = CharStarts(text);
      auto code = [&](int i) { return Utf8CharAt(text, starts[static_cast<std::size_t>(i)]).code; };
      while (start > 0 && IsWordChar(code(start - 1))) --start;
      while (end < Length() && IsWordChar(code(end))) ++end;
      anchor_ = start;
      caret_ = end;
      ScrollToCaret();
      RestartCaret();
      return;
    }
    case WM_MOUSEMOVE:
      // Dragging moves only the caret and keeps the anchor set by the button press.
      if (tracking_ && (m.WParam & MK_LBUTTON) != 0) MoveCaret(HitIndex(m.Pos().X), true);
      return;
    case WM_LBUTTONUP: tracking_ = false; return;
    case WM_KEYDOWN: {
      const bool selection = anchor_ != caret_;
      switch (m.WParam) {
        case VK_LEFT:
          // A plain arrow key with text selected only collapses the selection to its left or right
          // edge, without a further step.
          if (!shift && selection) {
            MoveCaret(SelStart(), false);
          } else {
            MoveCaret(ctrl ? WordStart(caret_) : caret_ - 1, shift);
          }
          return;
        case VK_RIGHT:
          if (!shift && selection) {
            MoveCaret(SelStart() + SelLength(), false);
          } else {
            MoveCaret(ctrl ? WordEnd(caret_) : caret_ + 1, shift);
          }
          return;
        case VK_HOME: MoveCaret(0, shift); return;
        case VK_END: MoveCaret(Length(), shift); return;
        case VK_DELETE:
          if (shift) {
            CutToClipboard();
          } else if (!read_only_) {
            if (selection) {
              Replace(static_cast<std::size_t>(SelStart()), static_cast<std::size_t>(SelStart() + SelLength()), {}, true);
            } else if (caret_ < Length()) {
              // With Ctrl, deletes through WordEnd, so the separators after the word go too.
              Replace(static_cast<std::size_t>(caret_), static_cast<std::size_t>(ctrl ? WordEnd(caret_) : caret_ + 1), {},
                      true);
            }
          }
          return;
        case VK_INSERT:
          if (ctrl) CopyToClipboard();
          if (shift) PasteFromClipboard();
          return;
        default: break;
      }
      break;
    }
    case WM_CHAR: {
      const auto c = static_cast<char32_t>(m.WParam);
      // Ctrl with a letter arrives here as a control code, the letter's place in the alphabet:
      // 0x01 is Ctrl+A and 0x1A is Ctrl+Z. 0x08 is Backspace.
      switch (c) {
        case 0x01: SelectAll(); return;
        case 0x03: CopyToClipboard(); return;
        case 0x16: PasteFromClipboard(); return;
        case 0x18: CutToClipboard(); return;
        case 0x1A: Undo(); return;
        case 0x08:
          if (read_only_) return;
          if (anchor_ != caret_) {
            Replace(static_cast<std::size_t>(SelStart()), static_cast<std::size_t>(SelStart() + SelLength()), {}, true);
          } else if (caret_ > 0) {
            Replace(static_cast<std::size_t>(caret_ - 1), static_cast<std::size_t>(caret_), {}, true);
          }
          return;
        default: break;
      }
      // Control codes do not become text, nor do characters typed with Ctrl alone. Ctrl together
      // with Alt is let through, since that is how AltGr appears on layouts that use it to type
      // characters.
      if (c >= 0x20 && c != 0x7F && !read_only_ && !(ctrl && GetKeyState(VK_MENU) >= 0)) {
        Replace(static_cast<std::size_t>(SelStart()), static_cast<std::size_t>(SelStart() + SelLength()), EncodeUtf8(c),
                true);
      }
      return;
    }
    case WM_CUT: CutToClipboard(); return;
    case WM_COPY: CopyToClipboard(); return;
    case WM_PASTE: PasteFromClipboard(); return;
    case WM_CLEAR: ClearSelection(); return;
    case WM_UNDO: Undo(); return;
    case EM_SETSEL: {
      const auto start = static_cast<int>(static_cast<std::intptr_t>(m.WParam));
      const auto end = static_cast<int>(m.LParam);
      // A negative start drops the selection where the caret stands; a negative end means the end
      // of the text, so 0 and -1 select everything.
      if (start < 0) {
        anchor_ = caret_;
      } else {
        anchor_ = std::clamp(start, 0, Length());
        caret_ = end < 0 ? Length() : std::clamp(end, 0, Length());
      }
      ScrollToCaret();
      Invalidate();
      return;
    }
    case EM_GETSEL:
      m.Result = MAKELPARAM(SelStart(), SelStart() + SelLength());
      return;
    default: break;
  }
  TWinControl::DefaultHandler(m);
}

void TCustomEdit::PaintWindow(HDC dc) {
  TControlCanvas* canvas = ControlCanvas();
  const TControlCanvasDC paint_dc(*canvas, dc);
  const TRect client = ClientRect();
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(bsSolid);
  canvas->FillRect(client);
  canvas->SetFont(Font());
  if (!Enabled()) canvas->Font()->SetColor(clGrayText);
  TEXTMETRIC metrics;
  GetTextMetrics(canvas->Handle(), &metrics);
  const TRect area = TextArea();
  // The text starts left of the area by the scrolled distance, and the clip below hides what
  // sticks out.
  const int x0 = area.Left - scroll_;
  // Centres the line vertically; a box lower than the font keeps the top of the text visible
  // instead of starting above the area.
  const int y0 = area.Top + std::max(0, (area.Height() - metrics.tmHeight) / 2);
  const std::string shown = DisplayText();
  const std::vector<int> offsets = CharOffsets();
  const int saved = SaveDC(canvas->Handle());
  IntersectClipRect(canvas->Handle(), area.Left, area.Top, area.Right, area.Bottom);
  canvas->Brush()->SetStyle(bsClear);
  // The shortened text begins at the area's edge and ignores scroll_. Selection and caret are
  // skipped, as their offsets belong to the full text.
  if (end_ellipsis_ && !Focused() && offsets.back() > area.Width()) {
    TRect line{area.Left, y0, area.Right, y0 + metrics.tmHeight};
    DrawText(canvas->Handle(), shown, &line, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    RestoreDC(canvas->Handle(), saved);
    return;
  }
  canvas->TextOut(x0, y0, shown);
  const bool show_selection = anchor_ != caret_ && (Focused() || !hide_selection_);
  if (show_selection) {
    const int from = offsets[static_cast<std::size_t>(SelStart())];
    const int to = offsets[static_cast<std::size_t>(SelStart() + SelLength())];
    const TRect selected{x0 + from, y0, x0 + to, y0 + metrics.tmHeight};
    canvas->Brush()->SetColor(clHighlight);
    canvas->FillRect(selected);
    canvas->Font()->SetColor(clHighlightText);
    canvas->Brush()->SetStyle(bsClear);
    // The whole text is drawn again at the same origin, clipped to the highlight, so the selected
    // glyphs fall exactly on those drawn before and only their colour differs.
    const int inner = SaveDC(canvas->Handle());
    IntersectClipRect(canvas->Handle(), selected.Left, selected.Top, selected.Right, selected.Bottom);
    canvas->TextOut(x0, y0, shown);
    RestoreDC(canvas->Handle(), inner);
    canvas->Font()->SetColor(Font()->Color());
  }
  if (caret_on_ && Focused()) {
    const int x = x0 + offsets[static_cast<std::size_t>(std::clamp(caret_, 0, static_cast<int>(offsets.size()) - 1))];
    canvas->Brush()->SetColor(Font()->Color());
    canvas->FillRect({x, y0, x + 1, y0 + metrics.tmHeight});
  }
  // Takes off the clip set above; the ellipsis branch restores it before its own return.
  RestoreDC(canvas->Handle(), saved);
}
