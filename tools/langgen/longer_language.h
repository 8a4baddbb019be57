#pragma once
// A test language made from the English file: every text of it longer by a share, word by word
// (each word grows, so a caption that wrapped between words wraps no better), as a translation
// into a wordier language reads. Format markers ("%s", "%d"), markup ("<a>") and line ends stay
// as they are, so the program fills and shows the texts as it does the English ones.
#include <string>
#include <vector>

// The lines of the English file (without byte-order mark) turned into those of a language named
// `display_name` whose texts are `percent` per cent longer (at least; a word of one letter doubles).
std::vector<std::string> LongerLanguageLines(const std::vector<std::string>& english, const std::string& display_name,
                                             int percent);
// The whole English file (as written, with its byte-order mark and line ends) turned into that
// language's file.
std::string LongerLanguageFile(const std::string& english_file, const std::string& display_name, int percent);
// One text so lengthened.
std::string LongerText(const std::string& text, int percent);
