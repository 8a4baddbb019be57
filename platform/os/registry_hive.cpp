/*
 * Turns the text of a registry hive into a tree of key nodes and writes such a tree back as text.
 * Parsing goes line by line: a bracketed path picks the current key, and value lines after it are
 * decoded and stored there, while lines that do not decode are skipped without an error. Writing
 * walks the tree recursively and gives each value the most readable form that still restores its
 * bytes. Reading and writing mirror each other, so a change to one form needs the matching change
 * on the other side.
 */
#include "platform/os/registry_hive.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/base/text.h"
#include "platform/base/utf.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty text is valid and gives an empty string, which differs from nullopt; an odd digit count or
// a non-digit fails the whole text. "0aF0" gives the two bytes 10 and 240.
std::optional<std::string> ParseHexBytes(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::string HexBytes(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// Escapes line breaks so that a value stays on one line of the file, which the parser splits at
// line ends before it looks at quotes. Bytes from 0x80 up pass through unchanged, keeping UTF-8
// text readable.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      char buffer[5];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", u);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Reads a quoted text at the start of `text`; `rest` gets what follows the closing quote.
std::optional<std::string> Unquote(std::string_view text, std::string_view& rest) {
  if (text.empty() || text.front() != '"') return std::nullopt;
  std::string out;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      rest = text.substr(i + 1);
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        // Both digits must lie inside the text; i then moves onto the second one, so the loop goes
        // on after it.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

// The text of a REG_SZ value whose bytes are exactly what RegStringBytes makes of it.
std::optional<std::string> CanonicalText(std::string_view data) {
  if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  std::u16string units;
  for (size_t i = 0; i + 1 < data.size(); i += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(data[i]) | (static_cast<unsigned char>(data[i + 1]) << 8));
  if (units.back() != 0) return std::nullopt;
  units.pop_back();
  const std::string text = Utf16ToUtf8(units);
  // Converting back catches data that the way through UTF-8 would change; FormatValue then writes
  // the raw bytes as hex(1) or hex(2) instead.
  if (RegStringBytes(text) != data) return std::nullopt;
  return text;
}

// Splits a line into name, type and data, and answers nullopt for a malformed one so that the
// caller skips it. "Count"=dword:2a gives the name Count, the type REG_DWORD and the bytes 2a 00
// 00 00.
std::optional<TRegValueData> ParseValue(std::string_view line) {
  TRegValueData value;
  std::string_view rest;
  if (line.starts_with("@=")) {
    rest = line.substr(2);
  } else {
    const std::optional<std::string> name = Unquote(line, rest);
    if (!name || !rest.starts_with("=") || name->size() > kMaxRegValueNameLength) return std::nullopt;
    value.name = *name;
    rest.remove_prefix(1);
  }
  // The first colon ends the type, so colons inside the quoted data do not matter.
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string type = AsciiLower(rest.substr(0, colon));
  const std::string_view data = rest.substr(colon + 1);
  if (type == "sz" || type == "expand_sz") {
    std::string_view after;
    const std::optional<std::string> text = Unquote(data, after);
    if (!text || !Trim(after).empty()) return std::nullopt;
    value.type = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
    value.data = RegStringBytes(*text);
  } else if (type == "dword") {
    // Eight digits fill 32 bits exactly, so this limit keeps the multiplication below from
    // overflowing.
    if (data.empty() || data.size() > 8) return std::nullopt;
    std::uint32_t number = 0;
    for (const char c : data) {
      const int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      number = number * 16 + static_cast<std::uint32_t>(digit);
    }
    value.type = REG_DWORD;
    // Least significant byte first, whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i) value.data += static_cast<char>((number >> (8 * i)) & 0xFF);
  } else if (type == "binary" || (type.starts_with("hex(") && type.ends_with(")"))) {
    if (type == "binary") {
      value.type = REG_BINARY;
    } else {
      // Drops "hex(" and ")", five characters in all, so "hex(7)" leaves "7". An N that is empty
      // or not a number becomes -1 and is refused below.
      const std::int64_t number = StrToInt64Def(std::string_view(type).substr(4, type.size() - 5), -1);
      if (number < 0 || number > 0xFFFFFFFF) return std::nullopt;
      value.type = static_cast<std::uint32_t>(number);
    }
    const std::optional<std::string> bytes = ParseHexBytes(data);
    if (!bytes) return std::nullopt;
    value.data = *bytes;
  } else {
    return std::nullopt;
  }
  if (value.data.size() > kMaxRegValueBytes) return std::nullopt;
  return value;
}

// Picks the form by whether it can restore the data: text only when CanonicalText accepts it,
// dword only at four bytes. A REG_DWORD holding just the bytes 01 02 is written as hex(4):0102, so
// type and bytes survive.
std::string FormatValue(const TRegValueData& value) {
  std::string line = value.name.empty() ? std::string("@") : Quote(value.name);
  line += "=";
  const std::optional<std::string> text =
      (value.type == REG_SZ || value.type == REG_EXPAND_SZ) ? CanonicalText(value.data) : std::nullopt;
  if (text) {
    line += (value.type == REG_SZ ? "sz:" : "expand_sz:") + Quote(*text);
  } else if (value.type == REG_DWORD && value.data.size() == 4) {
    std::uint32_t number = 0;
    for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<unsigned char>(value.data[static_cast<size_t>(i)]);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "dword:%08x", number);
    line += buffer;
  } else if (value.type == REG_BINARY) {
    line += "binary:" + HexBytes(value.data);
  } else {
    line += "hex(" + std::to_string(value.type) + "):" + HexBytes(value.data);
  }
  return line;
}

// The key at a "[...]" path, made with its parents; nullptr for a path that breaks the limits.
TRegKeyNode* KeyAtPath(TRegKeyNode& root, std::string_view path) {
  TRegKeyNode* key = &root;
  if (path.empty()) return key;
  const std::vector<std::string> parts = SplitString(path, "\\");
  if (parts.size() > kMaxRegKeyDepth) return nullptr;
  for (const std::string& part : parts) {
    if (part.empty() || part.size() > kMaxRegKeyNameLength) return nullptr;
    key = &key->FindOrAddKey(part);
  }
  return key;
}

void SerializeKey(const TRegKeyNode& key, const std::string& path, std::string& out) {
  // A key's parents exist with it, so only keys with values and leaf keys need a header.
  if (!key.values.empty() || (!path.empty() && key.keys.empty())) {
    // A root with values of its own gets "[]", which KeyAtPath maps back to the root.
    out += "[" + path + "]\n";
    for (const TRegValueData& value : key.values) out += FormatValue(value) + "\n";
    out += "\n";
  }
  // Sorts pointers, so the tree stays untouched and no subtree is copied; the order of keys in the
  // text then does not depend on the order in which they were added.
  std::vector<const TRegKeyNode*> sorted;
  for (const TRegKeyNode& sub : key.keys) sorted.push_back(&sub);
  std::sort(sorted.begin(), sorted.end(),
            [](const TRegKeyNode* a, const TRegKeyNode* b) { return AsciiLower(a->name) < AsciiLower(b->name); });
  for (const TRegKeyNode* sub : sorted) SerializeKey(*sub, path.empty() ? sub->name : path + "\\" + sub->name, out);
}

}  // namespace

TRegKeyNode* TRegKeyNode::FindKey(std::string_view key_name) {
  for (TRegKeyNode& key : keys)
    if (SameText(key.name, key_name)) return &key;
  return nullptr;
}

const TRegKeyNode* TRegKeyNode::FindKey(std::string_view key_name) const {
  return const_cast<TRegKeyNode*>(this)->FindKey(key_name);
}

// The reference stays good only until another key is added to the same node, since the vector may
// then move its elements.
TRegKeyNode& TRegKeyNode::FindOrAddKey(std::string_view key_name) {
  if (TRegKeyNode* key = FindKey(key_name)) return *key;
  keys.push_back({std::string(key_name), {}, {}});
  return keys.back();
}

TRegValueData* TRegKeyNode::FindValue(std::string_view value_name) {
  for (TRegValueData& value : values)
    if (SameText(value.name, value_name)) return &value;
  return nullptr;
}

const TRegValueData* TRegKeyNode::FindValue(std::string_view value_name) const {
  return const_cast<TRegKeyNode*>(this)->FindValue(value_name);
}

// The empty text gives two zero bytes; "A" gives 41 00 00 00.
std::string RegStringBytes(std::string_view text) { return Utf8ToUtf16LeBytes(text) + std::string(2, '\0'); }

TRegKeyNode ParseRegistryHive(std::string_view text) {
  TRegKeyNode root;
  TRegKeyNode* current = nullptr;
  for (const std::string& raw : SplitString(text, "\n")) {
    const std::string line = Trim(raw);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      // Adding keys may move nodes and leave the old pointer dangling, so current is replaced at
      // once here. A path that breaks the limits makes it null, and value lines are skipped until
      // the next good header.
      current = KeyAtPath(root, std::string_view(line).substr(1, line.size() - 2));
      continue;
    }
    if (!current) continue;
    std::optional<TRegValueData> value = ParseValue(line);
    if (!value) continue;
    // A repeated name, in whatever case, overwrites type, data and spelling but keeps its first
    // place, so the last line wins.
    if (TRegValueData* existing = current->FindValue(value->name)) {
      *existing = std::move(*value);
    } else {
      current->values.push_back(std::move(*value));
    }
  }
  return root;
}

std::string SerializeRegistryHive(const TRegKeyNode& root) {
  std::string out = "; Tovalin registry hive. One key per [path], its values below it.\n\n";
  SerializeKey(root, "", out);
  return out;
}
