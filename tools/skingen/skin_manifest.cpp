/*
 * Turns manifest text into a TSkinManifest line by line, and answers lookups of colours, fonts,
 * pictures and file names. The parser cuts off a comment, splits the rest into words, and lets the
 * first word choose between a colour, a font and a picture. The small helpers report bad input by
 * their return value, and the parser or ParsePictureKeys turns that into an error carrying the
 * line number. Pictures keep the order of the text, and an "as" line can only copy one already
 * stored. The first error ends the whole parse, so no partial manifest is returned.
 */
#include "tools/skingen/skin_manifest.h"

#include <charconv>
#include <set>
#include <sstream>

#include "platform/base/files.h"

namespace {

// Being noreturn, it lets callers dereference an optional or pointer straight after the check that
// calls it.
[[noreturn]] void Fail(int line, const std::string& what) {
  throw ESkinManifestError("skin manifest line " + std::to_string(line) + ": " + what);
}

// Any run of whitespace separates words, so a carriage return left at a line's end vanishes here
// and no value can hold a blank.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// Empty items are kept: "a,,b" gives three and an empty text gives one. That is how "states="
// reaches the name check and is refused there.
std::vector<std::string> SplitList(const std::string& text, char separator = ',') {
  std::vector<std::string> items;
  std::string item;
  for (char c : text) {
    if (c == separator) {
      items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  items.push_back(item);
  return items;
}

// The whole text must be a number that fits an int; empty text, trailing characters and overflow
// give nullopt. A minus sign is accepted, so callers check the range themselves.
std::optional<int> ToInt(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// "WxH" with both sides from 1 to 4096.
bool ParseSize(const std::string& text, int& w, int& h) {
  // Splits at the first "x", so "12x34x5" fails because "34x5" isn't a whole number. The outputs
  // are written only once both sides have passed.
  const auto x = text.find('x');
  if (x == std::string::npos) return false;
  const auto a = ToInt(text.substr(0, x));
  const auto b = ToInt(text.substr(x + 1));
  if (!a || !b || *a < 1 || *b < 1 || *a > 4096 || *b > 4096) return false;
  w = *a;
  h = *b;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Names are paths of plain words: letters, digits, "_", "-", "/" between parts; no "." (it
// separates the states in file names) and nothing that leaves the skin folder.
bool ValidName(const std::string& name, bool allow_slash) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-';
    if (word) continue;
    // The look back at i - 1 stays in range because a leading "/" was refused above. It also
    // rejects empty path parts such as "a//b".
    if (c == '/' && allow_slash && name[i - 1] != '/') continue;
    if (c == '.' && allow_slash) continue;  // component.property
    return false;
  }
  return name.find("..") == std::string::npos;
}

// Reads the words from `first` on as key=value pairs. Only the first "=" splits, so a value may
// contain more of them, and a key given again replaces its earlier value.
void ParsePictureKeys(TSkinPicture& picture, const std::vector<std::string>& words, std::size_t first, int line) {
  for (std::size_t i = first; i < words.size(); ++i) {
    const auto eq = words[i].find('=');
    if (eq == std::string::npos || eq == 0) Fail(line, "expected key=value, found \"" + words[i] + "\"");
    const std::string key = words[i].substr(0, eq);
    const std::string value = words[i].substr(eq + 1);
    if (key == "states" || key == "strip") {
      std::vector<std::string> names = SplitList(value);
      std::set<std::string> seen;
      for (const std::string& n : names) {
        if (!ValidName(n, false)) Fail(line, "bad state name \"" + n + "\"");
        if (!seen.insert(n).second) Fail(line, "state \"" + n + "\" named twice");
      }
      (key == "states" ? picture.states : picture.frames) = names;
    } else if (key == "margins") {
      const std::vector<std::string> parts = SplitList(value);
      if (parts.size() != 4) Fail(line, "margins need four numbers");
      int m[4];
      for (int k = 0; k < 4; ++k) {
        const auto v = ToInt(parts[static_cast<std::size_t>(k)]);
        if (!v || *v < 0) Fail(line, "bad margin \"" + parts[static_cast<std::size_t>(k)] + "\"");
        m[k] = *v;
      }
      picture.margins = TSkinMargins{m[0], m[1], m[2], m[3]};
    } else if (key == "use") {
      if (!ParseSize(value, picture.use_width, picture.use_height)) Fail(line, "bad size \"" + value + "\"");
    } else {
      picture.params[key] = value;
    }
  }
  // Checked after the loop so that the order of the two keys on the line doesn't matter.
  if (!picture.states.empty() && !picture.frames.empty()) Fail(line, "a picture has states or a strip, not both");
}

}  // namespace

std::string TSkinPicture::Param(const std::string& key, const std::string& fallback) const {
  const auto it = params.find(key);
  return it == params.end() ? fallback : it->second;
}

std::string TSkinPicture::FileName(const std::string& state, int scale) const {
  std::string file = name;
  if (!state.empty()) file += "." + state;
  if (scale == 2) file += "@2x";
  return file + ".png";
}

TSkinColour TSkinManifest::Colour(const std::string& name) const {
  const auto it = colours.find(name);
  if (it == colours.end()) throw ESkinManifestError("skin manifest: no colour \"" + name + "\"");
  return it->second;
}

const TSkinFont& TSkinManifest::Font(const std::string& name) const {
  const auto it = fonts.find(name);
  if (it == fonts.end()) throw ESkinManifestError("skin manifest: no font \"" + name + "\"");
  return it->second;
}

// The pointer leads into the `pictures` vector, so adding a picture may invalidate it. Null means
// no such name.
const TSkinPicture* TSkinManifest::Find(const std::string& name) const {
  for (const TSkinPicture& p : pictures) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

std::optional<TSkinColour> ParseSkinColour(const std::string& text) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
  std::uint8_t bytes[4] = {0, 0, 0, 255};
  // The accepted lengths leave 6 or 8 digits after "#", so the pairs always come out even and i +
  // 1 stays inside the text. "#FF800040" gives 255, 128, 0, 64; with six digits alpha keeps its
  // 255.
  for (std::size_t i = 1, k = 0; i < text.size(); i += 2, ++k) {
    const int hi = HexDigit(text[i]);
    const int lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[k] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return TSkinColour{bytes[0], bytes[1], bytes[2], bytes[3]};
}

TSkinManifest ParseSkinManifest(const std::string& text) {
  TSkinManifest manifest;
  // File names taken so far, across all pictures.
  std::set<std::string> files;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    // A comment starts with "#" at the start of a line, or with "# " anywhere (colour values
    // are "#" followed by digits).
    std::string content = raw;
    // The cut falls at the first "#" that counts as a comment. In "colour edge #102030 # note" the
    // first "#" is followed by a digit and stays, the second ends the content. A "#" as the very
    // last character is cut too.
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '#') continue;
      const bool first = raw.find_first_not_of(" \t") == i;
      if (first || i + 1 == raw.size() || raw[i + 1] == ' ' || raw[i + 1] == '\t') {
        content = raw.substr(0, i);
        break;
      }
    }
    const std::vector<std::string> words = Words(content);
    if (words.empty()) continue;

    // The two keywords can't hide a picture, since a picture name must contain a "/".
    if (words[0] == "colour") {
      if (words.size() != 3) Fail(line, "colour <name> #RRGGBB[AA]");
      const auto colour = ParseSkinColour(words[2]);
      if (!colour) Fail(line, "bad colour \"" + words[2] + "\"");
      if (!ValidName(words[1], false)) Fail(line, "bad colour name");
      if (!manifest.colours.emplace(words[1], *colour).second) Fail(line, "colour \"" + words[1] + "\" named twice");
      continue;
    }
    if (words[0] == "font") {
      // font <name> <family words> <regular|bold> <px>
      if (words.size() < 5) Fail(line, "font <name> <family> <regular|bold> <px>");
      TSkinFont font;
      const std::string& weight = words[words.size() - 2];
      if (weight != "regular" && weight != "bold") Fail(line, "font weight is regular or bold");
      font.bold = weight == "bold";
      const auto px = ToInt(words.back());
      if (!px || *px < 4 || *px > 200) Fail(line, "bad font size");
      font.px = *px;
      // The weight and size are read from the end, so whatever lies between the name and them is
      // the family. "font title Some Family bold 14" has six words; indexes 2 and 3 join with one
      // blank into "Some Family".
      for (std::size_t i = 2; i + 2 < words.size(); ++i) font.family += (font.family.empty() ? "" : " ") + words[i];
      if (!manifest.fonts.emplace(words[1], font).second) Fail(line, "font \"" + words[1] + "\" named twice");
      continue;
    }

    TSkinPicture picture;
    picture.line = line;
    picture.name = words[0];
    if (!ValidName(picture.name, true) || picture.name.find('/') == std::string::npos) {
      Fail(line, "a picture name is <folder>/<name>, found \"" + picture.name + "\"");
    }
    if (words.size() >= 2 && words[1] == "as") {
      if (words.size() != 3) Fail(line, "<picture> as <earlier picture>");
      const TSkinPicture* source = manifest.Find(words[2]);
      if (source == nullptr) Fail(line, "\"" + words[2] + "\" is not defined above");
      // The assignment below overwrites every field, so the new name is saved first and put back
      // after. The copy is also finished before push_back, which could move the picture `source`
      // points to.
      const std::string name = picture.name;
      picture = *source;
      picture.name = name;
      picture.line = line;
      // Records the name copied from; for a copy of a copy this is the nearer one, replacing the
      // inherited entry.
      picture.params["as"] = words[2];
    } else {
      if (words.size() < 3) Fail(line, "<picture> <W>x<H> <recipe> [key=value ...]");
      if (!ParseSize(words[1], picture.width, picture.height)) Fail(line, "bad size \"" + words[1] + "\"");
      picture.recipe = words[2];
      ParsePictureKeys(picture, words, 3, line);
    }
    // Compares the resulting files, not just the picture names, because a name may contain a dot:
    // picture "a/b.c" and state "c" of picture "a/b" would both be written to "a/b.c.png". A strip
    // has no states, so it claims one file.
    for (const std::string& state : picture.StateNames()) {
      if (!files.insert(picture.FileName(state)).second) Fail(line, "\"" + picture.FileName(state) + "\" named twice");
    }
    manifest.pictures.push_back(std::move(picture));
  }
  return manifest;
}

TSkinManifest LoadSkinManifest(const std::string& path) { return ParseSkinManifest(ReadFileToString(path)); }
