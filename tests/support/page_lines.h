#pragma once
// The lines a browser shows of an element of a saved page, read from the page's text.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The lines a browser shows of the content of the `n`th element (from 0) whose start tag is
// `start_tag` in the page as written: its texts with their entities read, a line ended by each br
// element and by each line feed inside an element whose white-space is kept ("white-space:pre");
// a line feed anywhere else is a blank like any other. Read from the page's text, not through an
// XML parser, which drops a text of blanks alone. Empty when there is no such element.
std::vector<std::string> ShownLines(const std::string& html, const std::string& start_tag, int n = 0);
// The same lines, each given to `line` as it is read (for elements of millions of lines); the
// number of lines, 0 when there is no such element.
std::size_t ReadShownLines(std::string_view html, std::string_view start_tag, int n,
                           const std::function<void(const std::string& line)>& line);
