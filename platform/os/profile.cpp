/*
 * Treats an ini file as a list of lines, so that whatever is not edited goes back as it stood.
 * Reads go through Load and look up lines in the parsed Document; writes hand a lambda to Edit,
 * which parses the bytes UpdateStoreFile gives it, runs the lambda and serializes the result. No
 * Document is kept between calls, so a read parses the file as it is at that moment. Line indexes
 * from FindSection and FindKey hold only until a line is inserted or erased.
 */
#include "platform/os/profile.h"

#include <functional>

#include "platform/base/text.h"
#include "platform/base/text_file.h"
#include "platform/base/utf.h"
#include "platform/os/store_file.h"

namespace {

// Only text is written back; name and value serve lookups and reads. A change to a line must
// therefore set them together, as Entry does.
struct Line {
  enum Kind { kOther, kSection, kEntry } kind = kOther;
  std::string text;  // the line as it stands in the file
  std::string name;  // section name or key, trimmed
  std::string value; // entry value, trimmed, quotes kept
};

struct Document {
  std::vector<Line> lines;
  TTextEncoding encoding = TTextEncoding::kPlain;
  std::string line_break = "\n";

  // [begin, end) of the first section with that name, the header at begin; nullopt when none.
  std::optional<std::pair<size_t, size_t>> FindSection(std::string_view section) const {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind != Line::kSection || !SameText(lines[i].name, section)) continue;
      // The section runs to the next header or the end of the file: for the lines [A], x=1, [B]
      // the range of A is 0 to 2.
      size_t end = i + 1;
      while (end < lines.size() && lines[end].kind != Line::kSection) ++end;
      return std::make_pair(i, end);
    }
    return std::nullopt;
  }

  std::optional<size_t> FindKey(std::string_view section, std::string_view key) const {
    const auto range = FindSection(section);
    if (!range) return std::nullopt;
    for (size_t i = range->first + 1; i < range->second; ++i)
      if (lines[i].kind == Line::kEntry && SameText(lines[i].name, key)) return i;
    return std::nullopt;
  }

  std::string Serialize() const {
    std::string text;
    // The last line gets a break too, so a file that ended without one gains it when it is
    // rewritten.
    for (const Line& line : lines) text += line.text + line_break;
    return EncodeText(text, encoding);
  }
};

Line ParseLine(std::string text, bool in_section) {
  Line line;
  const std::string trimmed = Trim(text);
  line.text = std::move(text);
  if (!trimmed.empty() && trimmed.front() == '[') {
    line.kind = Line::kSection;
    // The last ] ends the name, so [a]b] is named a]b, and text after it stays only in the line.
    // Without a ] the npos is passed on as the length, and the rest of the line becomes the name.
    const size_t close = trimmed.rfind(']');
    line.name = Trim(std::string_view(trimmed).substr(1, close == std::string::npos ? close : close - 1));
  } else if (in_section && !trimmed.empty() && trimmed.front() != ';') {
    line.kind = Line::kEntry;
    // Only the first = splits: a=b=c has the key a and the value b=c. Without one, npos makes the
    // whole line the key.
    const size_t eq = trimmed.find('=');
    line.name = Trim(std::string_view(trimmed).substr(0, eq));
    if (eq != std::string::npos) line.value = Trim(std::string_view(trimmed).substr(eq + 1));
  }
  return line;
}

Document Parse(std::string_view bytes) {
  Document doc;
  const TDecodedText decoded = DecodeText(bytes);
  doc.encoding = decoded.encoding;
  const size_t brk = decoded.text.find_first_of("\r\n");
  // The first break decides for the whole document, so a rewrite turns mixed breaks into this one
  // kind.
  if (brk != std::string::npos && decoded.text.compare(brk, 2, "\r\n") == 0) doc.line_break = "\r\n";
  bool in_section = false;
  for (std::string& text : SplitTextLines(decoded.text)) {
    doc.lines.push_back(ParseLine(std::move(text), in_section));
    in_section = in_section || doc.lines.back().kind == Line::kSection;
  }
  return doc;
}

std::optional<Document> Load(const std::string& file) {
  std::string bytes;
  if (ReadFileBounded(file, kMaxSettingsFileBytes, bytes) != TFileReadResult::kOk) return std::nullopt;
  return Parse(bytes);
}

