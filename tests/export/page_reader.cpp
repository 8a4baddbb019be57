/*
 * Turns an exported page into a tinyxml2 tree and answers questions about its elements, classes
 * and texts. ParsePage checks the frame of the page and keeps the tree in the TPage; the search
 * functions return pointers into that tree, valid only while the TPage lives. The language helper
 * writes its own language file and loads it, so that tests can choose the captions.
 */
#include "tests/export/page_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/test_support.h"

TPage ParsePage(const std::string& html) {
  TPage page;
  page.html = html;
  // Entities are decoded, so tests compare with the plain text. The document is on the heap, and
  // moving the TPage leaves element pointers valid.
  page.doc = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
  EXPECT_EQ(page.doc->Parse(html.data(), html.size()), tinyxml2::XML_SUCCESS) << page.doc->ErrorStr();
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u) << html.substr(0, 40);
  const tinyxml2::XMLNode* first = page.doc->FirstChild();
  // tinyxml2 stores a DOCTYPE as an unknown node.
  EXPECT_TRUE(first && first->ToUnknown());
  const tinyxml2::XMLElement* root = page.doc->RootElement();
  EXPECT_TRUE(root && std::strcmp(root->Name(), "html") == 0);
  if (root) {
    // RootElement gives only the first top-level element, so a second one has to be looked for.
    EXPECT_EQ(root->NextSiblingElement(), nullptr);
  }
  return page;
}

namespace {
// An element is added before its children, which gives document order, and a match does not stop
// the descent. The class must equal the whole attribute: "odd" does not match "odd first".
void Collect(const tinyxml2::XMLElement* e, const char* name, const char* cls,
             std::vector<const tinyxml2::XMLElement*>& out) {
  if (std::strcmp(e->Name(), name) == 0) {
    const char* c = e->Attribute("class");
    if (!cls || (c && std::strcmp(c, cls) == 0)) out.push_back(e);
  }
  for (const auto* child = e->FirstChildElement(); child; child = child->NextSiblingElement()) {
    Collect(child, name, cls, out);
  }
}
}  // namespace

std::vector<const tinyxml2::XMLElement*> FindAll(const tinyxml2::XMLElement* from, const char* name, const char* cls) {
  std::vector<const tinyxml2::XMLElement*> out;
  // A null start gives an empty result, so searches can be nested even when the outer one finds
  // nothing.
  if (from) Collect(from, name, cls, out);
  return out;
}

const tinyxml2::XMLElement* FindFirst(const tinyxml2::XMLElement* from, const char* name, const char* cls) {
  const auto all = FindAll(from, name, cls);
  return all.empty() ? nullptr : all.front();
}

int CountElements(const tinyxml2::XMLElement* from) {
  // Starts at 1 for the element itself: a row with two empty cells gives 3.
  int count = 1;
  for (const auto* child = from->FirstChildElement(); child; child = child->NextSiblingElement()) {
    count += CountElements(child);
  }
  return count;
}

std::string TextOf(const tinyxml2::XMLElement* element) {
  std::string text;
  for (const auto* node = element->FirstChild(); node; node = node->NextSibling()) {
    if (node->ToText()) text += node->Value();
    // An element without text adds nothing, so a, br, b reads as "ab"; ChildNames shows the break.
    if (node->ToElement()) text += TextOf(node->ToElement());
  }
  return text;
}

std::vector<std::string> ChildNames(const tinyxml2::XMLElement* element) {
  std::vector<std::string> names;
  for (const auto* node = element->FirstChild(); node; node = node->NextSibling()) {
    if (node->ToText()) {
      // Indentation between elements is no content.
      if (std::string(node->Value()).find_first_not_of(" \t\r\n") != std::string::npos) names.emplace_back("#text");
    } else if (node->ToElement()) {
      names.emplace_back(node->Value());
    }
  }
  return names;
}

TTestLanguage::TTestLanguage(const std::string& prefix, const std::string& content) : prefix_(prefix) {
  WriteTestFile(folder_.Path() + "English.lng", content);
  // Make reads the file, so it has to be written first.
  page_ = Make();
}

std::unique_ptr<TLanguage> TTestLanguage::Make() const {
  auto language = std::make_unique<TLanguage>(prefix_);
  language->ScanFolder(folder_.Path(), false);
  language->LoadLanguage("English");
  return language;
}
