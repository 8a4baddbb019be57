/*
 * Helpers for path endings, deleting and listing folders, file times and opening targets, with no
 * state shared between them. Listing parses the extension filter once and then walks the folders
 * recursively; opening turns its target into an argument vector and hands that to StartOpener.
 * Failures show in different ways: deleting and opening answer false, reading a time throws, and
 * listing passes over what it cannot read.
 */
#include "foundation/file_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "foundation/log.h"
#include "foundation/web_links.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/spawn.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"

namespace fs = std::filesystem;

// An empty path leaves the result as it was, so the caller's earlier value stays.
void IncludeBackslash(const std::string& path, std::string& result) {
  if (!path.empty()) result = IncludeTrailingPathDelimiter(path);
}

// Takes off one slash at most: "/a/" gives "/a", while "/" stays whole.
void ExcludeBackslash(const std::string& path, std::string& result) {
  if (!path.empty()) result = (path.size() > 1 && path.back() == '/') ? path.substr(0, path.size() - 1) : path;
}

bool DeleteFolder(const std::string& folder) {
  if (!IsAbsolutePath(folder)) return false;
  const fs::path normal = fs::path(folder).lexically_normal();
  // Compared after normalising, so that "/a/.." is refused as the root too.
  if (normal == normal.root_path()) return false;
  // The closing slash has to go before lstat: with it, a link to a folder would be resolved and
  // pass as a folder.
  const std::string path = ExcludeTrailingPathDelimiter(normal.string());
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::error_code ec;
  fs::remove_all(path, ec);  // never follows links: a link is removed, not its target
  return !ec && !PathExists(path);
}

namespace {

// Splits at blanks, tabs, ";" and ",": ".JPG; .png" gives ".jpg" and ".png". Empty entries are
// dropped, and an empty set means no filter.
std::set<std::string> ParseExtensions(const std::string& extensions) {
  std::set<std::string> filter;
  std::string entry;
  const auto flush = [&] {
    if (!entry.empty()) filter.insert(AsciiLower(entry));
    entry.clear();
  };
  for (const char c : extensions) {
    if (c == ' ' || c == ';' || c == ',' || c == '\t') {
      flush();
    } else {
      entry += c;
    }
  }
  flush();
  return filter;
}

// The folder must end in a slash, since names are appended directly. Mode 0 lists files, 1
// folders, 3 both with a slash behind each folder. A folder comes before its contents, otherwise
// in readdir's order, which is not sorted.
void ListInto(const std::string& folder, std::vector<std::string>& list, int mode, bool recursive,
              const std::set<std::string>& filter) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + name;
    struct stat link_st {}, st {};
    if (lstat(path.c_str(), &link_st) != 0) continue;
    const bool is_link = S_ISLNK(link_st.st_mode);
    if (is_link && stat(path.c_str(), &st) != 0) continue;  // a dangling link is nothing to list
    if (!is_link) st = link_st;
    if (S_ISDIR(st.st_mode)) {
      if (name == ".svn") continue;
      if (mode == 1) list.push_back(path);
      if (mode == 3) list.push_back(path + "/");
      // A link to a folder is listed but not entered; one that points to a parent would otherwise
      // lead round in circles.
      if (recursive && !is_link) ListInto(path + "/", list, mode, recursive, filter);
    } else if (mode == 0 || mode == 3) {
      if (filter.empty() || filter.count(AsciiLower(ExtractFileExt(name)))) list.push_back(path);
    }
  }
  closedir(dir);
}

}  // namespace

void ListFiles(const std::string& folder, std::vector<std::string>& list, int mode, bool recursive,
               const std::string& extensions) {
  ListInto(IncludeTrailingPathDelimiter(folder), list, mode, recursive, ParseExtensions(extensions));
}

// Kind 0 is the creation time, or the status change time where the file system reports none; 2 is
// the last access; other values give the last modification. Links are followed.
TDateTime GetFileDateTime(const std::string& path, int kind) {
  const std::string target = ExcludeTrailingPathDelimiter(path);
  struct statx stx {};
  if (statx(AT_FDCWD, target.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
    throw Exception("Get file datetime failed " + SysErrorMessage(errno));
  statx_timestamp ts = stx.stx_mtime;
  if (kind == 0) ts = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_ctime;
  if (kind == 2) ts = stx.stx_atime;
  return UnixToLocalDateTime(ts.tv_sec) + (ts.tv_nsec / 1000000) / kMSecsPerDay;
}

// Quotes group blanks and are themselves dropped: -o "a b" "" gives three arguments, the last one
// empty, which is why `have` is kept apart from `current`. A quote left open runs to the end.
std::vector<std::string> SplitParameters(const std::string& parameters) {
  std::vector<std::string> args;
  std::string current;
  bool quoted = false, have = false;
  for (const char c : parameters) {
    if (c == '"') {
      quoted = !quoted;
      have = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (have) args.push_back(current);
      current.clear();
      have = false;
    } else {
      current += c;
      have = true;
    }
  }
  if (have) args.push_back(current);
  return args;
}

bool OpenUrlOrFile(const std::string& target, const std::string& parameters, const std::string& folder, bool,
                   const std::function<void()>& failed) {
  const std::string lower = AsciiLower(target);
  // The lower-case copy serves this test only; the target is passed on as given.
  const bool web = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
  std::vector<std::string> argv;
  if (web) {
    argv = {"xdg-open", target};
  } else if (IsAbsolutePath(target) && FileExists(target) && access(target.c_str(), X_OK) == 0) {
    argv.push_back(target);
    for (std::string& arg : SplitParameters(parameters)) argv.push_back(std::move(arg));
  } else if (IsAbsolutePath(target) && (FileExists(target) || DirectoryExists(target))) {
    argv = {"xdg-open", target};
  } else {
    WriteLog("OpenUrlOrFile: refused \"" + target + "\"");
    if (failed) failed();
    return false;
  }
  if (StartOpener(argv, failed, folder) > 0) return true;
  WriteLog("OpenUrlOrFile: could not start \"" + argv.front() + "\"");
  if (failed) failed();
  return false;
}
