#include "platform/gfx/draw_text.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "platform/base/utf8_walk.h"
#include "platform/gfx/drawable_text.h"
#include "platform/gfx/text_breaks.h"
#include "platform/gfx/text_paint.h"

namespace {

constexpr std::string_view kEllipsis = kTextEllipsis;
constexpr int kDefaultTabLength = 8;
// The lines laid out where the rectangle does not bound them (measuring, or drawing unclipped):
// more than any screen shows.
constexpr std::size_t kLaidOutLines = 256;
constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

// The text with the "&" marks taken out, and for each byte whether it is underlined; where lines
// lost their further characters to the limit (bytes in the text).
struct TPrepared {
  std::string text;
  std::vector<bool> underline;
  std::vector<std::size_t> cuts;
  void Add(std::string_view bytes, bool mark) {
    text.append(bytes);
    underline.insert(underline.end(), bytes.size(), mark);
  }
};

// Of the text, at most `max_lines` lines are kept, each with at most `line_limit` characters:
// the rest never shows.
TPrepared Prepare(std::string_view in, UINT format, std::size_t line_limit, std::size_t max_lines) {
  const bool prefixes = (format & DT_NOPREFIX) == 0;
  const bool single = (format & DT_SINGLELINE) != 0;
  TPrepared out;
  std::size_t line_characters = 0;
  std::size_t lines = 1;
  for (std::size_t i = 0; i < in.size();) {
    const char c = in[i];
    if (c == '\r' || c == '\n') {
      line_characters = 0;
      if (single) {
        ++i;
        continue;
      }
      const bool pair = c == '\r' && i + 1 < in.size() && in[i + 1] == '\n';
      if (++lines > max_lines) break;
      if (pair) {
        out.Add(in.substr(i, 2), false);
        i += 2;
        continue;
      }
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && line_characters++ >= line_limit) {
      out.cuts.push_back(out.text.size());
      const std::size_t lf = in.find('\n', i);
      i = std::min(lf, in.substr(0, lf == std::string_view::npos ? in.size() : lf).find('\r', i));
      if (i == std::string_view::npos) break;
      continue;
    }
    if (prefixes && c == '&') {
      if (i + 1 < in.size() && in[i + 1] == '&') {
        out.Add("&", false);
        i += 2;
        continue;
      }
      if (i + 1 >= in.size()) break;  // a lone mark at the end shows nothing
      const TUtf8Char next = Utf8CharAt(in, i + 1);
      out.Add(in.substr(i + 1, next.length), (format & DT_HIDEPREFIX) == 0);
      i += 1 + next.length;
      continue;
    }
    out.Add(in.substr(i, 1), false);
    ++i;
  }
  return out;
}

struct TUnit {
  std::size_t begin = 0;  // bytes in the prepared text
  std::size_t end = 0;
  const TShapedRun* run = nullptr;  // the shaped stretch the character belongs to (none for tabs)
  std::size_t run_begin = 0;        // its first byte in that run
  int advance = 0;
  bool blank = false;
  bool tab = false;
  bool break_before = false;  // a line may break before this character
  bool separator = false;     // "/" or "\"
};

struct TLayoutContext {
  const TTextFace* face = nullptr;
  const TPrepared* prepared = nullptr;
  UINT format = 0;
  int width = 0;      // room for each line
  int tab_width = 0;  // distance between tab stops (0: tabs take no room)
  bool break_points = false;  // where lines may break is needed (wrapping, word ellipsis)
  // The shaped stretches of the text (and the ellipsis): measured once, drawn from the same runs.
  mutable std::vector<TShapedRunPtr> runs;

  const TShapedRun* Keep(TShapedRunPtr run) const {
    runs.push_back(std::move(run));
    return runs.back().get();
  }

