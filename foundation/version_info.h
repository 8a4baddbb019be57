#pragma once
// The version texts of a file: read from the version block that our own programs and
// libraries carry (a file without one has no version texts).
#include <array>
#include <cstdint>
#include <string>

struct TFileInfo {
  std::string CompanyName;
  std::string FileDescription;
  std::string FileVersion;  // "%d.%d.%d.%d" from the fixed information
  std::string InternalName;
  std::string LegalCopyright;
  std::string LegalTrademarks;
  std::string OriginalFileName;
  std::string ProductName;
  std::string ProductVersion;
  std::string Comments;
  std::array<std::uint32_t, 13> FixedInfo{};
  std::string ExtraValue;  // the value of the caller's extra key
};

// False when the file has no version block or it cannot be read.
bool GetFileVersionInfoRecord(const std::string& file_name, TFileInfo& info, const std::string& extra_key);

// One field by kind: 0 Comments, 1 CompanyName, 2 FileDescription, 3 FileVersion,
// 4 InternalName, 5 LegalCopyright, 6 LegalTrademarks, 7 OriginalFileName, 8 ProductName,
// 9 ProductVersion, 10 the "WOW Version" value; "Unknown" when the record cannot be read;
// "" for another kind.
void GetFileVersionText(const std::string& file_name, std::uint32_t kind, std::string& text);
std::string GetFileVersionText(const std::string& file_name, std::uint32_t kind);
