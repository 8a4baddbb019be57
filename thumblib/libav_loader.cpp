#include "thumblib/libav_loader.h"

#include <dlfcn.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/base/files.h"
#include "thumblib/read_limits.h"

extern "C" {
#include <libswresample/version.h>
}

namespace {

struct TLibAVFile {
  // The name the system knows it by, with the major version of the headers we build with: the
  // structures framepeek reads must match the library that fills them.
  const char* Name;
  bool Required;  // libswresample is only a dependency of libavcodec, loaded with it when present
};

#define FRAMEPEEK_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)

// In load order: each library after the ones it depends on, so that a copy from the folder
// binds to the folder's copies of its dependencies (the dynamic loader matches them by name).
constexpr std::array<TLibAVFile, 5> kFiles = {{
    {FRAMEPEEK_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), true},
    {FRAMEPEEK_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR), false},
    {FRAMEPEEK_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR), true},
    {FRAMEPEEK_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), true},
    {FRAMEPEEK_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), true},
}};
enum : std::size_t { kAvutil = 0, kSwresample = 1, kSwscale = 2, kAvcodec = 3, kAvformat = 4 };

struct DlcloseDeleter {
  void operator()(void* handle) const { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, DlcloseDeleter>;

std::string LastDlError() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

// Looks every call of one library up in its handle.
class CallBinder {
 public:
  CallBinder(void* handle, const char* library, std::string& error)
      : handle_(handle), library_(library), error_(error) {}

  template <typename Proc>
  void Bind(Proc& proc, const char* name) {
    if (!ok_) return;
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address) {
      error_ = std::string("Cannot find ") + name + " in " + library_ + ": " + LastDlError();
      ok_ = false;
      return;
    }
    proc = reinterpret_cast<Proc>(address);
  }
  bool Ok() const { return ok_; }

 private:
  void* handle_;
  const char* library_;
  std::string& error_;
  bool ok_ = true;
};

bool CheckMajor(unsigned version, unsigned wanted, const char* library, std::string& error) {
  if (AV_VERSION_MAJOR(version) == wanted) return true;
  error = std::string(library) + " has version " + std::to_string(AV_VERSION_MAJOR(version)) + "." +
          std::to_string(AV_VERSION_MINOR(version)) + ", not " + std::to_string(wanted) + ".x";
  return false;
}

bool FolderHoldsSet(const std::string& folder) {
  if (folder.empty()) return false;
  for (const TLibAVFile& file : kFiles) {
    if (file.Required && !FileExists(folder + file.Name)) return false;
  }
  return true;
}

}  // namespace

bool TLibAVLoader::Load(const std::string& folder, bool allow_system, std::string& error) {
  if (loaded_) return true;
  const bool from_folder = FolderHoldsSet(folder);
  if (!from_folder && !allow_system) {
    error = "The FFmpeg libraries are not in \"" + folder + "\"";
    return false;
  }

  // Handles are given back, in reverse order, unless the whole set binds. The libraries stay
  // mapped all the same (RTLD_NODELETE): their dependencies (GLib, OpenMP and others) are not
  // safe to unload, and a later attempt simply finds them loaded.
  std::vector<LibraryHandle> opened;
  std::array<void*, kFiles.size()> handles{};
  for (std::size_t i = 0; i < kFiles.size(); ++i) {
    const TLibAVFile& file = kFiles[i];
    std::string path = file.Name;
    if (from_folder) {
      path = folder + file.Name;
      if (!file.Required && !FileExists(path)) continue;
    } else if (!file.Required) {
      continue;  // the system's libavcodec brings its own
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
      error = "Cannot load " + path + ": " + LastDlError();
      while (!opened.empty()) opened.pop_back();
      return false;
    }
    opened.emplace_back(handle);
    handles[i] = handle;
  }

  TLibAV calls;
  bool bound = true;
  const auto bind_library = [&](std::size_t index, auto&& bind_calls) {
    if (!bound) return;
    CallBinder binder(handles[index], kFiles[index].Name, error);
    bind_calls(binder);
    bound = binder.Ok();
  };
#define FRAMEPEEK_BIND_CALL(name) binder.Bind(calls.name, #name);
  bind_library(kAvutil, [&](CallBinder& binder) { FRAMEPEEK_AVUTIL_CALLS(FRAMEPEEK_BIND_CALL) });
  bind_library(kSwscale, [&](CallBinder& binder) { FRAMEPEEK_SWSCALE_CALLS(FRAMEPEEK_BIND_CALL) });
  bind_library(kAvcodec, [&](CallBinder& binder) { FRAMEPEEK_AVCODEC_CALLS(FRAMEPEEK_BIND_CALL) });
  bind_library(kAvformat, [&](CallBinder& binder) { FRAMEPEEK_AVFORMAT_CALLS(FRAMEPEEK_BIND_CALL) });
#undef FRAMEPEEK_BIND_CALL
  bound = bound && CheckMajor(calls.avutil_version(), LIBAVUTIL_VERSION_MAJOR, kFiles[kAvutil].Name, error) &&
          CheckMajor(calls.swscale_version(), LIBSWSCALE_VERSION_MAJOR, kFiles[kSwscale].Name, error) &&
          CheckMajor(calls.avcodec_version(), LIBAVCODEC_VERSION_MAJOR, kFiles[kAvcodec].Name, error) &&
          CheckMajor(calls.avformat_version(), LIBAVFORMAT_VERSION_MAJOR, kFiles[kAvformat].Name, error);
  if (!bound) {
    while (!opened.empty()) opened.pop_back();
    return false;
  }

  for (LibraryHandle& handle : opened) static_cast<void>(handle.release());
  calls_ = calls;
  source_folder_ = from_folder ? folder : std::string();
  loaded_ = true;
  // The library speaks to its caller only through its answers, never on the terminal.
  calls_.av_log_set_level(AV_LOG_QUIET);
  // No single block of FFmpeg's may outgrow what a frame needs (movie_tables.h keeps the tables
  // it knows of small; this holds for any other).
  calls_.av_max_alloc(kMaxLibAVBlock);
  return true;
}
