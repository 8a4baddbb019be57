/*
 * Turns JSON text into a tree of TJsonValue and such a tree back into text. ParseJson runs a
 * recursive reader over the text and stops at the first error by throwing, while the accessors of
 * a finished value do not throw on a wrong type but give an empty or zero result. Arrays and
 * objects sit behind shared pointers, so copies of a value share one container.
 */
#include "tools/fixturegen/json.h"

#include <stdexcept>

namespace {

void WriteString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

// Recursive descent over a view of the text, which must stay alive while reading. All methods
// advance the one position pos_, and an error leaves the reader by exception, so one reader serves
// one document.
class TJsonReader {
 public:
  explicit TJsonReader(std::string_view text) : text_(text) {}

  TJsonValue ReadDocument() {
    TJsonValue value = ReadValue();
    SkipBlanks();
    if (pos_ != text_.size()) Fail("trailing characters");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at " + std::to_string(pos_));
  }
  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t'))
      ++pos_;
  }
  // Blanks are skipped even when the character is not found, so a failed Take may still move the
  // position.
  bool Take(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected ") + c);
  }
  // Moves only on a match. Near the end substr gives a shorter piece, which then differs from the
  // word.
  bool TakeWord(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  TJsonValue ReadValue() {
    // Bounds the recursion, and with it the call stack: 64 arrays inside each other are read, the
    // 65th fails.
    if (++depth_ > 64) Fail("too deep");
    SkipBlanks();
    if (pos_ >= text_.size()) Fail("unexpected end");
    TJsonValue value;
    const char c = text_[pos_];
    if (c == '{') {
      ++pos_;
      TJsonValue::TObject object;
      if (!Take('}')) {
        do {
          SkipBlanks();
          std::string key = ReadString();
          Expect(':');
          // A repeated key keeps its last value. After a comma another key must follow, so
          // {"a":1,} is refused.
          object[key] = ReadValue();
        } while (Take(','));
        Expect('}');
      }
      value = TJsonValue(std::move(object));
    } else if (c == '[') {
      ++pos_;
      TJsonValue::TArray array;
      if (!Take(']')) {
        do array.push_back(ReadValue());
        while (Take(','));
        Expect(']');
      }
      value = TJsonValue(std::move(array));
    } else if (c == '"') {
      value = TJsonValue(ReadString());
    } else if (TakeWord("true")) {
      value = TJsonValue(true);
    } else if (TakeWord("false")) {
      value = TJsonValue(false);
    } else if (TakeWord("null")) {
      value = TJsonValue();
    } else {
      value = TJsonValue(ReadInteger());
    }
    --depth_;
    return value;
  }
  // Does not skip blanks itself: the caller must already stand on the opening quote.
  std::string ReadString() {
    if (pos_ >= text_.size() || text_[pos_] != '"') Fail("expected a string");
    ++pos_;
    std::string out;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      char c = text_[pos_++];
      if (c == '\\') {
        if (pos_ >= text_.size()) Fail("cut escape");
        // An escaped quote, backslash or slash needs no case below, as the character after the
        // backslash is already the result.
        c = text_[pos_++];
        if (c == 'u') {
          if (pos_ + 4 > text_.size()) Fail("cut escape");
          const unsigned code = static_cast<unsigned>(std::stoul(std::string(text_.substr(pos_, 4)), nullptr, 16));
          pos_ += 4;
          // Codes below 0x80 are one byte in UTF-8, so the cast is enough; WriteString itself
          // escapes only codes below 0x20 this way.
          if (code >= 0x80) Fail("only ASCII escapes are written");
          c = static_cast<char>(code);
        } else if (c == 'n') {
          c = '\n';
        } else if (c == 't') {
          c = '\t';
        } else if (c == 'r') {
          c = '\r';
        }
      }
      out += c;
    }
    if (pos_ >= text_.size()) Fail("cut string");
    ++pos_;
    return out;
  }
  // Also the last resort of ReadValue, so any unknown character ends up in the failure here. For
  // 1.5 it reads 1 and leaves the point, which the caller then refuses.
  std::int64_t ReadInteger() {
    const std::size_t begin = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    if (pos_ == begin) Fail("unexpected character");
    return std::stoll(std::string(text_.substr(begin, pos_ - begin)));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

// There is no conversion between types: the number 1 gives false here, and true gives 0 from
// AsInt.
bool TJsonValue::AsBool() const {
  const bool* b = std::get_if<bool>(&value_);
  return b != nullptr && *b;
}

std::int64_t TJsonValue::AsInt() const {
  const std::int64_t* i = std::get_if<std::int64_t>(&value_);
  return i != nullptr ? *i : 0;
}

const std::string& TJsonValue::AsString() const {
  // Static, so that the returned reference stays valid when the value holds no string.
  static const std::string kEmpty;
  const std::string* s = std::get_if<std::string>(&value_);
  return s != nullptr ? *s : kEmpty;
}

const TJsonValue::TArray& TJsonValue::AsArray() const {
  static const TArray kEmpty;
  const auto* a = std::get_if<std::shared_ptr<TArray>>(&value_);
  return a != nullptr ? **a : kEmpty;
}

const TJsonValue::TObject& TJsonValue::AsObject() const {
  static const TObject kEmpty;
  const auto* o = std::get_if<std::shared_ptr<TObject>>(&value_);
  return o != nullptr ? **o : kEmpty;
}

// A missing key, or a value that is no object, gives a null value, so lookups can be chained:
// v["a"]["b"] is null when "a" is missing.
const TJsonValue& TJsonValue::operator[](const std::string& key) const {
  static const TJsonValue kNull;
  const TObject& object = AsObject();
  const auto it = object.find(key);
  return it != object.end() ? it->second : kNull;
}

std::string TJsonValue::Write(int indent) const {
  std::string out;
  WriteTo(out, indent, 0);
  if (indent > 0) out += '\n';
  return out;
}

// The depth is that of the value itself; its items stand one level deeper. With an indent of 2,
// {"a":[1]} puts "a" after two blanks, 1 after four and the closing bracket after two.
void TJsonValue::WriteTo(std::string& out, int indent, int depth) const {
  const auto newline = [&](int d) {
    if (indent <= 0) return;
    out += '\n';
    out.append(static_cast<std::size_t>(indent * d), ' ');
  };
  if (const bool* b = std::get_if<bool>(&value_)) {
    out += *b ? "true" : "false";
  } else if (const std::int64_t* i = std::get_if<std::int64_t>(&value_)) {
    out += std::to_string(*i);
  } else if (const std::string* s = std::get_if<std::string>(&value_)) {
    WriteString(out, *s);
  } else if (const auto* a = std::get_if<std::shared_ptr<TArray>>(&value_)) {
    out += '[';
    bool first = true;
    for (const TJsonValue& item : **a) {
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      item.WriteTo(out, indent, depth + 1);
    }
    // Empty containers stay on one line, as [] or {}.
    if (!(*a)->empty()) newline(depth);
    out += ']';
  } else if (const auto* o = std::get_if<std::shared_ptr<TObject>>(&value_)) {
    out += '{';
    bool first = true;
    // The map yields its keys in sorted order, so equal trees give equal text whatever order they
    // were filled in.
    for (const auto& [key, item] : **o) {
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      WriteString(out, key);
      out += indent > 0 ? ": " : ":";
      item.WriteTo(out, indent, depth + 1);
    }
    if (!(*o)->empty()) newline(depth);
    out += '}';
  } else {
    out += "null";
  }
}

TJsonValue ParseJson(std::string_view text) { return TJsonReader(text).ReadDocument(); }
