#pragma once
// The product's web pages, opened in the user's browser.
#include <string>

// The product's web site; a stand-in address, as the maker's site is not ours to name.
inline constexpr char kProductWebSite[] = "https://www.quenlow.example/tovalin/";

// Hands an https address to xdg-open as its one argument. Anything else (another
// scheme, control characters, blanks) is refused and logged. True when xdg-open started.
bool OpenUrl(const std::string& url);

// The page of a link key (compared without regard to case): "index" (the site's root),
// "usermanual", "techsupport", "Encrypt", "knowmore"; "" for any other key.
std::string WebLinkUrl(const std::string& key);
// Opens the key's page; a key not in the table does nothing. True when a page was opened.
bool OpenWebLink(const std::string& key);
