#include "controls/html_text.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "controls/html_line_cut.h"
#include "controls/html_markup.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/base/utf8_walk.h"
#include "platform/gfx/draw_text.h"
#include "platform/gfx/shapes.h"
#include "platform/gfx/text.h"

namespace {

constexpr std::string_view kReferenceText = "`ghj_";
constexpr std::size_t npos = std::string_view::npos;
// How far each list level, and the text after a list mark, is moved right.
constexpr int kListStep = 12;
// Room added at the right of a chunk drawn in an italic font.
constexpr int kItalicOverhang = 2;
// The square and circle list marks: 8 pixels, 2 below the line's top.
constexpr int kMarkTop = 2;
constexpr int kMarkSize = 8;
// The markup laid out at most; what follows is not laid out. Labels hold a few lines; the bound
// keeps every position and width far from the range of int.
constexpr std::size_t kMaxMarkupBytes = std::size_t{256} << 10;
// Numbers taken from the markup or from the caller for positions (offsets, indents, line
// spacing) are held to this, and font sizes to kMaxFontPoints.
constexpr int kMaxMarkupNumber = 1 << 20;
constexpr int kMaxFontPoints = 200;
constexpr int kMaxTop = 1 << 30;

// Copies a font only when it differs: a changed font is made again the next time it draws.
void CopyFont(TFont& target, TFont* source) {
  if (!target.Equals(*source)) target.Assign(source);
}

int Bounded(int value) { return std::clamp(value, -kMaxMarkupNumber, kMaxMarkupNumber); }

// Blanks and control characters (as the class library's Trim takes them off).
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimMarkup(std::string_view text) {
  while (!text.empty() && IsTrimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
  return text;
}

enum class TPass { kMeasure, kDraw, kCheck };
// A drawing pass that draws nothing: it lays the line out as drawing does, for the line's cut.
enum class TDry { kNo, kPlaces, kCuts };

// One tag: its text as written (from "<" to the first ">" or to the end), the same in upper
// case (attribute names are looked for there), and the letters that tell which tag it is.
class TTag {
 public:
  explicit TTag(std::string_view text) : text_(text), upper_(AsciiUpper(text)) {
    closing_ = upper_.size() > 1 && upper_[1] == '/';
    const std::size_t at = closing_ ? 2 : 1;
    letter_ = At(at);
    next_ = At(at + 1);
  }
  bool Closing() const { return closing_; }
  char Letter() const { return letter_; }
  char Next() const { return next_; }
  std::size_t Length() const { return upper_.size(); }
  bool StartsWith(std::string_view prefix) const { return upper_.compare(0, prefix.size(), prefix) == 0; }
  bool Has(std::string_view name) const { return upper_.find(name) != npos; }
  // The text between the first two double quotes after the attribute's name (empty without
  // them), as written or in upper case.
  std::string_view Value(std::string_view name) const { return ValueIn(text_, name); }
  std::string_view UpperValue(std::string_view name) const { return ValueIn(upper_, name); }
  // The text after an attribute's name, after its "=" and after a double quote when there is one.
  std::string_view LooseValue(std::string_view name) const {
    const std::size_t at = upper_.find(name);
    if (at == npos) return {};
    std::string_view rest = std::string_view(upper_).substr(at + name.size());
    if (const std::size_t eq = rest.find('='); eq != npos) rest.remove_prefix(eq + 1);
    if (const std::size_t quote = rest.find('"'); quote != npos) rest.remove_prefix(quote + 1);
    return rest;
  }

 private:
  char At(std::size_t i) const { return i < upper_.size() ? upper_[i] : '\0'; }
  std::string_view ValueIn(std::string_view text, std::string_view name) const {
    const std::size_t at = upper_.find(name);
    if (at == npos) return {};
    const std::size_t open = upper_.find('"', at + name.size());
    if (open == npos) return {};
    const std::size_t close = upper_.find('"', open + 1);
    if (close == npos) return {};
    return text.substr(open + 1, close - open - 1);
  }

  std::string_view text_;
  std::string upper_;
  bool closing_ = false;
  char letter_ = '\0';
  char next_ = '\0';
};

// Finds the first "<" of what is left of one buffer. What is left only shrinks from the front
// while a pass runs, so the "<" found last stays the answer until it is passed: finding costs one
// walk over the buffer, however many chunks are cut from it.
class TTagFinder {
 public:
  // Where in `rest` (which lies inside the buffer this finder was last asked about, or any
  // buffer for a new finder) the first "<" is; npos for none.
  std::size_t Find(std::string_view rest) {
    const char* begin = rest.data();
    const char* end = rest.data() + rest.size();
    const bool known = end == end_ && Offset(from_) <= Offset(begin) && Offset(begin) <= Offset(found_);
    if (!known) {
      from_ = begin;
      end_ = end;
      const void* at = rest.empty() ? nullptr : std::memchr(begin, '<', rest.size());
      found_ = at != nullptr ? static_cast<const char*>(at) : end;
    }
    return found_ == end ? npos : static_cast<std::size_t>(found_ - begin);
  }

 private:
  static std::uintptr_t Offset(const char* p) { return reinterpret_cast<std::uintptr_t>(p); }
  const char* from_ = nullptr;
  const char* found_ = nullptr;
  const char* end_ = nullptr;
};

// The markup as lines are laid out from it: at most kMaxMarkupBytes of the text, broken UTF-8
// sequences (and one cut at the bound) as U+FFFD, the references of the whole text replaced,
// "<#" tags unwrapped and CRs as <BR>; and whether "&" marks accelerators (the text holds no
// " & ").
struct TPreparedMarkup {
  std::string markup;
  bool prefixes = true;
};

TPreparedMarkup PrepareHtmlMarkup(std::string_view input) {
  std::string_view text = input.substr(0, std::min(input.size(), kMaxMarkupBytes));
  std::string valid;
  if (!IsValidUtf8(text)) {
    valid = Utf16ToUtf8(Utf8ToUtf16(text));
    text = valid;
  }
  TPreparedMarkup prepared;
  prepared.prefixes = text.find(" & ") == npos;
  std::string work = text.find('&') != npos ? ReplaceHtmlEntities(text) : std::string(text);
  if (work.find("<#") != npos) work = UnwrapHashTags(work);
  prepared.markup = work.find('\r') != npos ? LineBreaksToBr(work) : std::move(work);
  return prepared;
}

// The text of a chunk as it goes to the canvas: the references replaced within each chunk.
std::string ChunkText(std::string_view chunk) {
  std::string text(chunk);
  if (text.find('&') != npos) {
    text = ReplaceAll(text, "&nbsp;", " ");
    text = ReplaceAll(text, "&lt;", "<");
    text = ReplaceAll(text, "&gt;", ">");
  }
  return text;
}

// Appends what the canvas shows of a chunk's text, drawn on one line: an accelerator mark goes
// and the character after it stays ("&&" shows one "&"; a mark at the end shows nothing), line
// breaks take no room and a tab is a gap (a blank here).
void AppendShownChunk(std::string& shown, std::string_view text, bool prefixes) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    if (prefixes && text[i] == '&') {
      if (i + 1 >= text.size()) break;
      ++i;
      length = Utf8CharAt(text, i).length;
    }
    const char c = text[i];
    if (c == '\t') {
      shown += ' ';
    } else if (c != '\r' && c != '\n') {
      shown.append(text.substr(i, length));
    }
    i += length;
  }
}

