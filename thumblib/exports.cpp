// The library's two calls. Nothing escapes them: every failure, including an exception
// inside, answers false, and the lock is released on every path.
#include <cstdlib>
#include <string>

#include "platform/base/utf.h"
#include "thumblib/extract_media_lib.h"
#include "thumblib/framepeek.h"

namespace {

// A null string reads as an empty one.
std::string FromUtf16(const char16_t* text) {
  return text ? Utf16ToUtf8(text) : std::string();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) TLongBool ExtractMediaPic(const char16_t* FileName,
                                                                            const char16_t* FormatName, void** Data,
                                                                            std::int64_t* Size) {
  if (Data && Size) {
    *Data = nullptr;
    *Size = 0;
  }
  try {
    TExtractMediaLib& lib = EnsureMediaLib();
    return lib.ExtractPicture(FromUtf16(FileName), FromUtf16(FormatName), Data, Size) ? kLongTrue : kLongFalse;
  } catch (...) {
    return kLongFalse;
  }
}

extern "C" __attribute__((visibility("default"))) void ClearMediaPic(void* Data, std::int64_t Size) {
  std::free(Data);
}
