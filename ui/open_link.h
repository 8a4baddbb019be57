#pragma once
// Opening a web page or a file of the program in the desktop's program (xdg-open, given the
// address as its one argument). Whatever cannot be opened, because nothing opens it or the
// opener fails, is not dropped in silence: a message says so and shows the address, so the
// user can open it another way.
#include <functional>
#include <string>

// Opens an http(s) address or an absolute file path.
void OpenLinkOrSay(const std::string& address);
// Opens the product's page of a link key (see OpenWebLink).
void OpenWebLinkOrSay(const std::string& key);
// What runs when `address` could not be opened, from any thread: the message, on the main
// thread.
std::function<void()> SayWhenNotOpened(const std::string& address);
// The message's text for an address in the language of the main window.
std::string NotOpenedText(const std::string& address);
