#pragma once
// The product's web pages, opened in the user's browser.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// The product's web site; a stand-in address, as the maker's site is not ours to name.
inline constexpr char kProductWebSite[] = "https://www.quenlow.example/tovalin/";

// Called when a page or file could not be opened: right away when nothing could be started,
// else on a thread of its own once xdg-open has ended with a failure.
using TOpenFailedEvent = std::function<void()>;

// Hands an https address to xdg-open as its one argument. Anything else (another
// scheme, control characters, blanks) is refused and logged. True when xdg-open started.
bool OpenUrl(const std::string& url, const TOpenFailedEvent& failed = {});

// The page of a link key (compared without regard to case): "index" (the site's root),
// "usermanual", "techsupport", "Encrypt", "knowmore"; "" for any other key.
std::string WebLinkUrl(const std::string& key);
// Opens the key's page; a key not in the table does nothing. True when a page was opened.
bool OpenWebLink(const std::string& key, const TOpenFailedEvent& failed = {});

// Starts an opener (xdg-open or a program) with its argument vector: with `failed`, watches it
// and calls `failed` when it ends with a failure. The child's id, or -1 when it did not start
// (`failed` is not called then: the caller says what could not start).
pid_t StartOpener(const std::vector<std::string>& argv, const TOpenFailedEvent& failed,
                  const std::string& working_folder = {});