// What a tag does to the flow of the text, apart from how it looks.
struct TTagFlow {
  bool ends_line = false;     // the line ends after the tag
  bool list_item = false;     // a list item: a line holds one, the next one starts a line
  std::optional<bool> hides;  // whether the text after the tag is hidden (none: as it was)
};

TTagFlow TagFlow(const TTag& tag, bool has_end) {
  TTagFlow flow;
  const char letter = tag.Letter();
  const char next = tag.Next();
  if (tag.Closing()) {
    if (tag.Length() < 4) return flow;  // "</>" and the like do nothing
    flow.ends_line = letter == 'L' || letter == 'P';
    if (letter == 'Z') flow.hides = false;
    return flow;
  }
  switch (letter) {
    case 'B': flow.ends_line = next == 'R'; break;
    case 'H': flow.ends_line = next == 'R'; break;
    case 'L': flow.list_item = true; break;
    case 'O': flow.ends_line = next == 'L'; break;
    case 'P': flow.ends_line = has_end; break;
    case 'U': flow.ends_line = next != '>'; break;
    case 'Z': flow.hides = true; break;
    default: break;
  }
  return flow;
}

// What the renderer needs of a font, measured once per font.
struct TFontMeasures {
  int font = 0;            // tells the fonts measured in one rendering apart
  int reference = 0;       // ReferenceTextHeight
  int measured_height = 0;  // a measured line: cell height plus external leading
  int blank = 0;           // width of " "
};

// A pen colour and width put back when this goes.
class TKeepPen {
 public:
  explicit TKeepPen(TCanvas* canvas) : pen_(canvas->Pen()), color_(pen_->Color()), width_(pen_->Width()) {}
  ~TKeepPen() {
    pen_->SetColor(color_);
    pen_->SetWidth(width_);
  }
  TKeepPen(const TKeepPen&) = delete;
  TKeepPen& operator=(const TKeepPen&) = delete;

 private:
  TPen* pen_;
  TColor color_;
  int width_;
};

class THtmlRenderer {
 public:
  THtmlRenderer(TCanvas* canvas, const THtmlTextInput& input, THtmlTextOutput& output)
      : canvas_(canvas), in_(input), out_(output) {}
  bool Run();

 private:
  struct TFlow;
  // One pass over one line.
  struct TPassState {
    TPass kind = TPass::kMeasure;
    TDry dry = TDry::kNo;
    TRect rect;        // the line
    TRect chunk_rect;  // the line less the room below it
    int x = 0;
    int width = 0;  // so far
    int available = 0;
    int trailing = 0;  // width of a blank the last chunk ended in
    bool line_done = false;
    bool stop = false;  // the line ends before the tag just looked at
    bool li_taken = false;
    std::size_t chunk_index = 0;  // of the chunks taken so far
    std::string consumed;
  };

  void PrepareMarkup();
  // One pass over one line (the measuring pass takes what it lays out off `markup`); answers
  // exactly the markup it took, and the line's width.
  std::string DrawHtmlLine(TPass kind, std::string_view& markup, TTagFinder& finder, const TRect& rect,
                           int line_offset, int& width, TDry dry = TDry::kNo);
  // The second pass of a line (and a pass that draws nothing) starts from the state the line
  // starts from.
  void StartSecondPass(const TFlow& line_start);
  // A line that is not wrapped and has an ellipsis: where it is cut (line_cut_), from two passes
  // that draw nothing over the markup the measuring pass took.
  void PlanLineCut(const TFlow& line_start, const std::string& consumed, const TRect& rect, int line_offset);
  void TakeChunk(TPassState& p, std::string_view& markup, std::string_view chunk);
  void DrawChunk(TPassState& p, const std::string& text, int width, const TFontMeasures& measures);
  void ApplyTag(TPassState& p, const TTag& tag, bool has_end);
  void ApplyClosingTag(TPassState& p, const TTag& tag);
  void OpenAnchor(TPassState& p, const TTag& tag);
  void CloseAnchor(TPassState& p);
  void FontTag(TPassState& p, const TTag& tag);
  void BodyTag(const TTag& tag);
  void ParagraphTag(TPassState& p, const TTag& tag);
  void ImageTag(TPassState& p, const TTag& tag);
  void ListItemTag(TPassState& p, const TTag& tag);
  void RuleTag(TPassState& p, const TTag& tag);
  void FillParagraphLine(const TPassState& p);

