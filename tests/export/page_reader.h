#pragma once
// Reads an exported page back with a strict XML parser, for checks of its structure.
#include <tinyxml2.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/language.h"
#include "platform/base/temp_folder.h"

struct TPage {
  std::string html;
  std::unique_ptr<tinyxml2::XMLDocument> doc;
  const tinyxml2::XMLElement* Root() const { return doc->RootElement(); }
};

// Parses the page; fails the running test when it is no well-formed tree that starts with
// "<!DOCTYPE html>" and has one <html> root.
TPage ParsePage(const std::string& html);

// Every element below `from` (itself included) with that name, and when `cls` is given that
// class, in document order.
std::vector<const tinyxml2::XMLElement*> FindAll(const tinyxml2::XMLElement* from, const char* name,
                                                 const char* cls = nullptr);
const tinyxml2::XMLElement* FindFirst(const tinyxml2::XMLElement* from, const char* name, const char* cls = nullptr);
// The number of elements below `from`, itself included.
int CountElements(const tinyxml2::XMLElement* from);
// All text of the element and its descendants, joined.
std::string TextOf(const tinyxml2::XMLElement* element);
// The names of the element's children, with "#text" for texts.
std::vector<std::string> ChildNames(const tinyxml2::XMLElement* element);

// A language folder in a temporary folder with one file "English.lng" holding `content`,
// loaded into a new language object of the prefix.
class TTestLanguage {
 public:
  TTestLanguage(const std::string& prefix, const std::string& content);
  std::unique_ptr<TLanguage> Make() const;
  TLanguage& Page() { return *page_; }

 private:
  std::string prefix_;
  ScopedTempFolder folder_;
  std::unique_ptr<TLanguage> page_;
};
