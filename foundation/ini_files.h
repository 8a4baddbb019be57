#pragma once
// The program's ini-file classes.
//
// TCustomIniFile: the common interface; integers are decimal text ("0x" or "$" for hexadecimal
// on reading), Booleans 1 and 0, date-time values the fixed text "mm/dd/yyyy hh:mm:ss:zzz"
// (month first, a colon before the milliseconds) whatever the system's locale.
// TMemIniFile: every section and line in memory (parse rules: platform/os/ini_sections.h).
// TIniFile: reads and writes the file at once, one value per call (platform/os/profile.h).
// TSafeIniFile: an in-memory ini file that loads any encoding and saves as UTF-16LE with a
// byte-order mark, and that never harms the file it came from (see below).
#include <string>
#include <vector>

#include "platform/base/datetime.h"
#include "platform/base/errors.h"
#include "platform/os/ini_sections.h"

// A write to an ini file failed.
class EIniFileException : public Exception {
 public:
  using Exception::Exception;
};

class TCustomIniFile {
 public:
  explicit TCustomIniFile(std::string file_name) : file_name_(std::move(file_name)) {}
  virtual ~TCustomIniFile() = default;
  TCustomIniFile(const TCustomIniFile&) = delete;
  TCustomIniFile& operator=(const TCustomIniFile&) = delete;

  const std::string& FileName() const { return file_name_; }

  virtual std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) = 0;
  virtual void WriteString(const std::string& section, const std::string& key, const std::string& value) = 0;
  virtual void ReadSection(const std::string& section, std::vector<std::string>& keys) = 0;
  virtual void ReadSections(std::vector<std::string>& sections) = 0;
  // The section's "key=value" lines; the list is cleared first.
  virtual void ReadSectionValues(const std::string& section, std::vector<std::string>& lines) = 0;
  virtual void EraseSection(const std::string& section) = 0;
  virtual void DeleteKey(const std::string& section, const std::string& key) = 0;
  virtual void UpdateFile() = 0;

  int ReadInteger(const std::string& section, const std::string& key, int fallback);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  bool ReadBool(const std::string& section, const std::string& key, bool fallback);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  // An empty or unreadable text gives the fallback.
  virtual TDateTime ReadDateTime(const std::string& section, const std::string& key, TDateTime fallback);
  virtual void WriteDateTime(const std::string& section, const std::string& key, TDateTime value);
  bool SectionExists(const std::string& section);
  bool ValueExists(const std::string& section, const std::string& key);

 protected:
  std::string file_name_;
};

// The fixed date-time text of ini files, and its reading: "m/d/yyyy", optionally followed by
// "h:n[:s[:zzz]]" (a "." before the milliseconds is taken as well). nullopt for anything else.
std::string FormatIniDateTime(TDateTime value);
std::optional<TDateTime> ParseIniDateTime(const std::string& text);

class TMemIniFile : public TCustomIniFile {
 public:
  TMemIniFile() : TCustomIniFile({}) {}

  std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) override;
  void WriteString(const std::string& section, const std::string& key, const std::string& value) override;
  void ReadSection(const std::string& section, std::vector<std::string>& keys) override;
  void ReadSections(std::vector<std::string>& sections) override;
  void ReadSectionValues(const std::string& section, std::vector<std::string>& lines) override;
  void EraseSection(const std::string& section) override;
  void DeleteKey(const std::string& section, const std::string& key) override;
  void UpdateFile() override {}

  void Clear();
  // Replaces the content with these lines, parsed.
  void SetStrings(const std::vector<std::string>& lines);
  std::vector<std::string> GetStrings() const { return sections_.ToLines(); }
  // True once the content changed since it was last loaded or saved.
  bool Modified() const { return modified_; }

 protected:
  TIniSections sections_;
  bool modified_ = false;
};

class TIniFile : public TCustomIniFile {
 public:
  // Prepares the path: creates the file's folder, gives a name without folder a "./" in front
  // (so it is relative to the current folder) and makes a read-only file writable for its owner.
  explicit TIniFile(const std::string& file_name);

  // The whole value, read at once; the default when the file, section or key is missing.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) override;
  // Raise EIniFileException when the file cannot be written.
  void WriteString(const std::string& section, const std::string& key, const std::string& value) override;
  void ReadSection(const std::string& section, std::vector<std::string>& keys) override;
  void ReadSections(std::vector<std::string>& sections) override;
  void ReadSectionValues(const std::string& section, std::vector<std::string>& lines) override;
  void EraseSection(const std::string& section) override;
  void DeleteKey(const std::string& section, const std::string& key) override;
  // Prepares the path again; every write is already in the file.
  void UpdateFile() override;
};

// An ini file in memory that never harms its file: it is saved (on UpdateFile and when the
// object goes) only when its content changed, and never over a file that is there but could
// not be read, so a failed load cannot empty it. Errors while loading or saving are swallowed
// (and logged).
class TSafeIniFile : public TMemIniFile {
 public:
  // Without a file name: nothing is ever saved by itself.
  TSafeIniFile() = default;
  // Remembers the name and loads the file.
  explicit TSafeIniFile(const std::string& file_name);
  ~TSafeIniFile() override;

  // Replaces the whole content with the file (byte-order mark decides the encoding); nothing
  // happens when the file does not exist or cannot be read. False when it was there but could
  // not be read.
  bool LoadFromFile(const std::string& file_name);
  // Writes all sections as UTF-16LE with a byte-order mark (through a temporary file and a
  // rename). Refused for a file that was there but could not be loaded. False on failure.
  bool SaveToFile(const std::string& file_name);
  // SaveToFile with the remembered name, when there is one and the content changed.
  void UpdateFile() override;

 private:
  std::string failed_file_;  // the last file that was there but could not be loaded
};