  int ChunkWidth(const std::string& text);
  const TFontMeasures& Measures();
  TFont* Font() { return canvas_->Font(); }
  void SetStyle(TFontStyle style, bool on);
  void SetTextBackground(TColor color);
  // The pass draws: text, pictures, marks and fills, in their colours.
  bool Drawing(const TPassState& p) const { return p.kind == TPass::kDraw && p.dry == TDry::kNo; }
  // The pass places what it takes where drawing does (also when it draws nothing).
  bool Placing(const TPassState& p) const { return p.kind == TPass::kDraw; }
  // Lines wider than the rectangle are cut with the ellipsis asked for.
  bool CutsLines() const { return !in_.WordWrap && in_.Ellipsis != epNone; }

  TCanvas* canvas_;
  const THtmlTextInput& in_;
  THtmlTextOutput& out_;
  std::string markup_;
  UINT flags_ = 0;       // measuring chunks
  UINT draw_flags_ = 0;  // drawing them
  bool prefixes_ = true;

  TFont base_font_;
  TFont anchor_font_;
  TFont line_anchor_font_;  // the anchor font a line starts with
  TFont pass_font_[2];
  TFont pass_base_font_[2];
  TColor blink_color_ = clNone;
  // The state a line starts from, carried from line to line. Both passes of a line start from
  // the same state; what the second pass leaves carries on to the next line.
  struct TFlow {
    TColor text_bg = clNone;
    TColor anchor_bg = clNone;     // kept at <A for </A>
    TColor font_bg = clNone;       // kept at <FONT for </FONT>
    TColor hi_bg = clNone;         // kept at <HI> for </HI>
    TColor hi_color = clNone;
    TColor paragraph_bg = clNone;  // kept at <P for </P>
    TAlignment alignment = taLeftJustify;
    int indent = 0;
    int line_offset = 0;
    int list_depth = 0;
    bool ordered = false;
    int list_counter = 1;
    bool anchor_open = false;
    std::string href;
    int link_counter = 0;
    int image_counter = 0;
    bool shadow = false;
    bool superscript = false;
    bool subscript = false;
    bool error_mark = false;
    bool hidden = false;
    bool paragraph_fill = false;
  } flow_;
  std::string title_;
  TPoint anchor_start_;
  bool report_link_ = false;  // the point lay on the open anchor's text
  std::optional<TRotatedFontSelection> rotation_;
  bool hit_ = false;

  struct TLine {
    int height = 0;
    int first_height = 0;
    int above = 0;  // room for superscripts
    int below = 0;  // room for subscripts
    int lift = 0;   // text raised to meet a picture
  } line_;

  struct TMeasuresEntry {
    std::string name;
    int height;
    TFontStyles style;
    TFontMeasures measures;
  };
  std::vector<TMeasuresEntry> measures_;
  int fonts_measured_ = 0;

  // The chunks the measuring pass of the line took: the second pass goes over the same chunks
  // in the same fonts and takes their widths from here.
  struct TMeasuredChunk {
    int font;
    std::size_t size;
    int width;
  };
  std::vector<TMeasuredChunk> line_chunks_;
  // Where the line is cut (no cut unless CutsLines).
  THtmlLineCut line_cut_;
};

const TFontMeasures& THtmlRenderer::Measures() {
  TFont* font = Font();
  for (const TMeasuresEntry& e : measures_) {
    if (e.height == font->Height() && e.style == font->Style() && e.name == font->Name()) return e.measures;
  }
  TFontMeasures m;
  m.font = ++fonts_measured_;
  m.reference = ReferenceTextHeight(canvas_);
  TEXTMETRIC metrics;
  GetTextMetrics(canvas_->Handle(), &metrics);
  m.measured_height = metrics.tmHeight + metrics.tmExternalLeading;
  m.blank = canvas_->TextWidth(" ");
  if (measures_.size() >= 16) measures_.erase(measures_.begin());
  measures_.push_back({font->Name(), font->Height(), font->Style(), m});
  return measures_.back().measures;
}

int THtmlRenderer::ChunkWidth(const std::string& text) {
  const bool marks = prefixes_ && text.find('&') != npos;
  if (!marks && text.find_first_of("\t\n") == npos) return canvas_->TextWidth(text);
  // Accelerator marks, tabs and line feeds (which a single line leaves out): as the text would
  // be laid out, plus the blanks it ends in.
  TRect r{0, 0, kMaxMarkupNumber, 0};
  DrawTextEx(canvas_->Handle(), text, &r, (flags_ | DT_CALCRECT) & ~static_cast<UINT>(DT_END_ELLIPSIS), nullptr);
  std::size_t blanks = 0;
  while (blanks < text.size() && text[text.size() - 1 - blanks] == ' ') ++blanks;
  return r.Width() + (blanks > 0 ? canvas_->TextWidth(std::string(blanks, ' ')) : 0);
}

void THtmlRenderer::SetStyle(TFontStyle style, bool on) {
  TFontStyles styles = Font()->Style();
  if (on) {
    styles += style;
  } else {
    styles -= style;
  }
  Font()->SetStyle(styles);
}

void THtmlRenderer::SetTextBackground(TColor color) {
  flow_.text_bg = color;
  if (color == clNone) {
    canvas_->Brush()->SetStyle(bsClear);
  } else {
    canvas_->Brush()->SetColor(color);  // a colour makes the brush solid
  }
}

void THtmlRenderer::PrepareMarkup() {
  TPreparedMarkup prepared = PrepareHtmlMarkup(in_.Text);
  flags_ = DT_BOTTOM | DT_SINGLELINE | DT_EXPANDTABS | DT_EXTERNALLEADING;
  prefixes_ = prepared.prefixes;
  if (!prefixes_) flags_ |= DT_NOPREFIX;
  if (!in_.WordWrap) flags_ |= DT_END_ELLIPSIS;
  draw_flags_ = flags_ & ~static_cast<UINT>(DT_EXTERNALLEADING);
  markup_ = std::move(prepared.markup);
}

