#pragma once
// The base of the HTML exporters: builds the page skeleton as an element tree, gives the
// exporters the elements to hang their content on, and saves the page.
//
//   <!DOCTYPE html>
//   <html lang="en">
//     <head><meta charset="UTF-8"/><title>Title</title><style>Style</style></head>
//     <body><h1 class="head"><span>Title</span></h1><div class="content">...</div></body>
//   </html>
//
// Every record text goes into the tree as a text node and is escaped when the page is
// written; fixed markup (line breaks, links, pictures) is made of elements and attributes.
#include <functional>
#include <string>
#include <string_view>

#include "export/tinyxml_wrapper.h"
#include "platform/base/errors.h"
#include "platform/base/tobject.h"

class TTargetFolder;

class EExportError : public Exception {
 public:
  using Exception::Exception;
};

class TInfoExportBase : public TObject {
 public:
  ~TInfoExportBase() override;
  TInfoExportBase(const TInfoExportBase&) = delete;
  TInfoExportBase& operator=(const TInfoExportBase&) = delete;

  // Writes the page into the folder as a new file: under `name`, or where that name is taken
  // the next free one ("Notes (2).html"), never over anything (SavedName() tells which). False
  // when it could not be written (the reason is logged and kept in LastError()); a caller
  // counts the page as saved only on true.
  [[nodiscard]] bool SaveInto(const TTargetFolder& folder, const std::string& name);
  // Writes the page as SaveInto does while `build` adds the content of `container`: each call
  // of the `flush` it is given writes what was added to the container since and frees it, so
  // that a long page is never held whole (tinyxml_Document_SaveFileWhileBuilding).
  [[nodiscard]] bool SaveIntoWhileBuilding(const TTargetFolder& folder, const std::string& name,
                                           TXmlElement* container,
                                           const std::function<void(const std::function<void()>& flush)>& build);
  // The same into the folder of a path (opened as a folder the user chose) under its name.
  [[nodiscard]] bool SaveToFile(const std::string& file_name);
  [[nodiscard]] bool SaveToFileWhileBuilding(const std::string& file_name, TXmlElement* container,
                                             const std::function<void(const std::function<void()>& flush)>& build);
  const std::string& LastError() const { return last_error_; }
  // The name the last page saved was given.
  const std::string& SavedName() const { return saved_name_; }

  // The page as text, as SaveToFile writes it.
  std::string ToHtml() const;

  // Appends an element with one text node (the empty text when `text` is empty).
  TXmlElement* AddTextElement(TXmlNode* parent, const char* name, std::string_view text);
  // Appends an element whose text is written with a line break for each line feed (br
  // elements; a long run of them one element that browsers show as as many empty lines): the
  // text is one node however many lines it has (tinyxml_CreateLinesText).
  TXmlElement* AddLinesElement(TXmlNode* parent, const char* name, std::string_view text);
  // Appends the text's lines as AddLinesElement does, into `parent` itself.
  void AddLines(TXmlNode* parent, std::string_view text);
  // Appends an element without content.
  TXmlElement* AddElement(TXmlNode* parent, const char* name);
  // Appends a text node.
  void AddText(TXmlNode* parent, std::string_view text);
  void SetAttribute(TXmlElement* element, const char* name, std::string_view value);

  TXmlDocument* Document = nullptr;
  TXmlElement* RootElement = nullptr;  // html
  TXmlElement* HeadElement = nullptr;
  TXmlElement* BodyElement = nullptr;
  TXmlElement* ContentElement = nullptr;  // div class="content": the exporters' content
  TXmlElement* MetaElement = nullptr;
  TXmlElement* TitleElement = nullptr;
  TXmlElement* StyleElement = nullptr;

 protected:
  TInfoExportBase() = default;
  // Builds the page through BuildDocument; an exporter's constructor calls it once it has
  // its title and style. Raises EExportError "Create document failed." when the tree cannot
  // be made.
  void Create(const std::string& style, const std::string& title);
  // Builds the skeleton. Exporters with fixed parts (a table head, a list) call this first
  // and then add their elements.
  virtual void BuildDocument(const std::string& style, const std::string& title);

 private:
  std::string last_error_;
  std::string saved_name_;
};
