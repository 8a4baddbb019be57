#include "export/tinyxml_wrapper.h"

#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "foundation/target_folder.h"
#include "platform/base/errors.h"

namespace {

// Elements that HTML writes without an end tag.
bool IsVoidElement(const char* name) {
  static constexpr std::array<const char*, 14> kVoid = {"area", "base", "br",   "col",   "embed",  "hr",    "img",
                                                        "input", "link", "meta", "param", "source", "track", "wbr"};
  return std::any_of(kVoid.begin(), kVoid.end(), [name](const char* v) { return std::strcmp(v, name) == 0; });
}

// The mark of a text whose line feeds are written as line breaks: its address alone counts.
constexpr char kLinesMark = 0;
void* LinesMark() { return const_cast<char*>(&kLinesMark); }

// The most line breaks in a row written as that many br elements; a longer run is one span that
// keeps its line feeds.
constexpr std::size_t kLineBreaksAsElements = 8;
// Line feeds are written a piece of at most this many at a time.
constexpr std::size_t kLineFeedsPiece = 4096;

// tinyxml2's printer writes an element without children as "<name/>", which an HTML reader
// takes for a start tag only ("<title/>" would swallow the rest of the page). Elements that
// are not void in HTML get an empty text, so their end tag is written.
class THtmlPrinter : public tinyxml2::XMLPrinter {
 public:
  // Compact: no indentation is added, so the texts of mixed content stay exactly as built.
  // Into its own buffer, or with `file` straight into that file.
  explicit THtmlPrinter(FILE* file = nullptr) : tinyxml2::XMLPrinter(file, true) {}

  bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* attribute) override {
    tinyxml2::XMLPrinter::VisitEnter(element, attribute);
    if (element.NoChildren() && !IsVoidElement(element.Name())) PushText("");
    return true;
  }

  bool Visit(const tinyxml2::XMLText& text) override {
    const std::string_view value(text.Value());
    if (text.GetUserData() != LinesMark() || value.find('\n') == std::string_view::npos)
      return tinyxml2::XMLPrinter::Visit(text);
    PushLines(value);
    return true;
  }

 private:
  // The text's lines, escaped as any text, with the line breaks between them.
  void PushLines(std::string_view text) {
    std::string line;  // one line at a time, zero-terminated for the printer
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t feed = std::min(text.find('\n', at), text.size());
      if (feed > at) {
        line.assign(text.substr(at, feed - at));
        PushText(line.c_str());
      }
      if (feed == text.size()) break;
      const std::size_t run = std::min(text.find_first_not_of('\n', feed), text.size()) - feed;
      PushLineBreaks(run);
      at = feed + run;
    }
  }

  void PushLineBreaks(std::size_t count) {
    if (count <= kLineBreaksAsElements) {
      for (std::size_t i = 0; i < count; ++i) {
        OpenElement("br", true);
        CloseElement(true);
      }
      return;
    }
    OpenElement("span", true);
    PushAttribute("style", "white-space:pre");
    const std::string feeds(std::min(count, kLineFeedsPiece), '\n');
    for (std::size_t left = count; left > 0;) {
      const std::size_t piece = std::min(left, feeds.size());
      PushText(feeds.c_str() + (feeds.size() - piece));
      left -= piece;
    }
    CloseElement(true);
  }
};

}  // namespace

TXmlDocument* tinyxml_CreateDocument() {
  return new (std::nothrow) tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE);
}

void tinyxml_DestroyDocument(TXmlDocument* document) { delete document; }

TXmlElement* tinyxml_CreateElement(TXmlDocument* document, const char* name) { return document->NewElement(name); }

TXmlNode* tinyxml_CreateText(TXmlDocument* document, std::string_view text) {
  // The tree keeps zero-terminated texts: a NUL inside a record text would cut it short.
  std::string value(text);
  value.erase(std::remove(value.begin(), value.end(), '\0'), value.end());
  return document->NewText(value.c_str());
}

TXmlNode* tinyxml_CreateLinesText(TXmlDocument* document, std::string_view text) {
  TXmlNode* node = tinyxml_CreateText(document, text);
  node->SetUserData(LinesMark());
  return node;
}

