#include "ui/video_still.h"

#include <memory>
#include <mutex>

#include "platform/base/dynamic_library.h"
#include "platform/base/files.h"
#include "platform/base/utf.h"
#include "thumblib/framepeek.h"

namespace {

struct TFramePeekBinding {
  std::unique_ptr<TDynamicLibrary> library;
  TExtractMediaPicProc extract = nullptr;
  TClearMediaPicProc clear = nullptr;
};

// Bound once, on first use; never changed afterwards.
const TFramePeekBinding& FramePeek() {
  static const TFramePeekBinding binding = [] {
    TFramePeekBinding b;
    b.library = TDynamicLibrary::Open(IncludeTrailingPathDelimiter(GetExecutableDir()) + "libframepeek.so");
    if (b.library) {
      b.extract = reinterpret_cast<TExtractMediaPicProc>(b.library->Symbol("ExtractMediaPic"));
      b.clear = reinterpret_cast<TClearMediaPicProc>(b.library->Symbol("ClearMediaPic"));
    }
    if (b.extract == nullptr || b.clear == nullptr) b.extract = nullptr;
    return b;
  }();
  return binding;
}

}  // namespace

std::string CutVideoStill(const std::string& file, const std::string& format) {
  const TFramePeekBinding& peek = FramePeek();
  if (peek.extract == nullptr || !FileExists(file)) return {};
  const std::u16string file16 = Utf8ToUtf16(file);
  const std::u16string format16 = Utf8ToUtf16(format);
  void* data = nullptr;
  std::int64_t size = 0;
  if (peek.extract(file16.c_str(), format16.c_str(), &data, &size) == kLongFalse || data == nullptr || size <= 0) {
    peek.clear(data, size);
    return {};
  }
  std::string bytes(static_cast<const char*>(data), static_cast<std::size_t>(size));
  peek.clear(data, size);
  return bytes;
}
