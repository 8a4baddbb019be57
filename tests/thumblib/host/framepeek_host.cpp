// A host program for framepeek: loads the library from the path given and runs the steps that
// follow, printing one line per answer.
//   framepeek_host <library> <step>...
//   extract <format> <file>   ExtractMediaPic; prints "extract <result> <size>"
//   save <format> <file> <to> the same, and writes the picture to the file <to>
//   copy <file>               copies the file into the LibAV folder beside this program
//   loaded                    prints "loaded <path>" for each FFmpeg library in the process
//   peak                      prints "peak <bytes>": the most memory the process has held
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base/files.h"
#include "platform/base/utf.h"
#include "thumblib/framepeek.h"

namespace {

int PrintFFmpegLibrary(dl_phdr_info* info, std::size_t, void*) {
  const std::string name = ExtractFileName(info->dlpi_name ? info->dlpi_name : "");
  for (const char* prefix : {"libavutil.so", "libavcodec.so", "libavformat.so", "libswscale.so"}) {
    if (name.rfind(prefix, 0) == 0) std::printf("loaded %s\n", info->dlpi_name);
  }
  return 0;
}

// VmHWM of /proc/self/status, in bytes.
long long PeakBytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long long kilobytes = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kilobytes = std::atoll(line + 6);
  }
  std::fclose(status);
  return kilobytes < 0 ? -1 : kilobytes * 1024;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 3;
  }
  auto extract = reinterpret_cast<TExtractMediaPicProc>(dlsym(library, "ExtractMediaPic"));
  auto clear = reinterpret_cast<TClearMediaPicProc>(dlsym(library, "ClearMediaPic"));
  if (!extract || !clear) return 4;

  for (int i = 2; i < argc; ++i) {
    const std::string step = argv[i];
    if ((step == "extract" && i + 2 < argc) || (step == "save" && i + 3 < argc)) {
      const std::u16string format = Utf8ToUtf16(argv[i + 1]);
      const std::u16string file = Utf8ToUtf16(argv[i + 2]);
      i += 2;
      void* data = nullptr;
      std::int64_t size = 0;
      const TLongBool result = extract(file.c_str(), format.c_str(), &data, &size);
      std::printf("extract %d %lld\n", result, static_cast<long long>(size));
      if (step == "save") {
        const std::string to = argv[++i];
        WriteStringToFile(to, data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)) : "");
      }
      clear(data, size);
    } else if (step == "peak") {
      std::printf("peak %lld\n", PeakBytes());
    } else if (step == "copy" && i + 1 < argc) {
      const std::string folder = GetExecutableDir() + "LibAV/";
      ForceDirectories(folder);
      const std::string source = argv[++i];
      std::filesystem::copy_file(source, folder + ExtractFileName(source),
                                 std::filesystem::copy_options::overwrite_existing);
    } else if (step == "loaded") {
      dl_iterate_phdr(PrintFFmpegLibrary, nullptr);
    } else {
      std::fprintf(stderr, "unknown step %s\n", step.c_str());
      return 2;
    }
    std::fflush(stdout);
  }
  return 0;
}
