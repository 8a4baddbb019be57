/*
 * Maps link keys to pages of the product site and hands addresses to xdg-open. OpenWebLink
 * resolves a key through WebLinkUrl, OpenUrl checks the address, and StartOpener launches the
 * process, watching it only when a failure callback was given.
 */
#include "foundation/web_links.h"

#include "foundation/log.h"
#include "platform/base/spawn.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"

namespace {

struct WebLink {
  const char* key;
  const char* page;
};

constexpr WebLink kWebLinks[] = {
    {"index", ""},
    {"usermanual", "usermanual.php?product=tovalinpc"},
    {"techsupport", "faqs.php"},
    {"Encrypt", "faqs.php#list04"},
    {"knowmore", "index.php"},
};

bool IsWebAddress(const std::string& url) {
  const std::string lower = AsciiLower(url);
  // Only encrypted pages: the product's pages are all https.
  const size_t scheme = StartsText("https://", lower) ? 8 : 0;
  if (scheme == 0 || url.size() == scheme) return false;
  // The unsigned cast matters: where char is signed, UTF-8 bytes would be negative and count as
  // control characters.
  for (const char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

bool OpenUrl(const std::string& url, const TOpenFailedEvent& failed) {
  if (!IsWebAddress(url)) {
    WriteLog("OpenUrl: refused \"" + url + "\"");
    if (failed) failed();
    return false;
  }
  WriteLog("OpenUrl: \"" + url + "\"");
  // True means the opener started; a later failure arrives only through the callback.
  if (StartOpener({"xdg-open", url}, failed) > 0) return true;
  WriteLog("OpenUrl: could not start xdg-open for \"" + url + "\"");
  if (failed) failed();
  return false;
}

std::string WebLinkUrl(const std::string& key) {
  for (const WebLink& link : kWebLinks)
    if (SameText(link.key, key)) return std::string(kProductWebSite) + link.page;
  return {};
}

bool OpenWebLink(const std::string& key, const TOpenFailedEvent& failed) {
  const std::string url = WebLinkUrl(key);
  // An unknown key returns false without calling failed.
  return !url.empty() && OpenUrl(url, failed);
}

pid_t StartOpener(const std::vector<std::string>& argv, const TOpenFailedEvent& failed,
                  const std::string& working_folder) {
  if (!failed) return SpawnDetached(argv, working_folder);
  // The text and the callback are captured by value, because the watcher may run after this call
  // has returned.
  const std::string what = argv.empty() ? std::string() : argv.back();
  return SpawnWatched(
      argv,
      [failed, what](int status) {
        if (status == 0) return;
        WriteLog("Opening \"" + what + "\" failed (exit status " + std::to_string(status) + ")");
        failed();
      },
      working_folder);
}
