/*
 * Cuts one still out of a video through two functions looked up at run time in libframepeek.so.
 * The extension gives the demuxer name, the budget is charged, and the library's buffer is copied
 * into a string before it goes back to the library. An unsupported extension, a library that did
 * not load, a spent budget and a failed cut all come back as an empty string.
 */
#include "ui/video_frames.h"

#include <dlfcn.h>

#include "foundation/log.h"
#include "platform/base/files.h"
#include "platform/base/utf.h"
#include "recovery/scan_budget.h"

namespace {

struct TFramePeekCalls {
  TExtractMediaPicProc Extract = nullptr;
  TClearMediaPicProc Clear = nullptr;
};

// Bound once for the process; both null when the library cannot be loaded.
const TFramePeekCalls& FramePeekCalls() {
  // The initializer of a static local runs once even when several threads arrive together; a
  // failed load is kept too and not tried again.
  static const TFramePeekCalls calls = [] {
    TFramePeekCalls bound;
    const std::string path = GetExecutableDir() + "libframepeek.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      WriteLog("The media thumbnail library could not be loaded: " + std::string(dlerror()));
      return bound;
    }
    bound.Extract = reinterpret_cast<TExtractMediaPicProc>(dlsym(library, "ExtractMediaPic"));
    bound.Clear = reinterpret_cast<TClearMediaPicProc>(dlsym(library, "ClearMediaPic"));
    // With one function missing both are dropped, so a caller that finds Extract set may call
    // Clear as well.
    if (bound.Extract == nullptr || bound.Clear == nullptr) bound = {};
    return bound;
  }();
  return calls;
}

}  // namespace

std::string VideoDemuxerName(const std::string& file_name) {
  const std::string extension = AsciiLower(ExtractFileExt(file_name));
  if (extension == ".mp4") return "mp4";
  if (extension == ".mov") return "mov";
  if (extension == ".m4v") return "m4v";
  return {};
}

std::string ExtractVideoFrame(const std::string& backup_file, const std::string& file_name, TBudgetAccount* budget) {
  return ExtractVideoFrameAs(backup_file, VideoDemuxerName(file_name), budget);
}

std::string ExtractVideoFrameAs(const std::string& backup_file, const std::string& demuxer, TBudgetAccount* budget) {
  if (demuxer.empty() || backup_file.empty()) return {};
  const TFramePeekCalls& calls = FramePeekCalls();
  if (calls.Extract == nullptr) return {};
  // Declared outside the try block so that the charge lasts until the function returns, through
  // the cut and the copy.
  TBudgetCharge charge;
  if (budget != nullptr) {
    try {
      charge = budget->Charge(kStillDecodeBytes, "a still of " + ExtractFileName(backup_file));
    } catch (const EScanBudgetSpent&) {
      return {};
    }
  }
  // The library opens the file as outside data itself (no link followed, regular files only).
  const std::u16string path = Utf8ToUtf16(backup_file);
  const std::u16string format = Utf8ToUtf16(demuxer);
  void* data = nullptr;
  std::int64_t size = 0;
  if (calls.Extract(path.c_str(), format.c_str(), &data, &size) == kLongFalse || data == nullptr) {
    calls.Clear(data, size);
    return {};
  }
  std::string image;
  try {
    // A size of zero or below leaves the image empty; cast to size_t, a negative one would become
    // a huge length.
    if (size > 0) image.assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
  } catch (...) {
    calls.Clear(data, size);
    throw;
  }
  calls.Clear(data, size);
  return image;
}
