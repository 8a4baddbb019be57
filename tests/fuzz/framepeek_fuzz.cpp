// Outside video files through the library's entry, the way the program calls it: any bytes as
// a file, read with each demuxer name the program passes. An answer of true must come with a
// complete BMP file image. Each input is given two seconds by the reader's own time limit, which
// ends what FFmpeg reads and decodes; what it cannot end (FFmpeg building what a file's tables
// claim as it opens the file) runs past libFuzzer's time limit for this target (5 s in
// scripts/test) and is reported.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/utf.h"
#include "thumblib/framepeek.h"
#include "thumblib/read_limits.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv(kTimeLimitVariable, "2000", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ScopedTempFile file("fuzz_", ".mp4");
  static const std::u16string file_name = Utf8ToUtf16(file.Path());
  static const char16_t* const kFormats[] = {u"mp4", u"mov", u"m4v"};
  WriteStringToFile(file.Path(), std::string_view(reinterpret_cast<const char*>(data), size));

  const char16_t* format = kFormats[size % 3];
  void* picture = nullptr;
  std::int64_t picture_size = 0;
  if (ExtractMediaPic(file_name.c_str(), format, &picture, &picture_size) == kLongTrue) {
    const auto* bytes = static_cast<const std::uint8_t*>(picture);
    std::uint32_t file_size = 0;
    std::memcpy(&file_size, bytes + 2, 4);
    if (picture_size < 54 || bytes[0] != 'B' || bytes[1] != 'M' || file_size != picture_size) std::abort();
  } else if (picture || picture_size) {
    std::abort();
  }
  ClearMediaPic(picture, picture_size);
  return 0;
}
