// Where the library takes FFmpeg from: the "LibAV" folder beside the running program when
// that folder holds the libraries, else the system. Each case runs framepeek_host copied into
// a private folder, so "beside the program" is a folder of the test's own.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/support/test_support.h"
#include "tests/thumblib/thumblib_support.h"

extern "C" {
#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/version.h>
#include <libswresample/version_major.h>
#include <libswscale/version_major.h>
}

namespace {

namespace fs = std::filesystem;

#define SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)
const std::vector<std::string> kLibraries = {
    SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
    SONAME("swscale", LIBSWSCALE_VERSION_MAJOR), SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)};
#undef SONAME

// The system's file of an FFmpeg library (found the way the dynamic loader finds it).
std::string SystemLibraryPath(const std::string& soname) {
  void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw std::runtime_error("no system " + soname);
  link_map* map = nullptr;
  dlinfo(handle, RTLD_DI_LINKMAP, &map);
  return map->l_name;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

struct THostRun {
  int ExitCode = -1;
  std::vector<std::string> Lines;
  std::string Text() const {
    std::string out;
    for (const std::string& line : Lines) out += line + "\n";
    return out;
  }
  // The lines of one kind, without the kind: "extract" answers, "loaded" FFmpeg libraries.
  std::vector<std::string> Of(const std::string& kind) const {
    std::vector<std::string> out;
    for (const std::string& line : Lines) {
      if (StartsWith(line, kind + " ")) out.push_back(line.substr(kind.size() + 1));
    }
    return out;
  }
  std::vector<std::string> Answers() const { return Of("extract"); }
  std::vector<std::string> Loaded() const { return Of("loaded"); }
};

// framepeek_host copied into a folder of its own.
class HostFolder {
 public:
  HostFolder() : program_(folder_.Path() + "framepeek_host") {
    fs::copy_file(TestBinDir() + "framepeek_host", program_);
    fs::permissions(program_, fs::perms::owner_all);
  }
  const std::string& Folder() const { return folder_.Path(); }
  std::string LibAV() const { return folder_.Path() + "LibAV/"; }
  // Copies the system's FFmpeg libraries into the LibAV folder (all, or those named).
  void FillLibAV(const std::vector<std::string>& names = kLibraries) const {
    ForceDirectories(LibAV());
    for (const std::string& name : names) fs::copy_file(SystemLibraryPath(name), LibAV() + name);
  }
  THostRun Run(const std::vector<std::string>& steps, bool allow_system, const std::string& argv0 = {}) const {
    ScopedEnv system("FRAMEPEEK_SYSTEM_LIBAV", allow_system ? std::nullopt : std::optional<std::string>("0"));
    std::vector<std::string> argv = {argv0.empty() ? program_ : argv0, TestBinDir() + "libframepeek.so"};
    argv.insert(argv.end(), steps.begin(), steps.end());
    const std::string output = folder_.Path() + "output.txt";
    THostRun run;
    run.ExitCode = RunProgram(program_, argv, output);
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);) run.Lines.push_back(line);
    return run;
  }

 private:
  ScopedTempFolder folder_{"host_"};
  std::string program_;
};

const std::string kGreenBmp = "-1 " + std::to_string(54 + 64 * 48 * 4);
const std::string kFailed = "0 0";

// Steps of one host run, joined.
std::vector<std::string> Steps(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}
std::vector<std::string> ExtractClip() {
  return {"extract", "mp4", ClipPath(TClip::RgbMp4)};
}
std::vector<std::string> CopyIntoLibAV(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& name : names) out.insert(out.end(), {"copy", SystemLibraryPath(name)});
  return out;
}

void ExpectAnswers(const THostRun& run, const std::vector<std::string>& answers) {
  ASSERT_EQ(run.ExitCode, 0) << run.Text();
  EXPECT_EQ(run.Answers(), answers) << run.Text();
}

void ExpectAllUnder(const std::vector<std::string>& loaded, const std::string& folder) {
  ASSERT_EQ(loaded.size(), 4u);  // libavutil, libswscale, libavcodec, libavformat
  for (const std::string& path : loaded) EXPECT_TRUE(StartsWith(path, folder)) << path;
}

TEST(FramePeekLibAV, FolderBesideTheProgramComesBeforeTheSystem) {
  HostFolder host;
  host.FillLibAV();
  const THostRun run = host.Run(Steps({ExtractClip(), {"loaded"}}), true);
  ExpectAnswers(run, {kGreenBmp});
  ExpectAllUnder(run.Loaded(), host.LibAV());
}

TEST(FramePeekLibAV, FolderWithoutTheWholeSetLeavesItToTheSystem) {
  HostFolder host;
  host.FillLibAV({kLibraries[0]});  // libavutil alone
  const THostRun run = host.Run(Steps({ExtractClip(), {"loaded"}}), true);
  ExpectAnswers(run, {kGreenBmp});
  EXPECT_EQ(run.Loaded().size(), 4u);
  for (const std::string& path : run.Loaded()) EXPECT_FALSE(StartsWith(path, host.Folder())) << path;
}

TEST(FramePeekLibAV, NoLibrariesAnswersFalseUntilTheyArrive) {
  HostFolder host;
  // The libraries are copied into the folder while the host runs: the next call finds them.
  const THostRun run =
      host.Run(Steps({ExtractClip(), ExtractClip(), CopyIntoLibAV(kLibraries), ExtractClip(), {"loaded"}}), false);
  ExpectAnswers(run, {kFailed, kFailed, kGreenBmp});
  ExpectAllUnder(run.Loaded(), host.LibAV());
}

TEST(FramePeekLibAV, BrokenFolderAnswersFalseUntilMended) {
  HostFolder host;
  host.FillLibAV();
  WriteStringToFile(host.LibAV() + kLibraries[3], "not a library");  // libavcodec
  // A folder that holds the set is used alone, even when the system has FFmpeg; once mended,
  // the next call loads it.
  const THostRun run =
      host.Run(Steps({ExtractClip(), CopyIntoLibAV({kLibraries[3]}), ExtractClip(), {"loaded"}}), true);
  ExpectAnswers(run, {kFailed, kGreenBmp});
  ExpectAllUnder(run.Loaded(), host.LibAV());
}

TEST(FramePeekLibAV, FolderIsTheProgramFileNotArgv0) {
  HostFolder host;  // no LibAV folder
  HostFolder decoy;
  decoy.FillLibAV();
  ExpectAnswers(host.Run(ExtractClip(), false, decoy.Folder() + "framepeek_host"), {kFailed});
}

}  // namespace