  int UnitWidth(const TUnit& u, int x) const {
    if (!u.tab) return u.advance;
    if (tab_width <= 0) return 0;
    return tab_width - (x % tab_width + tab_width) % tab_width;
  }
};

bool IsBlank(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0; }

// Units (characters) of one paragraph [begin, end) of the prepared text.
std::vector<TUnit> MakeUnits(const TLayoutContext& ctx, std::size_t begin, std::size_t end) {
  const std::string& text = ctx.prepared->text;
  const std::string_view paragraph(text.data() + begin, end - begin);
  std::vector<TUnit> units;
  for (std::size_t i = 0; i < paragraph.size();) {
    const TUtf8Char c = Utf8CharAt(paragraph, i);
    TUnit u;
    u.begin = begin + i;
    u.end = begin + i + c.length;
    u.tab = c.code == '\t';
    u.blank = IsBlank(c.code);
    u.separator = c.code == '/' || c.code == '\\';
    units.push_back(u);
    i += c.length;
  }
  // Advances, measured over each stretch between tabs.
  for (std::size_t i = 0; i < units.size();) {
    if (units[i].tab) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < units.size() && !units[j].tab) ++j;
    const std::size_t from = units[i].begin, to = units[j - 1].end;
    const TShapedRun* run = ctx.Keep(ctx.face->Shape(std::string_view(text.data() + from, to - from)));
    const std::vector<int>& advances = run->Advances();
    for (std::size_t k = i; k < j; ++k) {
      units[k].run = run;
      units[k].run_begin = units[k].begin - from;
      for (std::size_t b = units[k].begin; b < units[k].end; ++b) units[k].advance += advances[b - from];
    }
    i = j;
  }
  // Where lines may break.
  if (ctx.break_points && !units.empty()) {
    const TTextBreaks breaks(paragraph);
    for (std::size_t k = 1; k < units.size(); ++k) units[k].break_before = breaks.BreakBefore(units[k].begin - begin);
  }
  return units;
}

// One drawn stretch of a line (lines are cut at tabs).
struct TSegment {
  int x = 0;  // from the line's left end
  int width = 0;
  std::vector<TTextPiece> pieces;  // x from the segment's left end
  std::vector<std::pair<int, int>> underlined;
};

struct TLine {
  std::vector<TSegment> segments;
  int width = 0;
};

class TLineBuilder {
 public:
  explicit TLineBuilder(const TLayoutContext& ctx) : ctx_(ctx) {}

  void AddUnit(const TUnit& u) {
    const int w = ctx_.UnitWidth(u, x_);
    if (u.tab) {
      Close();
      x_ += w;
      return;
    }
    Open();
    const std::size_t length = u.end - u.begin;
    if (!segment_.pieces.empty() && segment_.pieces.back().run == u.run && segment_.pieces.back().to == u.run_begin) {
      segment_.pieces.back().to += length;
    } else {
      segment_.pieces.push_back(TTextPiece{u.run, u.run_begin, u.run_begin + length, segment_.width});
    }
    if (ctx_.prepared->underline[u.begin]) segment_.underlined.emplace_back(segment_.width, segment_.width + w);
    segment_.width += w;
    x_ += w;
    if (!u.blank) width_ = x_;
  }

  void AddText(std::string_view text) {
    Open();
    const TShapedRun* run = ctx_.Keep(ctx_.face->Shape(text));
    segment_.pieces.push_back(TTextPiece{run, 0, run->Text().size(), segment_.width});
    segment_.width += run->Width();
    x_ += run->Width();
    width_ = x_;
  }

  TLine Finish() {
    Close();
    line_.width = width_;
    return std::move(line_);
  }

 private:
  void Open() {
    if (open_) return;
    segment_ = TSegment{x_, 0, {}, {}};
    open_ = true;
  }

  void Close() {
    if (open_ && !segment_.pieces.empty()) line_.segments.push_back(std::move(segment_));
    open_ = false;
  }

  const TLayoutContext& ctx_;
  TLine line_;
  TSegment segment_;
  bool open_ = false;
  int x_ = 0;
  int width_ = 0;  // up to the end of the last character that is not a blank
};

// The width of units [first, last) from the line start, without trailing blanks.
int SpanWidth(const TLayoutContext& ctx, const std::vector<TUnit>& units, std::size_t first, std::size_t last) {
  int x = 0, width = 0;
  for (std::size_t i = first; i < last; ++i) {
    x += ctx.UnitWidth(units[i], x);
    if (!units[i].blank) width = x;
  }
  return width;
}

TLine PlainLine(const TLayoutContext& ctx, const std::vector<TUnit>& units, std::size_t first, std::size_t last) {
  TLineBuilder builder(ctx);
  for (std::size_t i = first; i < last; ++i) builder.AddUnit(units[i]);
  return builder.Finish();
}

// The most units from `first` that leave room for `reserve` more pixels; at least `first`.
std::size_t FitUnits(const TLayoutContext& ctx, const std::vector<TUnit>& units, std::size_t first,
                     std::size_t last, int reserve) {
  int x = 0;
  std::size_t k = first;
  while (k < last) {
    const int next = x + ctx.UnitWidth(units[k], x);
    if (next + reserve > ctx.width) break;
    x = next;
    ++k;
  }
  return k;
}

