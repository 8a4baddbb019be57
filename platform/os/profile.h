#pragma once
// Profile files: ini files read and written one value at a time, the way the Windows profile
// calls treat them, so settings files written by either side read the same.
//
// - Section names and keys are compared without regard to ASCII case; the first section of a
//   name is the one read and written, and in it the first line with the key.
// - "[name]" starts a section (blanks around the line and the name do not count); lines before
//   the first section, blank lines and lines beginning with ";" belong to no key and are kept
//   as they are when the file is rewritten.
// - "key = value": blanks around the key and the value do not count; a value enclosed in a
//   pair of the same quote characters (' or ") reads without them. A line without "=" is a key
//   with an empty value.
// - Files in UTF-16 (little- or big-endian) or UTF-8 with a byte-order mark, and files without
//   a mark (UTF-8, else Windows-1252), are read; a rewrite keeps the file's encoding and line
//   breaks; a new file is UTF-8 without a mark.
// - Every change is a read-change-write of the whole file under a lock, saved through a
//   temporary file and a rename. A change that changes nothing leaves the file untouched. Line
//   breaks in a written key or value become blanks, so a value can never add lines.
// - A file that is there but cannot be read (not a regular file, larger than 16 MiB, an I/O
//   error) reads as empty and is never written over.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The value, or nullopt when the file, section or key is missing.
std::optional<std::string> ProfileReadString(const std::string& file, std::string_view section, std::string_view key);
// Section names in file order; key names of the first section of that name in file order.
std::vector<std::string> ProfileReadSectionNames(const std::string& file);
std::vector<std::string> ProfileReadKeyNames(const std::string& file, std::string_view section);

// Each returns false when the file could not be read or written.
bool ProfileWriteString(const std::string& file, std::string_view section, std::string_view key,
                        std::string_view value);
bool ProfileDeleteKey(const std::string& file, std::string_view section, std::string_view key);
// Removes every section of that name with its lines.
bool ProfileEraseSection(const std::string& file, std::string_view section);
