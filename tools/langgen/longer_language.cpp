/*
 * Makes a longer language file out of the English one by repeating letters inside its words.
 * LongerLanguageFile splits the file into lines, LongerLanguageLines picks out the text after each
 * key, LongerText finds the words in it and Lengthened stretches them. Nothing is kept between
 * calls, and the lines come out one for one in their old order.
 */
#include "tools/langgen/longer_language.h"

#include <cstddef>
#include <utility>

namespace {

// Only ASCII letters count, so the bytes of any other UTF-8 character end a word and are copied
// once; repeating one would break the character.
bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The word of `count` letters with letters repeated until it is `percent` per cent longer: the
// repeats spread evenly over the word.
std::string Lengthened(const std::string& word, int percent) {
  const std::size_t count = word.size();
  // Rounded up: 5 letters at 30 per cent gain 2, so Hello becomes HHelllo. An empty word gains
  // none and never reaches the division by count.
  const std::size_t extra = (count * static_cast<std::size_t>(percent) + 99) / 100;
  std::string out;
  std::size_t added = 0;
  for (std::size_t i = 0; i < count; ++i) {
    out += word[i];
    // The repeats due after the first i + 1 letters, spread over the word.
    const std::size_t due = (extra * (i + 1) + count - 1) / count;
    for (; added < due; ++added) out += word[i];
  }
  return out;
}

}  // namespace

std::string LongerText(const std::string& text, int percent) {
  std::string out;
  std::string word;
  bool in_tag = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_tag && Letter(c)) {
      word += c;
      continue;
    }
    out += Lengthened(word, percent);
    word.clear();
    out += c;
    if (c == '<') in_tag = true;
    if (c == '>') in_tag = false;
    // A format marker's letter ("%s", "%d") and an escape's ("\n") stay as they are.
    if ((c == '%' || c == '\\') && i + 1 < text.size() && Letter(text[i + 1])) out += text[++i];
  }
  // A word that ends the text has no character after it to flush it in the loop.
  out += Lengthened(word, percent);
  return out;
}

std::vector<std::string> LongerLanguageLines(const std::vector<std::string>& english, const std::string& display_name,
                                             int percent) {
  std::vector<std::string> out;
  out.reserve(english.size());
  for (const std::string& line : english) {
    const std::size_t equals = line.find('=');
    if (line.empty() || line[0] == ';' || line[0] == '[' || equals == std::string::npos) {
      out.push_back(line);
    } else if (line.compare(0, equals, "DisplayName") == 0) {
      out.push_back("DisplayName=" + display_name);
    } else {
      // The first equals sign ends the key, which stays unchanged; later ones belong to the text.
      out.push_back(line.substr(0, equals + 1) + LongerText(line.substr(equals + 1), percent));
    }
  }
  return out;
}

std::string LongerLanguageFile(const std::string& english_file, const std::string& display_name, int percent) {
  constexpr char kMark[] = "\xEF\xBB\xBF";
  std::size_t at = english_file.starts_with(kMark) ? 3 : 0;
  std::vector<std::string> lines;
  while (at < english_file.size()) {
    std::size_t end = english_file.find('\n', at);
    if (end == std::string::npos) end = english_file.size();
    std::string line = english_file.substr(at, end - at);
    // Dropped here because each line is written back with its own carriage return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  std::string out = kMark;
  for (const std::string& line : LongerLanguageLines(lines, display_name, percent)) out += line + "\r\n";
  return out;
}