bool THtmlRenderer::Run() {
  TBrush* brush = canvas_->Brush();
  const TColor entry_brush_color = brush->Color();
  const TBrushStyle entry_brush_style = brush->Style();
  blink_color_ = entry_brush_color;
  CopyFont(base_font_, Font());
  CopyFont(anchor_font_, Font());
  for (int i = 0; i < 2; ++i) {
    CopyFont(pass_font_[i], Font());
    CopyFont(pass_base_font_[i], Font());
  }
  SetTextBackground(clNone);
  flow_.alignment = in_.Alignment;
  PrepareMarkup();

  const TRect& area = in_.Rect;
  const int line_spacing = Bounded(in_.LineSpacing);
  std::string_view rest = markup_;
  TTagFinder finder;
  int top = std::clamp(area.Top, -kMaxTop, kMaxTop);
  std::int64_t height = 0;
  for (;;) {
    rest = TrimMarkup(rest);
    if (rest.empty()) break;

    CopyFont(*Font(), &pass_font_[0]);
    CopyFont(base_font_, &pass_base_font_[0]);
    const int reference = Measures().reference;
    line_ = TLine{reference, reference, 0, 0, 0};
    flow_.superscript = flow_.subscript = false;
    const TFlow line_start = flow_;
    CopyFont(line_anchor_font_, &anchor_font_);
    const TAlignment line_alignment = flow_.alignment;
    const int line_offset = flow_.line_offset;

    // Measuring: where the line ends, how wide and how high it is.
    line_chunks_.clear();
    const std::string_view before = rest;
    int width = 0;
    const std::string consumed =
        DrawHtmlLine(TPass::kMeasure, rest, finder, {area.Left, top, area.Right, top + line_.height}, line_offset, width);
    if (rest.data() == before.data() && rest.size() == before.size()) rest.remove_prefix(1);  // never stand still
    CopyFont(pass_font_[0], Font());
    CopyFont(pass_base_font_[0], &base_font_);
    line_.height += line_spacing;

    int x = area.Left;
    if (line_alignment == taRightJustify && area.Right - width > area.Left) {
      x = area.Right - width;
    } else if (line_alignment == taCenter && area.Width() - width > 0) {
      x = area.Left + (area.Width() - width) / 2;
    }
    x = Bounded(x) + flow_.indent;

    // Drawing (or checking) exactly what was measured, at the aligned place.
    const TRect line_rect{x, top, area.Right, top + line_.height + line_.above + line_.below};
    line_cut_ = THtmlLineCut();
    if (CutsLines()) PlanLineCut(line_start, consumed, line_rect, line_offset);
    StartSecondPass(line_start);
    std::string_view line_markup = consumed;
    TTagFinder line_finder;
    int drawn_width = 0;
    DrawHtmlLine(in_.CheckOnly ? TPass::kCheck : TPass::kDraw, line_markup, line_finder, line_rect, line_offset,
                 drawn_width);
    CopyFont(pass_font_[1], Font());
    CopyFont(pass_base_font_[1], &base_font_);

    const int advance = line_.height + line_.above + line_.below;
    top = std::clamp(top + advance, -kMaxTop, kMaxTop);
    height += advance;
    if (!rest.empty() && top + line_.first_height > area.Bottom) break;
  }

  rotation_.reset();
  out_.Height = static_cast<int>(std::clamp<std::int64_t>(height, -kMaxTop, kMaxTop));
  if (out_.Height == 0) out_.Height = Measures().reference;
  CopyFont(*Font(), &base_font_);
  brush->SetColor(entry_brush_color);
  brush->SetStyle(entry_brush_style);
  return hit_;
}

void THtmlRenderer::StartSecondPass(const TFlow& line_start) {
  flow_ = line_start;
  SetTextBackground(flow_.text_bg);
  CopyFont(anchor_font_, &line_anchor_font_);
  CopyFont(*Font(), &pass_font_[1]);
  CopyFont(base_font_, &pass_base_font_[1]);
}

void THtmlRenderer::PlanLineCut(const TFlow& line_start, const std::string& consumed, const TRect& rect,
                                int line_offset) {
  line_cut_ = THtmlLineCut(in_.Ellipsis, in_.Rect.Right, prefixes_);
  // What the passes change besides the flow is put back, so that the drawing pass runs as it
  // would without them.
  const TLine line = line_;
  const std::string title = title_;
  const TPoint anchor_start = anchor_start_;
  for (const TDry dry : {TDry::kPlaces, TDry::kCuts}) {
    StartSecondPass(line_start);
    std::string_view markup = consumed;
    TTagFinder finder;
    int width = 0;
    DrawHtmlLine(TPass::kDraw, markup, finder, rect, line_offset, width, dry);
    line_ = line;
    if (!line_cut_.Overflows()) break;
  }
  title_ = title;
  anchor_start_ = anchor_start;
  line_cut_.Settle();
}

std::string THtmlRenderer::DrawHtmlLine(TPass kind, std::string_view& markup, TTagFinder& finder, const TRect& rect,
                                        int line_offset, int& width, TDry dry) {
  TPassState p;
  p.kind = kind;
  p.dry = dry;
  p.rect = rect;
  p.chunk_rect = rect;
  p.chunk_rect.Bottom -= line_.below;
  p.x = rect.Left;
  p.available = rect.Width() - line_offset;
  title_.clear();
  if (flow_.anchor_open) anchor_start_ = {rect.Left, rect.Top};
  if (Placing(p)) p.x += line_offset;
  if (Drawing(p) && flow_.paragraph_fill) FillParagraphLine(p);
  while (!markup.empty() && !p.line_done && !p.stop) {
    const std::size_t lt = finder.Find(markup);
    std::size_t cut = lt == npos ? markup.size() : lt;
    if (in_.WordWrap) {
      const std::size_t blank = markup.substr(0, cut).find(' ');
      if (blank != npos) cut = blank + 1;
    }
    if (cut > 0) TakeChunk(p, markup, markup.substr(0, cut));
    if (markup.empty() || markup.front() != '<') continue;
    if (markup.size() <= 2) {
      markup = {};
      break;
    }
    if (p.line_done) break;
    const std::size_t end = markup.find('>');
    const std::string_view text = end == npos ? markup : markup.substr(0, end + 1);
    ApplyTag(p, TTag(text), end != npos);
    if (end == npos) {
      markup = {};  // a tag that never ends takes the rest with it
    } else if (!p.stop) {
      p.consumed.append(text);
      markup.remove_prefix(end + 1);
    }
  }
  width = p.width - p.trailing;
  return std::move(p.consumed);
}