// The line [first, last) cut with an ellipsis (always, when `force`; otherwise only when it
// is wider than the room).
TLine EllipsisLine(const TLayoutContext& ctx, const std::vector<TUnit>& units, std::size_t first,
                   std::size_t last, bool force) {
  if (!force && SpanWidth(ctx, units, first, last) <= ctx.width) return PlainLine(ctx, units, first, last);
  const int ellipsis = ctx.face->TextWidth(kEllipsis);
  TLineBuilder builder(ctx);
  if ((ctx.format & DT_PATH_ELLIPSIS) != 0 && !force) {
    std::size_t separator = last;
    for (std::size_t i = last; i > first; --i) {
      if (units[i - 1].separator) {
        separator = i - 1;
        break;
      }
    }
    if (separator != last) {
      int tail = 0;
      for (std::size_t i = separator; i < last; ++i) tail += ctx.UnitWidth(units[i], 0);
      const std::size_t k = FitUnits(ctx, units, first, separator, ellipsis + tail);
      for (std::size_t i = first; i < k; ++i) builder.AddUnit(units[i]);
      builder.AddText(kEllipsis);
      for (std::size_t i = separator; i < last; ++i) builder.AddUnit(units[i]);
      return builder.Finish();
    }
  }
  std::size_t k = FitUnits(ctx, units, first, last, ellipsis);
  if ((ctx.format & DT_WORD_ELLIPSIS) != 0 && !force) {
    std::size_t word_end = k;
    while (word_end > first && !(word_end < last && units[word_end].break_before)) --word_end;
    if (word_end > first) k = word_end;
  }
  for (std::size_t i = first; i < k; ++i) builder.AddUnit(units[i]);
  builder.AddText(kEllipsis);
  return builder.Finish();
}

struct TLineSpan {
  std::size_t paragraph = 0;
  std::size_t first = 0;
  std::size_t last = 0;
  bool overflow = false;  // holds a word wider than the room
};

// Wraps one paragraph's units into lines.
void WrapParagraph(const TLayoutContext& ctx, const std::vector<TUnit>& units, std::size_t paragraph,
                   std::vector<TLineSpan>* spans) {
  if (units.empty()) {
    spans->push_back({paragraph, 0, 0, false});
    return;
  }
  const bool char_breaks = (ctx.format & DT_EDITCONTROL) != 0;
  std::size_t start = 0;
  while (start < units.size()) {
    int x = 0;
    std::size_t last_break = start;  // a break opportunity after start, or start for none
    bool overflow = false;
    std::size_t i = start;
    std::size_t end = units.size();
    for (; i < units.size(); ++i) {
      const TUnit& u = units[i];
      if (i > start && u.break_before) {
        if (overflow) {
          end = i;
          break;
        }
        last_break = i;
      }
      const int w = ctx.UnitWidth(u, x);
      if (!u.blank && i > start && x + w > ctx.width && !overflow) {
        if (last_break > start) {
          end = last_break;
          break;
        }
        if (char_breaks) {
          end = i;
          break;
        }
        overflow = true;
      }
      x += w;
    }
    if (i == units.size()) end = units.size();
    if (overflow && SpanWidth(ctx, units, start, end) <= ctx.width) overflow = false;
    spans->push_back({paragraph, start, end, overflow});
    start = end;
  }
}

// What of a text can show with these flags in a room of this width and height: a line shows
// at most kShownLineCharacters characters; the room holds its lines, a partly visible one and one
// more (so that an end ellipsis still sees there is more), or kLaidOutLines when it does not
// bound them; a wrapped line holds at most as many characters as glyphs of a third of the
// average character width fit.
struct TShownPart {
  std::size_t characters = 0;  // of the whole text
  std::size_t line_characters = 0;
  std::size_t lines = 0;
};

TShownPart ShownPart(UINT format, int width, int height, const TTextFaceMetrics& metrics, int line_height) {
  if ((format & DT_SINGLELINE) != 0) return {kShownLineCharacters, kShownLineCharacters, 1};
  std::size_t lines = kLaidOutLines;
  if ((format & (DT_CALCRECT | DT_NOCLIP)) == 0 && line_height > 0) {
    lines = static_cast<std::size_t>(std::max(0, height) / line_height) + 2;
  }
  if ((format & DT_WORDBREAK) == 0) return {kAll, kShownLineCharacters, lines};
  const int narrowest = std::max(1, metrics.ave_char_width / 3);
  const std::size_t per_line =
      std::min(kShownLineCharacters, static_cast<std::size_t>(std::max(0, width) / narrowest) + 1);
  return {lines * (per_line + 2), kAll, lines};  // each line with its line break
}

