/*
 * Reads the column layout out of a CREATE TABLE text without running SQLite. Tokenize drops blanks
 * and comments and tells bare words from quoted names. ParseCreateTable then checks the opening
 * words, splits the outer parentheses into one segment per definition, and takes from each a name,
 * a type and a default, or a table-level primary key. Texts it does not recognise give an empty
 * result, so a caller can tell failure by the lack of names.
 */
#include "recovery/schema_sql.h"

#include <cctype>
#include <cstdlib>

#include "platform/base/utf.h"

namespace {

// A longer text is not tokenized at all, which bounds the memory and time one statement can cost.
constexpr std::size_t kMaxStatementBytes = 1 << 20;

enum class TTokenKind { Word, Quoted, Open, Close, Comma, Other };

struct TToken {
  TTokenKind kind;
  std::string text;  // a word as written; a quoted name without its quotes
  // For a bracketed name this is the closing ']', not the '['.
  char quote = 0;    // the quote a quoted token had
};

// Bytes from 0x80 up count, so a UTF-8 name stays in one piece. Digits count too, so a number is
// also a Word token.
bool IsWordByte(unsigned char c) { return std::isalnum(c) != 0 || c == '_' || c == '$' || c >= 0x80; }

// A quoted token never matches, so a column named "primary" in quotes is not mistaken for the
// keyword.
bool IsWord(const TToken& token, std::string_view word) { return token.kind == TTokenKind::Word && SameText(token.text, word); }

std::vector<TToken> Tokenize(std::string_view sql) {
  std::vector<TToken> tokens;
  std::size_t i = 0;
  while (i < sql.size()) {
    const auto c = static_cast<unsigned char>(sql[i]);
    if (std::isspace(c) != 0) {
      ++i;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      while (i < sql.size() && sql[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const std::size_t end = sql.find("*/", i + 2);
      // An unclosed comment swallows the rest of the text.
      i = end == std::string_view::npos ? sql.size() : end + 2;
    } else if (c == '"' || c == '`' || c == '\'' || c == '[') {
      const char close = c == '[' ? ']' : static_cast<char>(c);
      std::string text;
      ++i;
      while (i < sql.size()) {
        if (sql[i] == close) {
          // A doubled quote stands for itself (not in brackets).
          if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
            // 'it''s' becomes it's: one quote is kept and both are skipped. A text that never
            // closes runs to the end and is still pushed as a token.
            text += close;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += sql[i++];
      }
      tokens.push_back({TTokenKind::Quoted, std::move(text), close});
    } else if (IsWordByte(c)) {
      const std::size_t start = i;
      while (i < sql.size() && IsWordByte(static_cast<unsigned char>(sql[i]))) ++i;
      tokens.push_back({TTokenKind::Word, std::string(sql.substr(start, i - start))});
    } else {
      tokens.push_back({c == '(' ? TTokenKind::Open
                        : c == ')' ? TTokenKind::Close
                        : c == ',' ? TTokenKind::Comma
                                   : TTokenKind::Other,
                        std::string(1, static_cast<char>(c))});
      ++i;
    }
  }
  return tokens;
}

// Meant for a segment's first token, where one of these words marks a rule of the table and not a
// column.
bool IsTableConstraint(const TToken& token) {
  for (const char* word : {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"})
    if (IsWord(token, word)) return true;
  return false;
}

bool EndsColumnType(const TToken& token) {
  // Any token but a bare word ends the type, so VARCHAR(20) is read as VARCHAR, while UNSIGNED BIG
  // INT keeps all three words.
  if (token.kind != TTokenKind::Word) return true;
  for (const char* word : {"CONSTRAINT", "PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK", "DEFAULT", "COLLATE",
                           "REFERENCES", "GENERATED", "AS"})
    if (SameText(token.text, word)) return true;
  return false;
}

using TSegment = std::vector<TToken>;

// The value after DEFAULT in a column definition, when it is a plain number or text.
TColumnDefault DefaultOf(const TSegment& segment, std::size_t from) {
  TColumnDefault value;
  // Stopping one short of the end guarantees a token after DEFAULT. Only the first DEFAULT is
  // looked at, and anything but a plain literal leaves the value as constructed.
  for (std::size_t i = from; i + 1 < segment.size(); ++i) {
    if (!IsWord(segment[i], "DEFAULT")) continue;
    std::size_t at = i + 1;
    bool negative = false;
    if (segment[at].kind == TTokenKind::Other && (segment[at].text == "-" || segment[at].text == "+")) {
      negative = segment[at].text == "-";
      if (++at >= segment.size()) return value;
    }
    const TToken& token = segment[at];
    // Only ' and " make a text here; a name in backquotes or brackets is not taken as a value.
    if (token.kind == TTokenKind::Quoted && (token.quote == '\'' || token.quote == '"')) {
      value.kind = TColumnDefault::TKind::Text;
      value.text = token.text;
    } else if (token.kind == TTokenKind::Word && std::isdigit(static_cast<unsigned char>(token.text[0])) != 0) {
      // A following "." and digits make it a real ("1.5" is three tokens here).
      std::string number = token.text;
      if (at + 2 < segment.size() && segment[at + 1].text == "." && segment[at + 2].kind == TTokenKind::Word)
        number += "." + segment[at + 2].text;
      char* end = nullptr;
      if (number.find_first_of(".eE") == std::string::npos) {
        const long long parsed = std::strtoll(number.c_str(), &end, 10);
        // The whole word must be a number: for 0x10 the parse stops at the x, and no default is
        // recorded.
        if (end != nullptr && *end == '\0') {
          value.kind = TColumnDefault::TKind::Integer;
          value.integer = negative ? -parsed : parsed;
        }
      } else {
        const double parsed = std::strtod(number.c_str(), &end);
        if (end != nullptr && *end == '\0') {
          value.kind = TColumnDefault::TKind::Real;
          value.real = negative ? -parsed : parsed;
        }
      }
    }
    return value;
  }
  return value;
}

// "PRIMARY KEY" in the segment from `from` on, not followed by DESC: the index of PRIMARY, or -1.
int PrimaryKeyAt(const TSegment& segment, std::size_t from, bool& descending) {
  for (std::size_t i = from; i + 1 < segment.size(); ++i) {
    if (!IsWord(segment[i], "PRIMARY") || !IsWord(segment[i + 1], "KEY")) continue;
    // DESC does not change the returned index; it is reported through the flag, and the caller
    // decides what it means.
    descending = i + 2 < segment.size() && IsWord(segment[i + 2], "DESC");
    return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

int TTableColumns::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], name)) return static_cast<int>(i);
  return -1;
}

TTableColumns ParseCreateTable(std::string_view sql) {
  TTableColumns columns;
  if (sql.size() > kMaxStatementBytes) return columns;
  const std::vector<TToken> tokens = Tokenize(sql);
  // CREATE [TEMP|TEMPORARY] TABLE ... (
  std::size_t i = 0;
  // The index moves on inside the test, so after a match it already stands on the next token.
  if (i >= tokens.size() || !IsWord(tokens[i++], "CREATE")) return columns;
  if (i < tokens.size() && (IsWord(tokens[i], "TEMP") || IsWord(tokens[i], "TEMPORARY"))) ++i;
  if (i >= tokens.size() || !IsWord(tokens[i++], "TABLE")) return columns;
  while (i < tokens.size() && tokens[i].kind != TTokenKind::Open) {
    // This form has no column list; a parenthesis further on would belong to the SELECT.
    if (IsWord(tokens[i], "AS")) return columns;  // CREATE TABLE ... AS SELECT
    ++i;
  }
  if (i >= tokens.size()) return columns;
  ++i;
  // The definitions, split at the commas of the outer parentheses.
  std::vector<TSegment> segments(1);
  // The opening parenthesis is already passed, hence 1. Commas deeper down, as in DECIMAL(10,2),
  // stay within their segment.
  int depth = 1;
  for (; i < tokens.size() && depth > 0; ++i) {
    const TToken& token = tokens[i];
    if (token.kind == TTokenKind::Open) ++depth;
    // Leaves the loop with i on the closing parenthesis, so the search for WITHOUT ROWID starts
    // just after it.
    if (token.kind == TTokenKind::Close && --depth == 0) break;
    if (token.kind == TTokenKind::Comma && depth == 1) {
      segments.emplace_back();
      continue;
    }
    segments.back().push_back(token);
  }
  if (depth != 0) return columns;  // no closing parenthesis: a broken text
  for (std::size_t k = i + 1; k + 1 < tokens.size(); ++k)
    if (IsWord(tokens[k], "WITHOUT") && IsWord(tokens[k + 1], "ROWID")) columns.without_row_id = true;

  // Runs parallel to columns.names, so an index from IndexOf is valid here too.
  std::vector<std::string> types;
  for (const TSegment& segment : segments) {
    // A stray comma or an empty list makes the whole text unusable; columns found before it are
    // dropped as well.
    if (segment.empty()) return {};
    if (IsTableConstraint(segment.front())) {
      // PRIMARY KEY (one column): an INTEGER column named there is the row id's alias.
      bool descending = false;
      const int at = PrimaryKeyAt(segment, 0, descending);
      // From PRIMARY at `at`, the tokens are KEY, "(", the name and ")". In CONSTRAINT pk PRIMARY
      // KEY (id), `at` is 2, the name is at 5 and the ")" at 6. With (a, b) a comma follows the
      // name, so there is no alias.
      if (at >= 0 && static_cast<std::size_t>(at) + 2 < segment.size() &&
          segment[static_cast<std::size_t>(at) + 2].kind == TTokenKind::Open) {
        const std::size_t name_at = static_cast<std::size_t>(at) + 3;
        if (name_at + 1 < segment.size() && segment[name_at + 1].kind == TTokenKind::Close) {
          const int column = columns.IndexOf(segment[name_at].text);
          if (column >= 0 && SameText(types[static_cast<std::size_t>(column)], "INTEGER"))
            columns.row_id_alias = column;
        }
      }
      continue;
    }
    const TToken& name = segment.front();
    if (name.kind != TTokenKind::Word && name.kind != TTokenKind::Quoted) return {};
    std::string type;
    std::size_t k = 1;
    // Leaves k on the first token after the type, where the search for a default and a primary key
    // begins: in id INTEGER PRIMARY KEY, k ends at 2.
    for (; k < segment.size() && !EndsColumnType(segment[k]); ++k) type += (type.empty() ? "" : " ") + segment[k].text;
    columns.names.push_back(name.text);
    columns.defaults.push_back(DefaultOf(segment, k));
    types.push_back(type);
    bool descending = false;
    // SQLite makes the row id's alias only of the exact type INTEGER, so INT PRIMARY KEY is an
    // ordinary column, as is INTEGER PRIMARY KEY DESC.
    if (SameText(type, "INTEGER") && PrimaryKeyAt(segment, k, descending) >= 0 && !descending)
      columns.row_id_alias = static_cast<int>(columns.names.size()) - 1;
  }
  // Such a table has no row id to alias, so whatever the definitions set is cleared last.
  if (columns.without_row_id) columns.row_id_alias = -1;
  return columns;
}