void THtmlRenderer::TakeChunk(TPassState& p, std::string_view& markup, std::string_view chunk) {
  std::string text = ChunkText(chunk);
  const TFontMeasures measures = Measures();
  line_.height = std::max(line_.height, measures.reference);
  if (flow_.subscript) line_.below = std::max(line_.below, measures.reference / 4);
  if (flow_.superscript) line_.above = std::max(line_.above, measures.reference / 4);
  if (flow_.hidden) {
    markup.remove_prefix(chunk.size());
    return;
  }
  int chunk_width = 0;
  const std::size_t index = p.chunk_index++;
  if (p.kind != TPass::kMeasure && line_cut_.Active()) {
    // The part of a cut line that shows, or nothing of it.
    text = line_cut_.Shown(index, text);
    if (text.empty()) {
      p.consumed.append(chunk);
      markup.remove_prefix(chunk.size());
      p.trailing = 0;
      return;
    }
    chunk_width = ChunkWidth(text);
  } else if (p.kind == TPass::kMeasure) {
    chunk_width = ChunkWidth(text);
    line_chunks_.push_back({measures.font, chunk.size(), chunk_width});
  } else if (index < line_chunks_.size() && line_chunks_[index].font == measures.font &&
             line_chunks_[index].size == chunk.size()) {
    chunk_width = line_chunks_[index].width;
  } else {
    chunk_width = ChunkWidth(text);  // a hovered link's font
  }
  if (p.dry != TDry::kNo) {
    const THtmlLineCut::TMeasure measure = [this](const std::string& t) { return ChunkWidth(t); };
    if (p.dry == TDry::kPlaces) {
      line_cut_.AddChunk(index, p.x, chunk_width, text, measure);
    } else {
      line_cut_.Search(index, measure);
    }
  }
  const int start = p.width;
  p.width += chunk_width;
  if (p.kind == TPass::kCheck && flow_.anchor_open) {
    const int px = in_.XPos - p.rect.Left;
    const int bottom = p.rect.Top + measures.measured_height;
    if (px >= start && px <= p.width && in_.YPos >= bottom - measures.reference && in_.YPos < bottom) {
      hit_ = true;
      out_.Href = flow_.href;
      out_.Title = title_;
      report_link_ = true;
    }
  }
  if (Placing(p)) DrawChunk(p, text, chunk_width, measures);
  // The second pass takes the line as the first one measured it; only the first one breaks it.
  const bool fits = p.kind != TPass::kMeasure || p.width < p.available || chunk_width >= p.available;
  if (fits || !in_.WordWrap) {
    p.consumed.append(chunk);
    markup.remove_prefix(chunk.size());
    p.trailing = !text.empty() && text.back() == ' ' ? measures.blank : 0;
  } else {
    p.line_done = true;
    p.width -= chunk_width;
  }
}

void THtmlRenderer::DrawChunk(TPassState& p, const std::string& text, int width, const TFontMeasures& measures) {
  if (!Drawing(p)) {
    p.x += width;
    return;
  }
  TRect r = p.chunk_rect;
  if (flow_.superscript) r.Bottom -= line_.above;
  if (flow_.subscript) r.Bottom += line_.below;
  r.Bottom -= line_.lift;
  r.Left = p.x;
  r.Right = p.rect.Right + (Font()->Style().Contains(fsItalic) ? kItalicOverhang : 0);
  // A shadow would be drawn in no colour: nothing shows of it.
  if (line_cut_.Active()) {
    // What shows of a cut line fits: it is drawn as it is.
    DrawTextEx(canvas_->Handle(), text, &r, draw_flags_ & ~static_cast<UINT>(DT_END_ELLIPSIS), nullptr);
  } else if (in_.WordWrap || p.x < p.rect.Right - measures.blank) {
    DrawTextEx(canvas_->Handle(), text, &r, draw_flags_, nullptr);
  }
  if (flow_.error_mark) {
    const TKeepPen keep(canvas_);
    canvas_->Pen()->SetColor(clRed);
    canvas_->Pen()->SetWidth(1);
    const int bottom = p.chunk_rect.Bottom;
    int x = p.x - (((p.x % 2) + 2) % 2);  // the even x at or left of the start
    const int end = std::min(p.x + width, p.rect.Right);
    bool low = ((x % 4) + 4) % 4 == 0;
    std::vector<TPoint> zigzag{{x, low ? bottom + 1 : bottom - 1}};
    for (x += 2; x <= end; x += 2) {
      low = !low;
      zigzag.push_back({x, low ? bottom + 1 : bottom - 1});
    }
    if (zigzag.size() > 1) canvas_->Polyline(zigzag);
  }
  p.x += width;
}

void THtmlRenderer::FillParagraphLine(const TPassState& p) {
  if (flow_.text_bg == clNone) return;
  const TKeepPen keep(canvas_);
  canvas_->Pen()->SetColor(flow_.text_bg);
  canvas_->Rectangle(in_.Rect.Left, p.rect.Top, in_.Rect.Right, p.rect.Top + line_.height);
}