// The paragraphs of the prepared text, each as its units.
std::vector<std::vector<TUnit>> MakeParagraphs(const TLayoutContext& ctx, bool single) {
  std::vector<std::vector<TUnit>> paragraphs;
  const std::string& t = ctx.prepared->text;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= t.size();) {
    if (i == t.size()) {
      if (start < t.size()) paragraphs.push_back(MakeUnits(ctx, start, t.size()));
      break;
    }
    if (!single && (t[i] == '\r' || t[i] == '\n')) {
      paragraphs.push_back(MakeUnits(ctx, start, i));
      i += (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ? 2 : 1;
      start = i;
      continue;
    }
    ++i;
  }
  return paragraphs;
}

// A line cut with an ellipsis at the room's edge shows nothing past it. Of such a line only so
// many characters are laid out that they overflow the room if each is an eighth of an average
// character wide, and a few more: the shaping and the line breaks at the cut look at the
// characters around it.
constexpr int kNarrowShare = 8;
constexpr std::size_t kCutMargin = 8;

std::size_t CutLineCharacters(UINT format, int room, const TTextFaceMetrics& metrics) {
  if ((format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) == 0 || (format & (DT_PATH_ELLIPSIS | DT_WORDBREAK)) != 0)
    return kAll;
  const int narrow = std::max(1, metrics.ave_char_width / kNarrowShare);
  return static_cast<std::size_t>(std::max(0, room) / narrow) + 2 * kCutMargin;
}

// Whether a line that lost characters to the limit reaches the room's edge only past the margin
// before the cut, or not at all (narrower characters than reckoned with): its ellipsis might then
// fall elsewhere than on the whole line.
bool ACutLineEndsInsideTheRoom(const TLayoutContext& ctx, const std::vector<std::vector<TUnit>>& paragraphs) {
  for (const std::size_t cut : ctx.prepared->cuts) {
    for (const std::vector<TUnit>& units : paragraphs) {
      if (units.empty() || units.front().begin > cut || units.back().end < cut) continue;
      std::size_t before = 0;
      while (before < units.size() && units[before].begin < cut) ++before;
      if (SpanWidth(ctx, units, 0, before > kCutMargin ? before - kCutMargin : 0) <= ctx.width) return true;
      break;
    }
  }
  return false;
}

}  // namespace

std::size_t DrawTextShownCharacters(HDC dc, const TRect& rect, UINT format) {
  const auto context = LookupDC(dc);
  if (!context) return 0;
  const TTextFaceMetrics& metrics = FaceOf(*context)->Metrics();
  const int line_height = metrics.height + ((format & DT_EXTERNALLEADING) != 0 ? metrics.external_leading : 0);
  const TShownPart part = ShownPart(format, rect.Width(), rect.Height(), metrics, line_height);
  if (part.line_characters == kAll) return part.characters;
  return std::min(part.characters, part.lines * (part.line_characters + 2));
}

