/*
 * Keeps ini text as sections of ready-made lines, with hash indexes that hold positions into those
 * vectors. Loading and writing go through AddLine, which keeps the key index in step with the
 * lines; look-ups go through Find and then the section's own keys. Both indexes are filled with
 * emplace, so the first of several equal names wins while the later ones stay in the lines and are
 * saved again. Erasing from a vector shifts the positions behind it, so every erase is followed by
 * a rebuild of the index concerned.
 */
#include "platform/os/ini_sections.h"

#include "platform/base/text.h"
#include "platform/base/utf.h"

namespace {

// Replaces each break character on its own, so "a\r\nb" becomes "a", two blanks and "b", and the
// length stays the same.
std::string Flatten(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

}  // namespace

std::optional<std::string_view> IniLineKey(std::string_view line) {
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return line.substr(0, eq);
}

void TIniSections::Section::AddLine(std::string line) {
  // The size before the push is the position the line is about to get, so the key must be entered
  // first. A repeated key leaves the earlier entry alone.
  if (const auto key = IniLineKey(line)) keys.emplace(AsciiLower(*key), lines.size());
  lines.push_back(std::move(line));
}

// Rebuilds the positions from the first line on, so after the first of two equal keys is deleted,
// the second one becomes the one that look-ups find.
void TIniSections::Section::Reindex() {
  keys.clear();
  for (size_t i = 0; i < lines.size(); ++i)
    if (const auto key = IniLineKey(lines[i])) keys.emplace(AsciiLower(*key), i);
}

void TIniSections::ReindexSections() {
  index_.clear();
  for (size_t i = 0; i < sections_.size(); ++i) index_.emplace(AsciiLower(sections_[i].name), i);
}

void TIniSections::Clear() {
  sections_.clear();
  index_.clear();
}

void TIniSections::LoadFromLines(const std::vector<std::string>& lines) {
  Clear();
  Section* current = nullptr;
  for (const std::string& raw : lines) {
    const std::string line = Trim(raw);
    if (line.empty() || line.front() == ';') continue;
    // The length test keeps a lone "[" out; "[]" passes and starts a section with an empty name.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      sections_.push_back({Trim(std::string_view(line).substr(1, line.size() - 2)), {}, {}});
      index_.emplace(AsciiLower(sections_.back().name), sections_.size() - 1);
      // The pointer goes into sections_, and a push_back may move its elements; it stays valid
      // because it is set again after each push.
      current = &sections_.back();
      continue;
    }
    if (!current) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      current->AddLine(line);
    } else {
      // Only the first "=" splits the line: "a = b = c" is stored as "a=b = c". Read and Write
      // rely on the value starting right behind that sign.
      current->AddLine(Trim(std::string_view(line).substr(0, eq)) + "=" + Trim(std::string_view(line).substr(eq + 1)));
    }
  }
}

std::vector<std::string> TIniSections::ToLines() const {
  std::vector<std::string> out;
  for (const Section& section : sections_) {
    out.push_back("[" + section.name + "]");
    out.insert(out.end(), section.lines.begin(), section.lines.end());
    out.emplace_back();
  }
  return out;
}

const TIniSections::Section* TIniSections::Find(std::string_view section) const {
  const auto it = index_.find(AsciiLower(section));
  return it == index_.end() ? nullptr : &sections_[it->second];
}

TIniSections::Section& TIniSections::FindOrAdd(std::string_view section) {
  // Find gives a const pointer, so its distance from the start of the vector is used to reach the
  // same section for writing.
  if (const Section* found = Find(section)) return sections_[static_cast<size_t>(found - sections_.data())];
  sections_.push_back({Flatten(section), {}, {}});
  index_.emplace(AsciiLower(sections_.back().name), sections_.size() - 1);
  // The reference holds only until sections_ grows or shrinks, so callers use it at once.
  return sections_.back();
}

bool TIniSections::SectionExists(std::string_view section) const { return Find(section) != nullptr; }

std::optional<std::string> TIniSections::Read(std::string_view section, std::string_view key) const {
  const Section* found = Find(section);
  if (!found) return std::nullopt;
  const auto it = found->keys.find(AsciiLower(key));
  if (it == found->keys.end()) return std::nullopt;
  const std::string& line = found->lines[it->second];
  // Only lines with "=" get into keys, so the sign is found here; a line "a=" gives an empty
  // value, not nullopt.
  return line.substr(line.find('=') + 1);
}

bool TIniSections::Write(std::string_view section, std::string_view key, std::string_view value) {
  const std::string flat_key = Flatten(key);
  const std::string line = flat_key + "=" + Flatten(value);
  Section& target = FindOrAdd(section);
  const auto it = target.keys.find(AsciiLower(flat_key));
  if (it == target.keys.end()) {
    target.AddLine(line);
    return true;
  }
  std::string& existing = target.lines[it->second];
  // Compares with the flattened value, the form in which it would be stored, so writing the same
  // text twice reports no change the second time.
  if (std::string_view(existing).substr(existing.find('=') + 1) == Flatten(value)) return false;
  existing = line;
  return true;
}

bool TIniSections::EraseSection(std::string_view section) {
  const std::string lower = AsciiLower(section);
  const size_t before = sections_.size();
  // Goes through all sections instead of the index, which knows only the first of each name.
  std::erase_if(sections_, [&](const Section& s) { return AsciiLower(s.name) == lower; });
  if (sections_.size() == before) return false;
  ReindexSections();
  return true;
}

bool TIniSections::DeleteKey(std::string_view section, std::string_view key) {
  const Section* found = Find(section);
  if (!found) return false;
  Section& target = sections_[static_cast<size_t>(found - sections_.data())];
  const auto it = target.keys.find(AsciiLower(key));
  if (it == target.keys.end()) return false;
  target.lines.erase(target.lines.begin() + static_cast<std::ptrdiff_t>(it->second));
  // The lines behind the erased one have moved up by one, so their stored positions are out of
  // date.
  target.Reindex();
  return true;
}

std::vector<std::string> TIniSections::SectionNames() const {
  std::vector<std::string> names;
  for (const Section& section : sections_) names.push_back(section.name);
  return names;
}

std::vector<std::string> TIniSections::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  if (const Section* found = Find(section))
    for (const std::string& line : found->lines)
      if (const auto key = IniLineKey(line)) names.emplace_back(*key);
  return names;
}

std::vector<std::string> TIniSections::SectionLines(std::string_view section) const {
  const Section* found = Find(section);
  return found ? found->lines : std::vector<std::string>();
}
