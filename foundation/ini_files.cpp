/*
 * Reads and writes ini settings through one interface whose typed reads and writes go through the
 * virtual ReadString and WriteString, so a storage class supplies only text. One storage keeps
 * parsed sections in memory and notes changes in modified_; another calls the profile functions
 * for each operation and throws when a write fails. The third builds on the memory one: it loads a
 * file whole and saves it on UpdateFile or destruction if modified_ is set. A failed load is
 * remembered in failed_file_, which blocks a later save to that name.
 */
#include "foundation/ini_files.h"

#include <sys/stat.h>

#include "foundation/log.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/text_file.h"
#include "platform/base/utf.h"
#include "platform/os/profile.h"

namespace {

// Makes the file's folder, puts "./" before a name without folder, and makes a read-only file
// writable for its owner. Returns the path to use.
std::string PrepareIniPath(const std::string& file_name) {
  // A bare "a.ini" becomes "./a.ini"; as the result then has a folder part, preparing it again
  // adds nothing.
  const std::string folder = ExtractFilePath(file_name);
  std::string path = file_name;
  if (folder.empty()) {
    path = "./" + file_name;
  } else if (folder != "/" && !DirectoryExists(folder)) {
    ForceDirectories(folder);
  }
  // Only the mode's low bits go to chmod, without the file type: 0444 becomes 0644, and the other
  // bits stay as they were.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
    chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
  return path;
}

// Reads "digits" at text[pos], at most `max` of them, advancing pos.
std::optional<int> Number(const std::string& text, size_t& pos, size_t max) {
  size_t start = pos;
  int value = 0;
  while (pos < text.size() && pos - start < max && text[pos] >= '0' && text[pos] <= '9') value = value * 10 + (text[pos++] - '0');
  if (pos == start) return std::nullopt;
  return value;
}

// Takes c only if it is next; on a mismatch pos stays put, so a caller can try another character.
bool Expect(const std::string& text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

// --- TCustomIniFile ---

int TCustomIniFile::ReadInteger(const std::string& section, const std::string& key, int fallback) {
  std::string text = Trim(ReadString(section, key, ""));
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text = text.substr(2);
    base = 16;
  } else if (text.size() > 1 && text[0] == '$') {
    text = text.substr(1);
    base = 16;
  }
  if (base == 10) return StrToIntDef(text, fallback);
  // Eight hex digits fill 32 bits, so value cannot wrap. "$1F" gives 1 * 16 + 15 = 31, and
  // "0xFFFFFFFF" becomes -1 in the cast.
  if (text.empty() || text.size() > 8) return fallback;
  std::uint32_t value = 0;
  for (const char c : text) {
    const int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (digit < 0) return fallback;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return static_cast<int>(value);
}

void TCustomIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

// The fallback travels as 1 or 0 through ReadInteger, so any non-zero number, also in hexadecimal,
// reads as true.
bool TCustomIniFile::ReadBool(const std::string& section, const std::string& key, bool fallback) {
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

TDateTime TCustomIniFile::ReadDateTime(const std::string& section, const std::string& key, TDateTime fallback) {
  const std::string text = ReadString(section, key, "");
  if (text.empty()) return fallback;
  return ParseIniDateTime(text).value_or(fallback);
}

void TCustomIniFile::WriteDateTime(const std::string& section, const std::string& key, TDateTime value) {
  WriteString(section, key, FormatIniDateTime(value));
}

bool TCustomIniFile::SectionExists(const std::string& section) {
  std::vector<std::string> keys;
  ReadSection(section, keys);
  return !keys.empty();
}

// Looks at names rather than the value, so a key with an empty value exists too; case is ignored.
bool TCustomIniFile::ValueExists(const std::string& section, const std::string& key) {
  std::vector<std::string> keys;
  ReadSection(section, keys);
  for (const std::string& name : keys)
    if (SameText(name, key)) return true;
  return false;
}

std::string FormatIniDateTime(TDateTime value) { return FormatDateTime("mm/dd/yyyy hh:mm:ss:zzz", value); }

// Walks the text once with pos, each successful Number or Expect moving it on. "3/5/2024
// 14:07:09:250" yields month 3, day 5, year 2024, then 14, 7, 9 and 250; a text that stops after
// the year means midnight of that day.
std::optional<TDateTime> ParseIniDateTime(const std::string& raw) {
  const std::string text = Trim(raw);
  size_t pos = 0;
  const auto month = Number(text, pos, 2);
  if (!month || !Expect(text, pos, '/')) return std::nullopt;
  const auto day = Number(text, pos, 2);
  if (!day || !Expect(text, pos, '/')) return std::nullopt;
  const auto year = Number(text, pos, 4);
  TDateTime date = 0;
  if (!year || !TryEncodeDate(*year, *month, *day, date)) return std::nullopt;
  if (pos == text.size()) return date;
  if (!Expect(text, pos, ' ')) return std::nullopt;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  const auto hour = Number(text, pos, 2);
  if (!hour || !Expect(text, pos, ':')) return std::nullopt;
  const auto minute = Number(text, pos, 2);
  if (!minute) return std::nullopt;
  int second = 0, msec = 0;
  if (Expect(text, pos, ':')) {
    const auto s = Number(text, pos, 2);
    if (!s) return std::nullopt;
    second = *s;
    // The digits count milliseconds and are no decimal fraction: ":5" is 5 ms.
    if (Expect(text, pos, ':') || Expect(text, pos, '.')) {
      const auto z = Number(text, pos, 3);
      if (!z) return std::nullopt;
      msec = *z;
    }
  }
  // Left-over text fails the whole parse. msec needs no check, as three digits cannot pass 999.
  if (pos != text.size() || *hour > 23 || *minute > 59 || second > 59) return std::nullopt;
  return date + EncodeTime(*hour, *minute, second, msec);
}

// --- TMemIniFile ---

std::string TMemIniFile::ReadString(const std::string& section, const std::string& key, const std::string& fallback) {
  return sections_.Read(section, key).value_or(fallback);
}

void TMemIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  if (sections_.Write(section, key, value)) modified_ = true;
}

void TMemIniFile::ReadSection(const std::string& section, std::vector<std::string>& keys) {
  keys = sections_.KeyNames(section);
}

void TMemIniFile::ReadSections(std::vector<std::string>& sections) { sections = sections_.SectionNames(); }

void TMemIniFile::ReadSectionValues(const std::string& section, std::vector<std::string>& lines) {
  lines = sections_.SectionLines(section);
}

void TMemIniFile::EraseSection(const std::string& section) {
  if (sections_.EraseSection(section)) modified_ = true;
}

void TMemIniFile::DeleteKey(const std::string& section, const std::string& key) {
  if (sections_.DeleteKey(section, key)) modified_ = true;
}

void TMemIniFile::Clear() {
  // Looked at before the clearing, since afterwards no section would be left to tell whether
  // anything changed.
  if (!sections_.SectionNames().empty()) modified_ = true;
  sections_.Clear();
}

void TMemIniFile::SetStrings(const std::vector<std::string>& lines) {
  sections_.LoadFromLines(lines);
  modified_ = true;
}

// --- TIniFile ---

TIniFile::TIniFile(const std::string& file_name) : TCustomIniFile(PrepareIniPath(file_name)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& fallback) {
  return ProfileReadString(file_name_, section, key).value_or(fallback);
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  if (!ProfileWriteString(file_name_, section, key, value)) throw EIniFileException("Unable to write to " + file_name_);
}

void TIniFile::ReadSection(const std::string& section, std::vector<std::string>& keys) {
  keys = ProfileReadKeyNames(file_name_, section);
}

void TIniFile::ReadSections(std::vector<std::string>& sections) { sections = ProfileReadSectionNames(file_name_); }

void TIniFile::ReadSectionValues(const std::string& section, std::vector<std::string>& lines) {
  lines.clear();
  // Each value is a separate read; a key gone since the names were listed gives "key=" with an
  // empty value.
  for (const std::string& key : ProfileReadKeyNames(file_name_, section))
    lines.push_back(key + "=" + ProfileReadString(file_name_, section, key).value_or(""));
}

void TIniFile::EraseSection(const std::string& section) {
  if (!ProfileEraseSection(file_name_, section)) throw EIniFileException("Unable to write to " + file_name_);
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  if (!ProfileDeleteKey(file_name_, section, key)) throw EIniFileException("Unable to write to " + file_name_);
}

void TIniFile::UpdateFile() { file_name_ = PrepareIniPath(file_name_); }

// --- TSafeIniFile ---

TSafeIniFile::TSafeIniFile(const std::string& file_name) {
  // The name must be set before loading: LoadFromFile compares against it to decide whether the
  // content differs from the own file.
  file_name_ = file_name;
  if (!file_name.empty()) LoadFromFile(file_name);
}

TSafeIniFile::~TSafeIniFile() {
  // An exception leaving a destructor would end the program. The call runs this class's own
  // UpdateFile even for a derived object, whose part is already gone.
  try {
    UpdateFile();
  } catch (...) {
  }
}

bool TSafeIniFile::LoadFromFile(const std::string& file_name) {
  std::string bytes;
  switch (ReadFileBounded(file_name, kMaxSettingsFileBytes, bytes)) {
    case TFileReadResult::kMissing:
      // A file that has gone since has no content left to lose, so saving to that name is allowed
      // again.
      if (failed_file_ == file_name) failed_file_.clear();
      return true;
    case TFileReadResult::kFailed:
      failed_file_ = file_name;
      WriteLog("Cannot read the ini file \"" + file_name + "\"");
      return false;
    case TFileReadResult::kOk: break;
  }
  if (failed_file_ == file_name) failed_file_.clear();
  sections_.LoadFromLines(SplitTextLines(DecodeText(bytes).text));
  // Content taken from another file is a change to the remembered one and gets saved there;
  // loading the own file leaves nothing to save.
  modified_ = !file_name_.empty() && file_name != file_name_;
  return true;
}

bool TSafeIniFile::SaveToFile(const std::string& file_name) {
  if (file_name.empty()) return false;
  // The content in memory did not come from this file, so writing would replace data that was
  // never read.
  if (file_name == failed_file_) {
    WriteLog("Not saving \"" + file_name + "\": it could not be read");
    return false;
  }
  try {
    const std::string path = PrepareIniPath(file_name);
    WriteFileAtomic(path, EncodeText(JoinStrings(sections_.ToLines(), "\r\n") + "\r\n", TTextEncoding::kUtf16Le));
  } catch (const std::exception& e) {
    WriteLog("Cannot save the ini file \"" + file_name + "\": " + e.what());
    return false;
  }
  // A save under another name is a copy; the own file still waits for its changes.
  if (file_name == file_name_) modified_ = false;
  return true;
}

void TSafeIniFile::UpdateFile() {
  if (!file_name_.empty() && modified_) SaveToFile(file_name_);
}