std::string StripQuotes(const std::string& value) {
  // The size test keeps a lone quote character from counting as both ends of a pair. Only one pair
  // is taken off, and a pair with nothing in it gives an empty value.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Each CR or LF becomes one blank, so a CRLF leaves two.
std::string Flatten(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// Runs an edit on the current document; the edit answers whether it changed anything.
bool Edit(const std::string& file, const std::function<bool(Document&)>& edit) {
  const TStoreUpdate result = UpdateStoreFile(file, [&](const std::optional<std::string>& bytes) -> std::optional<std::string> {
    // Without bytes the edit starts on an empty Document, whose plain encoding and "\n" breaks
    // then apply to the new file.
    Document doc = bytes ? Parse(*bytes) : Document();
    if (!edit(doc)) return std::nullopt;
    return doc.Serialize();
  });
  // An edit that changed nothing is a success too: deleting a key that is not there returns true.
  return result == TStoreUpdate::kWritten || result == TStoreUpdate::kUnchanged;
}

// The text keeps the value's outer blanks, while name and value are trimmed as ParseLine would
// have them after a reload.
Line Entry(std::string key, std::string value) {
  Line line;
  line.kind = Line::kEntry;
  line.text = key + "=" + value;
  line.name = Trim(key);
  line.value = Trim(value);
  return line;
}

}  // namespace

std::optional<std::string> ProfileReadString(const std::string& file, std::string_view section, std::string_view key) {
  const std::optional<Document> doc = Load(file);
  if (!doc) return std::nullopt;
  const std::optional<size_t> index = doc->FindKey(section, key);
  if (!index) return std::nullopt;
  return StripQuotes(doc->lines[*index].value);
}

std::vector<std::string> ProfileReadSectionNames(const std::string& file) {
  std::vector<std::string> names;
  if (const std::optional<Document> doc = Load(file))
    for (const Line& line : doc->lines)
      if (line.kind == Line::kSection) names.push_back(line.name);
  return names;
}

std::vector<std::string> ProfileReadKeyNames(const std::string& file, std::string_view section) {
  std::vector<std::string> names;
  const std::optional<Document> doc = Load(file);
  if (!doc) return names;
  if (const auto range = doc->FindSection(section))
    for (size_t i = range->first + 1; i < range->second; ++i)
      if (doc->lines[i].kind == Line::kEntry) names.push_back(doc->lines[i].name);
  return names;
}

bool ProfileWriteString(const std::string& file, std::string_view section, std::string_view key,
                        std::string_view value) {
  // Names in a parsed Document are trimmed and hold no breaks, so the names to look up and to
  // write are brought to the same form first.
  const std::string flat_section = Trim(Flatten(section));
  const std::string flat_key = Trim(Flatten(key));
  const std::string flat_value = Flatten(value);
  return Edit(file, [&](Document& doc) {
    if (const std::optional<size_t> index = doc.FindKey(flat_section, flat_key)) {
      Line& line = doc.lines[*index];
      // The key keeps its spelling from the file, whatever case the caller used. The whole line is
      // compared, so writing 1 over "Key = 1" still rewrites it as "Key=1".
      const std::string text = line.name + "=" + flat_value;
      if (line.text == text) return false;
      line = Entry(line.name, flat_value);
      return true;
    }
    if (const auto range = doc.FindSection(flat_section)) {
      // For [A], x=1, a blank line, [B], the range ends at 3 and at steps back to 2, so the new
      // key lands before the blank line that separates the sections. The lower bound keeps it
      // behind the header.
      size_t at = range->second;  // after the section's last line that is not blank
      while (at > range->first + 1 && Trim(doc.lines[at - 1].text).empty()) --at;
      doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), Entry(flat_key, flat_value));
      return true;
    }
    // One blank line sets the new section off, unless the file is empty or ends with a blank line
    // already.
    if (!doc.lines.empty() && !Trim(doc.lines.back().text).empty()) doc.lines.push_back(Line{});
    Line header;
    header.kind = Line::kSection;
    header.text = "[" + flat_section + "]";
    header.name = flat_section;
    doc.lines.push_back(header);
    doc.lines.push_back(Entry(flat_key, flat_value));
    return true;
  });
}

bool ProfileDeleteKey(const std::string& file, std::string_view section, std::string_view key) {
  return Edit(file, [&](Document& doc) {
    const std::optional<size_t> index = doc.FindKey(section, key);
    if (!index) return false;
    doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*index));
    return true;
  });
}

bool ProfileEraseSection(const std::string& file, std::string_view section) {
  return Edit(file, [&](Document& doc) {
    bool changed = false;
    // The search starts afresh after each erase because the indexes have shifted. Each round
    // removes a header of that name, so the loop ends.
    while (const auto range = doc.FindSection(section)) {
      doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(range->first),
                      doc.lines.begin() + static_cast<std::ptrdiff_t>(range->second));
      changed = true;
    }
    return changed;
  });
}
