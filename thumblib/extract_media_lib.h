#pragma once
// The state behind the library's two calls: the FFmpeg set, loaded once, and one lock that
// serialises loading and every extraction.
#include <cstdint>
#include <mutex>
#include <string>

#include "thumblib/libav_loader.h"

// Set to "0", the FFmpeg libraries are taken only from the LibAV folder, never from the
// system (for checking a portable copy, or a machine without FFmpeg).
inline constexpr const char* kSystemLibAVVariable = "FRAMEPEEK_SYSTEM_LIBAV";

class TExtractMediaLib {
 public:
  TExtractMediaLib() = default;
  TExtractMediaLib(const TExtractMediaLib&) = delete;
  TExtractMediaLib& operator=(const TExtractMediaLib&) = delete;

  // Decodes a frame near the start of the file and hands its BMP file image to the caller
  // (calloc'ed; the caller frees it with free). False, with *data null and *size 0, on any
  // failure; false without touching either when one of them is null.
  bool ExtractPicture(const std::string& file_name, const std::string& format_name, void** data, std::int64_t* size);

 private:
  // Loads the FFmpeg set when it is not loaded yet; an empty folder means the LibAV folder
  // beside the running program. The caller holds Lock.
  bool EnsureLibraries(const std::string& folder);

  std::mutex Lock;
  TLibAVLoader Libraries;
  std::string LastError;  // why the last call failed, kept for a debugger ("" after a success)
};

// The one instance of the process, made on first use and never freed.
TExtractMediaLib& EnsureMediaLib();

// "LibAV/" in the folder of the running program's own file (never taken from argv[0]).
std::string DefaultLibAVFolder();
