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