int DrawTextEx(HDC dc, std::string_view text, TRect* rect, UINT format, DRAWTEXTPARAMS* params) {
  const auto context = LookupDC(dc);
  if (!context || rect == nullptr) return 0;
  const std::shared_ptr<const TTextFace> face = FaceOf(*context);
  const TTextFaceMetrics& metrics = face->Metrics();
  const int left_margin = params != nullptr ? params->iLeftMargin : 0;
  const int right_margin = params != nullptr ? params->iRightMargin : 0;
  const int tab_length = params != nullptr && params->iTabLength > 0 ? params->iTabLength : kDefaultTabLength;
  const bool single = (format & DT_SINGLELINE) != 0;
  const bool wrap = !single && (format & DT_WORDBREAK) != 0;
  const int line_height = metrics.height + ((format & DT_EXTERNALLEADING) != 0 ? metrics.external_leading : 0);
  const int room = rect->Width() - left_margin - right_margin;

  // Only what can show is laid out: a text of megabytes costs what a screenful does.
  const TShownPart part = ShownPart(format, room, rect->Height(), metrics, line_height);
  text = LeadingCharacters(text, part.characters);
  if (params != nullptr) params->uiLengthDrawn = static_cast<UINT>(text.size());
  const bool calc = (format & DT_CALCRECT) != 0;
  const bool any_ellipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;

  // Paragraphs and their units; a line cut at the room's edge lays out a part of its characters
  // first, and all of them where that part ends inside the room.
  const std::size_t cut_limit = std::min(part.line_characters, CutLineCharacters(format, room, metrics));
  TPrepared prepared = Prepare(text, format, cut_limit, part.lines);
  TLayoutContext ctx;
  ctx.face = face.get();
  ctx.prepared = &prepared;
  ctx.format = format;
  ctx.width = room;
  ctx.tab_width = (format & DT_EXPANDTABS) != 0 ? tab_length * metrics.ave_char_width : 0;
  ctx.break_points = wrap || (format & DT_WORD_ELLIPSIS) != 0;
  std::vector<std::vector<TUnit>> paragraphs = MakeParagraphs(ctx, single);
  if (cut_limit < part.line_characters && ACutLineEndsInsideTheRoom(ctx, paragraphs)) {
    prepared = Prepare(text, format, part.line_characters, part.lines);
    paragraphs = MakeParagraphs(ctx, single);
  }

  std::vector<TLineSpan> spans;
  for (std::size_t p = 0; p < paragraphs.size(); ++p) {
    if (wrap) {
      WrapParagraph(ctx, paragraphs[p], p, &spans);
    } else {
      spans.push_back({p, 0, paragraphs[p].size(), true});
    }
  }
  if (spans.size() > part.lines) spans.resize(part.lines);
  const int total_height = static_cast<int>(spans.size()) * line_height;

  // Lines that are drawn: an edit control shows whole lines only, and wrapped text with an end
  // ellipsis ends on the last whole line.
  std::size_t shown = spans.size();
  bool cut_last = false;
  if (!calc && wrap && line_height > 0) {
    const std::size_t fit = static_cast<std::size_t>(std::max(1, rect->Height() / line_height));
    if (spans.size() > fit) {
      if ((format & DT_END_ELLIPSIS) != 0) {
        shown = fit;
        cut_last = true;
      } else if ((format & DT_EDITCONTROL) != 0) {
        shown = fit;
      }
    }
  } else if (!calc && !single && (format & DT_EDITCONTROL) != 0 && line_height > 0) {
    const std::size_t fit = static_cast<std::size_t>(std::max(1, rect->Height() / line_height));
    shown = std::min(shown, fit);
  }

  std::vector<TLine> lines;
  int widest = 0;
  for (std::size_t i = 0; i < shown; ++i) {
    const TLineSpan& s = spans[i];
    const std::vector<TUnit>& units = paragraphs[s.paragraph];
    TLine line;
    if (cut_last && i + 1 == shown) {
      line = EllipsisLine(ctx, units, s.first, units.size(), true);
    } else if (any_ellipsis && s.overflow) {
      line = EllipsisLine(ctx, units, s.first, s.last, false);
    } else {
      line = PlainLine(ctx, units, s.first, s.last);
    }
    widest = std::max(widest, line.width);
    lines.push_back(std::move(line));
  }

  if (calc) {
    rect->Right = rect->Left + left_margin + widest + right_margin;
    rect->Bottom = rect->Top + total_height;
    return total_height;
  }

  int top = rect->Top;
  int answer = total_height;
  if (single) {
    if ((format & DT_VCENTER) != 0) {
      top = rect->Top + (rect->Height() - line_height) / 2;
      answer = top - rect->Top + line_height;
    } else if ((format & DT_BOTTOM) != 0) {
      top = rect->Bottom - line_height;
      answer = top - rect->Top + line_height;
    }
  }

  const auto paint = context->Paint();
  if (!paint) return answer;
  const TRect* clip = (format & DT_NOCLIP) != 0 ? nullptr : rect;
  const int room_left = rect->Left + left_margin;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TLine& line = lines[i];
    int x = room_left;
    if ((format & DT_CENTER) != 0) {
      x = room_left + (ctx.width - line.width) / 2;
    } else if ((format & DT_RIGHT) != 0) {
      x = room_left + ctx.width - line.width;
    }
    const int y = top + static_cast<int>(i) * line_height;
    for (const TSegment& segment : line.segments) {
      TTextRun run;
      run.x = x + segment.x;
      run.y = y;
      run.width = segment.width;
      run.pieces = segment.pieces;
      run.underlined = segment.underlined;
      PaintTextRun(*context, *paint, *face, run, clip);
    }
  }
  return answer;
}

int DrawText(HDC dc, std::string_view text, TRect* rect, UINT format) {
  return DrawTextEx(dc, text, rect, format, nullptr);
}
