// Device paths resolved inside the virtual device's media folder.
#include "platform/mobiledevice/virtual_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

namespace md {

namespace {

constexpr int kMaxLinks = 32;

// Empty pieces are dropped, so leading, doubled and trailing slashes leave nothing behind. With
// at_front the pieces go before what is still waiting, in their own order: "a/b" put before "c"
// gives a, b, c.
void SplitInto(const std::string& path, std::deque<std::string>& parts, bool at_front) {
  std::vector<std::string> pieces;
  std::string piece;
  for (const char c : path) {
    if (c == '/') {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  if (at_front) {
    parts.insert(parts.begin(), pieces.begin(), pieces.end());
  } else {
    parts.insert(parts.end(), pieces.begin(), pieces.end());
  }
}

std::string Join(const std::string& root, const std::vector<std::string>& parts) {
  std::string path = root;
  for (const std::string& part : parts) path += "/" + part;
  return path;
}

}  // namespace

TResolvedPath ResolveInRoot(const std::string& root, const std::string& device_path, bool follow_last,
                            bool allow_missing_last) {
  TResolvedPath result;
  std::deque<std::string> pending;
  SplitInto(device_path, pending, false);
  std::vector<std::string> resolved;
  int links = 0;
  while (!pending.empty()) {
    const std::string part = pending.front();
    pending.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      // Nothing is popped at the root, which is what keeps ".." from climbing out of it.
      if (!resolved.empty()) resolved.pop_back();
      continue;
    }
    const std::string candidate = Join(root, resolved) + "/" + part;
    struct stat info {};
    if (lstat(candidate.c_str(), &info) != 0) {
      // Only a name with nothing after it may be missing. For "/new/file" with no "new" folder,
      // the failure comes while "file" is still pending and is an error.
      if (errno == ENOENT && pending.empty() && allow_missing_last) {
        resolved.push_back(part);
        break;
      }
      result.Error = errno == ENOTDIR ? MD_AFC_E_NOT_A_DIRECTORY : MD_AFC_E_NOT_FOUND;
      return result;
    }
    if (S_ISLNK(info.st_mode) && (!pending.empty() || follow_last)) {
      // The count covers the whole path, so two links that point at each other end here instead of
      // looping forever.
      if (++links > kMaxLinks) {
        result.Error = MD_AFC_E_INVALID_ARGUMENT;
        return result;
      }
      std::string target(4096, '\0');
      const ssize_t length = readlink(candidate.c_str(), target.data(), target.size());
      // readlink cuts a long target without an error, so a completely filled buffer counts as a
      // failure.
      if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        result.Error = MD_AFC_E_NOT_FOUND;
        return result;
      }
      target.resize(static_cast<std::size_t>(length));
      // The link's own name was never added to resolved, so a relative target already counts from
      // the link's folder.
      if (target.front() == '/') resolved.clear();
      SplitInto(target, pending, true);
      continue;
    }
    if (!pending.empty() && !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode)) {
      result.Error = MD_AFC_E_NOT_A_DIRECTORY;
      return result;
    }
    resolved.push_back(part);
  }
  result.HostPath = Join(root, resolved);
  return result;
}

// Works on the text alone: "/a/./b//" gives "/a/b", while ".." stays and links are not looked up.
std::string NormalizeDevicePath(const std::string& device_path) {
  std::deque<std::string> parts;
  SplitInto(device_path, parts, false);
  std::string path;
  for (const std::string& part : parts) {
    if (part != ".") path += "/" + part;
  }
  return path.empty() ? "/" : path;
}

}  // namespace md