void THtmlRenderer::ApplyTag(TPassState& p, const TTag& tag, bool has_end) {
  const TTagFlow text_flow = TagFlow(tag, has_end);
  if (text_flow.ends_line) p.line_done = true;
  if (text_flow.hides) flow_.hidden = *text_flow.hides;
  if (tag.Closing()) {
    if (tag.Length() >= 4) ApplyClosingTag(p, tag);
    return;
  }
  const bool drawing = Drawing(p);
  const char next = tag.Next();
  switch (tag.Letter()) {
    case 'A': OpenAnchor(p, tag); break;
    case 'B':
      if (next == '>') {
        SetStyle(fsBold, true);
      } else if (next == 'L') {
        Font()->SetColor(blink_color_);
      } else if (next == 'O') {
        if (drawing) BodyTag(tag);
      }
      break;
    case 'E':
      if (drawing) flow_.error_mark = true;
      break;
    case 'F':
      if (has_end) FontTag(p, tag);
      break;
    case 'H':
      if (next == 'I') {
        if (drawing) {
          flow_.hi_color = Font()->Color();
          flow_.hi_bg = flow_.text_bg;
          SetTextBackground(clHighlight);
          Font()->SetColor(clHighlightText);
        }
      } else if (next == 'R') {
        RuleTag(p, tag);
      }
      break;
    case 'I':
      if (next == '>') {
        SetStyle(fsItalic, true);
      } else if (next == 'N') {
        // IND: the x moves to the given place when that lies right of the text so far.
        const std::int64_t n = StrToInt64Def(tag.Value("X"), std::int64_t{INT64_MIN});
        if (n > p.width && n <= kMaxMarkupNumber) {
          p.width = static_cast<int>(n);
          p.x = p.rect.Left + p.width;
        }
      } else if (next == 'M') {
        ImageTag(p, tag);
      }
      break;
    case 'L': ListItemTag(p, tag); break;
    case 'O':
      if (next == 'L') {
        ++flow_.list_depth;
        flow_.ordered = true;
        flow_.list_counter = 1;
      } else if (next == 'F') {
        flow_.line_offset = Bounded(LooseStrToInt(tag.Value("X")));
        p.x = p.rect.Left + flow_.line_offset;
        p.width = flow_.line_offset;
      }
      break;
    case 'P':
      if (has_end) ParagraphTag(p, tag);
      break;
    case 'R': rotation_.reset(); rotation_.emplace(canvas_, Bounded(LooseStrToInt(tag.Value("A")))); break;
    case 'S':
      if (tag.StartsWith("<SUB>")) {
        flow_.subscript = true;
      } else if (tag.StartsWith("<SUP>")) {
        flow_.superscript = true;
      } else if (next == '>') {
        SetStyle(fsStrikeOut, true);
      } else if (next == 'H') {
        flow_.shadow = true;
      }
      break;
    case 'U':
      if (next == '>') {
        SetStyle(fsUnderline, true);
      } else {
        ++flow_.list_depth;
        flow_.ordered = false;
      }
      break;
    default: break;
  }
}

void THtmlRenderer::ApplyClosingTag(TPassState& p, const TTag& tag) {
  const bool drawing = Drawing(p);
  const char next = tag.Next();
  switch (tag.Letter()) {
    case 'A': CloseAnchor(p); break;
    case 'B':
      if (next == '>') {
        SetStyle(fsBold, false);
      } else {
        Font()->SetColor(base_font_.Color());
      }
      break;
    case 'E':
      if (drawing) flow_.error_mark = false;
      break;
    case 'F':
      Font()->SetName(base_font_.Name());
      Font()->SetHeight(base_font_.Height());
      if (drawing) {
        Font()->SetColor(base_font_.Color());
        SetTextBackground(flow_.font_bg);
      }
      break;
    case 'H':
      if (drawing) {
        Font()->SetColor(flow_.hi_color);
        SetTextBackground(flow_.hi_bg);
      }
      break;
    case 'I': SetStyle(fsItalic, false); break;
    case 'O':
      if (next == '>' || flow_.list_depth == 0) {
        flow_.line_offset = 0;
      } else {
        --flow_.list_depth;
        flow_.ordered = false;
      }
      break;
    case 'P':
      flow_.alignment = in_.Alignment;
      if (drawing) {
        SetTextBackground(flow_.paragraph_bg);
        flow_.paragraph_fill = false;
      }
      break;
    case 'R': rotation_.reset(); break;
    case 'S':
      if (next == 'U') {
        flow_.superscript = flow_.subscript = false;
      } else if (next == 'H') {
        flow_.shadow = false;
      } else {
        SetStyle(fsStrikeOut, false);
      }
      break;
    case 'U':
      if (next == '>' || flow_.list_depth == 0) {
        SetStyle(fsUnderline, false);
      } else {
        --flow_.list_depth;
      }
      break;
    default: break;
  }
}

void THtmlRenderer::OpenAnchor(TPassState& p, const TTag& tag) {
  CopyFont(anchor_font_, Font());
  flow_.anchor_bg = flow_.text_bg;
  const int index = flow_.link_counter;
  if (in_.Links != nullptr && index < in_.Links->LinkStyleCount()) {
    const TColor bg = in_.Links->LinkColorBg(index);
    if (bg != clNone) SetTextBackground(bg);
    CopyFont(*Font(), in_.Links->LinkFont(index));
    if (Placing(p) && index == in_.HoverLink) CopyFont(*Font(), in_.Links->LinkFontHover(index));
  }
  ++flow_.link_counter;
  flow_.href = tag.Value("HREF");
  title_ = tag.Value("TITLE");
  flow_.anchor_open = true;
  anchor_start_ = {p.rect.Left + p.width, p.rect.Top};
}

void THtmlRenderer::CloseAnchor(TPassState& p) {
  SetTextBackground(flow_.anchor_bg);
  flow_.anchor_open = false;
  if (p.kind == TPass::kCheck && report_link_) {
    out_.LinkRect = {anchor_start_.X, anchor_start_.Y, p.rect.Left + p.width, p.rect.Bottom};
    out_.LinkIndex = flow_.link_counter - 1;
    report_link_ = false;
  }
  CopyFont(*Font(), &anchor_font_);
}