TXmlNode* tinyxml_CreateDoctype(TXmlDocument* document) { return document->NewUnknown("DOCTYPE html"); }

void tinyxml_Element_SetAttribute(TXmlElement* element, const char* name, std::string_view value) {
  std::string text(value);
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  element->SetAttribute(name, text.c_str());
}

TXmlNode* tinyxml_Node_LinkEndChild(TXmlNode* parent, TXmlNode* child) { return parent->InsertEndChild(child); }

std::string tinyxml_Document_Print(TXmlDocument* document) {
  THtmlPrinter printer;
  document->Print(&printer);
  return std::string(printer.CStr(), static_cast<std::size_t>(std::max(printer.CStrSize() - 1, 0)));
}

namespace {

// Prints into the file through `print`, which gets a stream of its own over a copy of the
// descriptor; raises EOSError when the file cannot be written.
void PrintInto(int fd, const std::string& file_name, const std::function<void(FILE*)>& print) {
  const int own = dup(fd);
  FILE* file = own >= 0 ? fdopen(own, "w") : nullptr;
  if (file == nullptr) {
    const int code = errno;
    if (own >= 0) close(own);
    throw EOSError("Cannot write file \"" + file_name + "\". " + SysErrorMessage(code), code);
  }
  try {
    print(file);
  } catch (...) {
    std::fclose(file);
    throw;
  }
  const bool failed = std::fflush(file) != 0 || std::ferror(file) != 0;
  const int code = errno;
  std::fclose(file);
  if (failed) throw EOSError("Cannot write file \"" + file_name + "\". " + SysErrorMessage(code), code);
}

}  // namespace

bool tinyxml_Document_SaveFile(TXmlDocument* document, const TTargetFolder& folder, const std::string& name,
                               std::string& saved_name, std::string& error) {
  const std::string file_name = folder.Path() + name;
  try {
    // Printed straight into the file: a page of many megabytes is never held as text besides
    // its tree.
    saved_name = folder.SaveNewFile(name, [&](int fd) {
      PrintInto(fd, file_name, [&](FILE* file) {
        THtmlPrinter printer(file);
        document->Print(&printer);
      });
    });
    error.clear();
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool tinyxml_Document_SaveFileWhileBuilding(TXmlDocument* document, TXmlElement* container,
                                            const TTargetFolder& folder, const std::string& name,
                                            const std::function<void(const std::function<void()>& flush)>& build,
                                            std::string& saved_name, std::string& error) {
  const std::string file_name = folder.Path() + name;
  try {
    // The page around the container's content, split where that content goes: a comment
    // stands in for it while the rest is printed (compact printing adds nothing around it).
    const std::string mark = "content-written-while-built";
    tinyxml2::XMLNode* const before = container->LastChild();
    tinyxml2::XMLComment* const stand_in = document->NewComment(mark.c_str());
    container->InsertEndChild(stand_in);
    const std::string page = tinyxml_Document_Print(document);
    container->DeleteChild(stand_in);
    const std::size_t at = page.find("<!--" + mark + "-->");
    if (at == std::string::npos) throw Exception("The page could not be split where its content goes.");
    const std::string_view head(page.data(), at);
    const std::string_view tail(page.data() + at + mark.size() + 7, page.size() - at - mark.size() - 7);
    saved_name = folder.SaveNewFile(name, [&](int fd) {
      PrintInto(fd, file_name, [&](FILE* file) {
        std::fwrite(head.data(), 1, head.size(), file);
        const auto flush = [&] {
          for (;;) {
            tinyxml2::XMLNode* next = before != nullptr ? before->NextSibling() : container->FirstChild();
            if (next == nullptr) break;
            THtmlPrinter printer(file);
            next->Accept(&printer);
            container->DeleteChild(next);
          }
          if (std::ferror(file) != 0) {
            const int code = errno;
            throw EOSError("Cannot write file \"" + file_name + "\". " + SysErrorMessage(code), code);
          }
        };
        build(flush);
        flush();
        std::fwrite(tail.data(), 1, tail.size(), file);
      });
    });
    error.clear();
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}
