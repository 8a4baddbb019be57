#pragma once
// The sections and lines of an ini file held in memory, as the class library's in-memory ini
// files keep them.
//
// Parsing (LoadFromLines): every line is trimmed; empty lines and lines beginning with ";" are
// skipped; "[name]" starts a section (the name trimmed; a second section of the same name is
// kept, and look-ups find the first); lines before the first section are skipped; a line with
// "=" is stored as the trimmed text before the first "=", "=", and the trimmed text after it; a
// line without "=" is stored as it is (it has no key).
//
// Section names and keys are compared without regard to ASCII case, through hash indexes, so
// look-ups stay quick in large language files.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TIniSections {
 public:
  void Clear();
  void LoadFromLines(const std::vector<std::string>& lines);
  // "[name]", the section's lines, and an empty line after each section.
  std::vector<std::string> ToLines() const;

  bool SectionExists(std::string_view section) const;
  // The text after the key's "=" in the first line with that key of the first section of
  // that name; nullopt when either is missing.
  std::optional<std::string> Read(std::string_view section, std::string_view key) const;
  // Adds the section when missing; replaces the key's line or appends one. Line breaks in the
  // key or value become blanks, so a saved file keeps its structure. True when anything changed.
  bool Write(std::string_view section, std::string_view key, std::string_view value);
  bool EraseSection(std::string_view section);  // every section of that name; true when any was there
  bool DeleteKey(std::string_view section, std::string_view key);  // true when it was there

  std::vector<std::string> SectionNames() const;                     // in file order
  std::vector<std::string> KeyNames(std::string_view section) const;  // lines that have a key
  std::vector<std::string> SectionLines(std::string_view section) const;  // raw "key=value" lines

 private:
  struct Section {
    std::string name;
    std::vector<std::string> lines;
    std::unordered_map<std::string, size_t> keys;  // lower-case key -> first line with it
    void Reindex();
    void AddLine(std::string line);
  };

  const Section* Find(std::string_view section) const;
  Section& FindOrAdd(std::string_view section);
  void ReindexSections();

  std::vector<Section> sections_;
  std::unordered_map<std::string, size_t> index_;  // lower-case name -> first section with it
};

// The key of an ini line: the text before its first "=", or nullopt for a line without one.
std::optional<std::string_view> IniLineKey(std::string_view line);