void THtmlRenderer::FontTag(TPassState& p, const TTag& tag) {
  flow_.font_bg = flow_.text_bg;
  if (tag.Has("FACE")) Font()->SetName(std::string(tag.UpperValue("FACE")));
  if (tag.Has(" COLOR")) {
    base_font_.SetColor(Font()->Color());
    const std::string_view value = tag.UpperValue(" COLOR");
    if (!value.empty()) Font()->SetColor(HtmlColorValue(value));
  }
  if (Drawing(p) && tag.Has("BGCOLOR")) {
    const std::string_view value = tag.UpperValue("BGCOLOR");
    if (!value.empty()) SetTextBackground(HtmlColorValue(value));
  }
  if (tag.Has("SIZE")) {
    const int n = LooseStrToInt(tag.LooseValue("SIZE"));
    static constexpr int kSizes[] = {8, 10, 12, 14, 16};
    const int points = n >= 1 && n <= 5 ? kSizes[n - 1] : n;
    Font()->SetSize(std::clamp(points, -kMaxFontPoints, kMaxFontPoints));
  }
}

void THtmlRenderer::BodyTag(const TTag& tag) {
  // BACKGROUND and BGTOPLEFT name shell icons (or image list entries, which a body does not
  // draw): nothing shows of them here.
  if (!tag.Has("BGCOLOR")) return;
  const std::string_view value = tag.UpperValue("BGCOLOR");
  const TColor color = value.empty() ? clNone : HtmlColorValue(value);
  if (tag.Has("BGCOLORTO")) {
    const std::string_view to = tag.UpperValue("BGCOLORTO");
    const TColor end = to.empty() ? clNone : HtmlColorValue(to);
    const bool horizontal = !tag.Has("DIR") || tag.UpperValue("DIR") == "H";
    FillGradient(canvas_, color, end, horizontal, in_.Rect);
    canvas_->Brush()->SetStyle(bsClear);
    return;
  }
  SetTextBackground(color);
  if (color == clNone) return;
  const TKeepPen keep(canvas_);
  canvas_->Pen()->SetColor(color);
  canvas_->Rectangle(in_.Rect.Left - 2, in_.Rect.Top, in_.Rect.Right, in_.Rect.Bottom);
}

void THtmlRenderer::ParagraphTag(TPassState& p, const TTag& tag) {
  if (tag.Has("ALIGN")) {
    const std::string_view value = tag.UpperValue("ALIGN");
    if (value.find("RIGHT") != npos) {
      flow_.alignment = taRightJustify;
    } else if (value.find("LEFT") != npos) {
      flow_.alignment = taLeftJustify;
    } else if (value.find("CENTER") != npos) {
      flow_.alignment = taCenter;
    }
  }
  if (tag.Has("INDENT")) flow_.indent = Bounded(LooseStrToInt(tag.UpperValue("INDENT")));
  if (!Drawing(p) || !tag.Has("BGCOLOR")) return;
  const std::string_view value = tag.UpperValue("BGCOLOR");
  const TColor color = value.empty() ? clNone : HtmlColorValue(value);
  flow_.paragraph_fill = true;
  if (tag.Has("BGCOLORTO")) {
    const std::string_view to = tag.UpperValue("BGCOLORTO");
    FillGradient(canvas_, color, to.empty() ? clNone : HtmlColorValue(to), true,
                 {in_.Rect.Left, p.rect.Top, in_.Rect.Right, p.rect.Bottom + 2});
    canvas_->Brush()->SetStyle(bsClear);
    return;
  }
  flow_.paragraph_bg = flow_.text_bg;
  SetTextBackground(color);
  if (color == clNone) return;
  const TKeepPen keep(canvas_);
  canvas_->Pen()->SetColor(color);
  canvas_->Rectangle(in_.Rect.Left, p.rect.Top, in_.Rect.Right, p.rect.Bottom);
}

void THtmlRenderer::RuleTag(TPassState& p, const TTag& tag) {
  if (!Drawing(p)) return;
  const std::string_view value = tag.UpperValue("COLOR");
  const TKeepPen keep(canvas_);
  canvas_->Pen()->SetColor(value.empty() ? clBlack : HtmlColorValue(value));
  canvas_->MoveTo(p.rect.Left, p.rect.Bottom + 1);
  canvas_->LineTo(p.rect.Right, p.rect.Bottom + 1);
}

void THtmlRenderer::ImageTag(TPassState& p, const TTag& tag) {
  ++flow_.image_counter;
  std::string source(tag.Value("SRC"));
  TSize size{0, 0};
  int index = -1;  // of the image list
  if (AsciiUpper(source).find("IDX:") != npos) {
    source.erase(0, 4);
    const std::int64_t n = StrToInt64Def(source, -1);
    if (in_.Images != nullptr && n >= 0 && n < in_.Images->Count()) index = static_cast<int>(n);
  }
  for (const bool large : {false, true}) {
    if (AsciiUpper(source).find(large ? "LSYS:" : "SSYS:") == npos) continue;
    source.erase(0, 5);
    index = -1;
    size = DrawShellIcon(canvas_, p.x, p.rect.Top, large, source);
  }
  if (index >= 0) size = {in_.Images->Width(), in_.Images->Height()};
  // A picture past the ellipsis of a cut line is not there.
  if (p.kind != TPass::kMeasure && !line_cut_.PictureShows(p.chunk_index)) return;
  if (p.dry == TDry::kPlaces) line_cut_.AddPicture(p.x, size.cx);

  if (p.kind == TPass::kCheck && flow_.anchor_open) {
    const int px = in_.XPos - p.rect.Left;
    if (px > p.width && px < p.width + size.cx && in_.YPos >= p.rect.Top && in_.YPos < p.rect.Top + size.cy) {
      hit_ = true;
      out_.Href = flow_.href;
      if (!title_.empty()) out_.Title = title_;
    }
  }
  const int room = p.rect.Width();
  if (p.kind == TPass::kMeasure && p.width + size.cx > room && size.cx < room) {
    p.stop = true;
    return;
  }
  if (index >= 0 && Drawing(p)) in_.Images->Draw(canvas_, p.x, p.rect.Top, index);
  p.width += size.cx;
  p.x += size.cx;
  line_.height = std::max(line_.height, size.cy);
  const int reference = Measures().reference;
  if (tag.Has("ALIGN")) {
    if (tag.Has("\"TOP")) {
      line_.lift = line_.height - reference;
    } else if (tag.Has("\"MIDDLE")) {
      line_.lift = (line_.height - reference) / 2;
    }
  }
  if (tag.Has("WRAP")) {
    line_.height = reference;
    line_.lift = 0;
  }
}

