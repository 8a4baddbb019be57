#include "recovery/carved_text.h"

#include "platform/base/utf8_walk.h"

namespace {

enum class TCharKind { Word, Symbol, Neutral, Broken };

bool Within(char32_t c, char32_t first, char32_t last) {
  return c >= first && c <= last;
}

// What a character counts as. Only the blocks of punctuation and symbols that garbage and
// plain text share are told apart; every other character of a script, and every pictograph,
// is a word character.
TCharKind KindOf(char32_t c) {
  if (c == '\t' || c == '\n' || c == '\r' || c == ' ') return TCharKind::Neutral;
  if (c < 0x20 || Within(c, 0x7F, 0x9F)) return TCharKind::Broken;
  if (c < 0x80) {
    const bool alnum = Within(c, '0', '9') || Within(c, 'A', 'Z') || Within(c, 'a', 'z');
    return alnum ? TCharKind::Word : TCharKind::Symbol;
  }
  // U+FFFD (bytes that were no UTF-8) and noncharacters, which no text holds.
  if (c == 0xFFFD || Within(c, 0xFDD0, 0xFDEF) || (c & 0xFFFE) == 0xFFFE) return TCharKind::Broken;
  // Spaces, format characters, joiners, combining marks, variation selectors, emoji tags and
  // the attachment placeholder U+FFFC: they stand between or on other characters.
  if (c == 0xA0 || c == 0xAD || c == 0x1680 || c == 0x180E || Within(c, 0x0300, 0x036F) || Within(c, 0x2000, 0x200F) ||
      Within(c, 0x2028, 0x202F) || Within(c, 0x205F, 0x206F) || c == 0x3000 || Within(c, 0xFE00, 0xFE0F) ||
      c == 0xFEFF || c == 0xFFFC || Within(c, 0xE0000, 0xE007F))
    return TCharKind::Neutral;
  // Latin-1 punctuation and signs, general punctuation (but the emoji U+203C and U+2049),
  // currency signs, box drawing and blocks, CJK brackets and marks, and private-use
  // characters (a maker's logo, a font's own signs).
  if (Within(c, 0xA1, 0xBF) || c == 0xD7 || c == 0xF7 || (Within(c, 0x2010, 0x205E) && c != 0x203C && c != 0x2049) ||
      Within(c, 0x20A0, 0x20CF) || Within(c, 0x2500, 0x259F) || Within(c, 0x3001, 0x3003) ||
      Within(c, 0x3008, 0x3011) || Within(c, 0x3014, 0x301F) || Within(c, 0xE000, 0xF8FF) || c >= 0xF0000)
    return TCharKind::Symbol;
  return TCharKind::Word;
}

struct TKindCounts {
  std::size_t words = 0, symbols = 0, broken = 0;

  void Add(TCharKind kind) {
    switch (kind) {
      case TCharKind::Word: ++words; break;
      case TCharKind::Symbol: ++symbols; break;
      case TCharKind::Broken: ++broken; break;
      case TCharKind::Neutral: break;
    }
  }
  void Add(const TKindCounts& other) {
    words += other.words;
    symbols += other.symbols;
    broken += other.broken;
  }
};

struct TCharCounts : TKindCounts {
  // What stands outside the scrambled words (see CountChars), and whether there was one.
  TKindCounts outside;
  bool scrambled = false;
};

// A word (characters between blanks) in which bytes that were no UTF-8 stand twice or more with
// a letter or digit between them was read out of bytes that were no text: a record's numbers
// and lengths decoded as characters run into whatever text follows them
// ("pA\uFFFDA;#\uFFFDauthor4@example"). A byte lost in a word leaves one such character; a
// pictograph whose bytes are gone leaves them side by side.
class TWordScan {
 public:
  void Add(char32_t code, TCharKind kind) {
    counts_.Add(kind);
    if (kind == TCharKind::Word) {
      letter_after_undecoded_ = undecoded_ > 0;
    } else if (kind == TCharKind::Broken && code >= 0x80) {
      scrambled_ = scrambled_ || letter_after_undecoded_;
      ++undecoded_;
      letter_after_undecoded_ = false;
    }
  }
  bool Scrambled() const { return scrambled_; }
  const TKindCounts& Counts() const { return counts_; }

 private:
  TKindCounts counts_;
  int undecoded_ = 0;
  bool letter_after_undecoded_ = false;
  bool scrambled_ = false;
};

TCharCounts CountChars(std::string_view text) {
  TCharCounts counts;
  TWordScan word;
  const auto end_word = [&] {
    if (word.Scrambled()) {
      counts.scrambled = true;
    } else {
      counts.outside.Add(word.Counts());
    }
    word = {};
  };
  for (std::size_t at = 0; at < text.size();) {
    const TUtf8Char c = Utf8CharAt(text, at);
    at += c.length;
    const TCharKind kind = KindOf(c.code);
    counts.Add(kind);
    if (kind == TCharKind::Neutral) {
      end_word();
    } else {
      word.Add(c.code, kind);
    }
  }
  end_word();
  return counts;
}

// Broken characters are borne only few among many letters: a byte lost in a sentence.
constexpr std::size_t kWordsPerBroken = 4;

bool ReadsAsText(const TKindCounts& c) {
  if (c.words + c.symbols == 0) return false;
  if (c.broken == 0) return true;
  return c.words >= kWordsPerBroken * c.broken && c.words >= c.symbols;
}

// A text with a scrambled word is a text only by what stands beside it, and that holds a letter
// or digit of its own (signs beside garbage are no evidence of text).
bool ReadsAsText(const TCharCounts& c) {
  if (!ReadsAsText(static_cast<const TKindCounts&>(c))) return false;
  return !c.scrambled || (c.outside.words > 0 && ReadsAsText(c.outside));
}

}  // namespace

bool ReadsAsText(std::string_view text) {
  return ReadsAsText(CountChars(text));
}

bool KeepReadableTexts(std::initializer_list<std::string*> texts) {
  // Garbage: broken characters that do not leave a text (a blank text, or the placeholder
  // alone, holds nothing, but is no garbage).
  bool held = false;
  bool garbage = false;
  for (const std::string* text : texts) {
    if (text->empty()) continue;
    held = true;
    const TCharCounts counts = CountChars(*text);
    garbage = garbage || (counts.broken > 0 && !ReadsAsText(counts));
  }
  bool kept = false;
  for (std::string* text : texts) {
    if (text->empty()) continue;
    const TCharCounts counts = CountChars(*text);
    if (ReadsAsText(counts) && !(garbage && counts.words == 0)) {
      kept = true;
    } else {
      text->clear();
    }
  }
  return kept || !held;
}