void THtmlRenderer::ListItemTag(TPassState& p, const TTag& tag) {
  const std::string_view color_value = tag.UpperValue("COLOR");
  const TColor color = color_value.empty() ? clNone : HtmlColorValue(color_value);
  const std::string_view type = tag.UpperValue("TYPE");
  const int indent = Bounded(flow_.list_depth * kListStep);
  p.width += indent;
  if (p.li_taken) {
    p.stop = true;
    return;
  }
  p.li_taken = true;
  p.x += indent - kListStep;
  if (Placing(p) && !Drawing(p) && !flow_.hidden && type.empty() && flow_.ordered) {
    p.x += canvas_->TextWidth(std::to_string(flow_.list_counter) + ". ") - kListStep;
  }
  if (Drawing(p) && !flow_.hidden) {
    if (!type.empty()) {
      if (type == "SQUARE" || type == "CIRCLE") {
        // A mark in no colour takes the text's colour.
        const TColor mark = color != clNone ? color : Font()->Color();
        const TKeepPen keep(canvas_);
        canvas_->Pen()->SetColor(mark);
        canvas_->Brush()->SetColor(mark);
        const TRect box{p.x, p.rect.Top + kMarkTop, p.x + kMarkSize, p.rect.Top + kMarkTop + kMarkSize};
        if (type == "SQUARE") {
          canvas_->Rectangle(box);
        } else {
          canvas_->Ellipse(box);
        }
        SetTextBackground(flow_.text_bg);
        canvas_->Brush()->SetStyle(bsClear);
      }
    } else {
      const TColor kept = Font()->Color();
      if (color != clNone) Font()->SetColor(color);
      TRect r = p.chunk_rect;
      r.Left = p.x;
      if (flow_.ordered) {
        const std::string number = std::to_string(flow_.list_counter) + ". ";
        DrawText(canvas_->Handle(), number, &r, 0);
        flow_.list_counter = flow_.list_counter < INT_MAX ? flow_.list_counter + 1 : flow_.list_counter;
        p.x += canvas_->TextWidth(number) - kListStep;
      } else {
        DrawText(canvas_->Handle(), flow_.list_depth % 2 != 0 ? "\u2022" : "\u25E6", &r, 0);
      }
      Font()->SetColor(kept);
    }
  }
  p.x += kListStep;
}

}  // namespace

bool DrawHtmlText(TCanvas* canvas, const THtmlTextInput& input, THtmlTextOutput& output) {
  output = THtmlTextOutput{};
  if (canvas == nullptr) return false;
  THtmlRenderer renderer(canvas, input, output);
  return renderer.Run();
}

std::string HtmlShownText(std::string_view text) {
  const TPreparedMarkup prepared = PrepareHtmlMarkup(text);
  std::string shown;
  std::string_view rest = prepared.markup;
  TTagFinder finder;
  bool hidden = false;
  bool first_line = true;
  // Lines as the renderer lays them out with room enough: they end only where a tag ends them.
  for (;;) {
    rest = TrimMarkup(rest);
    if (rest.empty()) break;
    if (!first_line) shown += '\n';
    first_line = false;
    const std::string_view before = rest;
    bool list_item = false;
    bool line_done = false;
    while (!rest.empty() && !line_done) {
      const std::size_t lt = finder.Find(rest);
      const std::size_t cut = lt == npos ? rest.size() : lt;
      if (cut > 0) {
        if (!hidden) AppendShownChunk(shown, ChunkText(rest.substr(0, cut)), prepared.prefixes);
        rest.remove_prefix(cut);
      }
      if (rest.empty()) break;
      if (rest.size() <= 2) {
        rest = {};
        break;
      }
      const std::size_t end = rest.find('>');
      const TTagFlow flow = TagFlow(TTag(end == npos ? rest : rest.substr(0, end + 1)), end != npos);
      if (flow.list_item) {
        if (list_item) break;  // the next item starts a line
        list_item = true;
      }
      line_done = flow.ends_line;
      if (flow.hides) hidden = *flow.hides;
      rest = end == npos ? std::string_view() : rest.substr(end + 1);
    }
    if (rest.data() == before.data() && rest.size() == before.size()) rest.remove_prefix(1);  // never stand still
  }
  return shown;
}

int ReferenceTextHeight(TCanvas* canvas) { return canvas->TextHeight(kReferenceText); }

TSize DrawShellIcon(TCanvas*, int, int, bool, std::string_view) { return {0, 0}; }

void FillGradient(TCanvas* canvas, TColor start, TColor end, bool horizontal, const TRect& rect) {
  GradientFillRect(canvas->Handle(), rect, ColorToRGB(start) & 0xFFFFFF, ColorToRGB(end) & 0xFFFFFF, !horizontal);
}

TRotatedFontSelection::TRotatedFontSelection(TCanvas* canvas, int degrees) : dc_(canvas->Handle()) {
  LOGFONT font = canvas->Font()->LogFont();
  font.lfEscapement = degrees * 10;
  font.lfOrientation = degrees * 10;
  turned_.reset(CreateFontIndirect(font));
  if (turned_) kept_ = SelectObject(dc_, turned_.get());
}

TRotatedFontSelection::~TRotatedFontSelection() {
  // The canvas selects its own font again when its font changes; the kept one is then stale.
  if (turned_ && kept_ != nullptr && GetCurrentObject(dc_, OBJ_FONT) == turned_.get()) SelectObject(dc_, kept_);
}
