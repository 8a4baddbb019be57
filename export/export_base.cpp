/*
 * Builds an HTML page as an element tree and writes it out. An exporter's constructor calls
 * Create, which sets up the skeleton through the virtual BuildDocument; content is then added with
 * the Add methods, and a save or ToHtml turns the tree into text. The two path variants split the
 * path and pass on to the folder variants, which share the saved name and the last error.
 */
#include "export/export_base.h"

#include "foundation/log.h"
#include "foundation/target_folder.h"
#include "platform/base/files.h"

TInfoExportBase::~TInfoExportBase() {
  // Document is null when Create was not reached or failed at its first step. The element pointers
  // are not released one by one; they must not be used after this.
  if (Document) tinyxml_DestroyDocument(Document);
}

// The virtual call reaches only overrides of classes whose construction has begun, so Create
// belongs in the exporter's constructor; called from this base's constructor it would build the
// bare skeleton.
void TInfoExportBase::Create(const std::string& style, const std::string& title) { BuildDocument(style, title); }

void TInfoExportBase::BuildDocument(const std::string& style, const std::string& title) {
  Document = tinyxml_CreateDocument();
  if (!Document) throw EExportError("Create document failed.");
  // Children are written in the order they are linked, so the doctype goes in before the html
  // element.
  tinyxml_Node_LinkEndChild(Document, tinyxml_CreateDoctype(Document));
  RootElement = tinyxml_CreateElement(Document, "html");
  HeadElement = tinyxml_CreateElement(Document, "head");
  BodyElement = tinyxml_CreateElement(Document, "body");
  ContentElement = tinyxml_CreateElement(Document, "div");
  MetaElement = tinyxml_CreateElement(Document, "meta");
  TitleElement = tinyxml_CreateElement(Document, "title");
  StyleElement = tinyxml_CreateElement(Document, "style");

  tinyxml_Node_LinkEndChild(Document, RootElement);
  tinyxml_Node_LinkEndChild(RootElement, HeadElement);
  tinyxml_Node_LinkEndChild(RootElement, BodyElement);
  tinyxml_Element_SetAttribute(RootElement, "lang", "en");
  tinyxml_Node_LinkEndChild(HeadElement, MetaElement);
  tinyxml_Node_LinkEndChild(HeadElement, TitleElement);
  tinyxml_Node_LinkEndChild(HeadElement, StyleElement);
  tinyxml_Element_SetAttribute(MetaElement, "charset", "UTF-8");

  AddText(TitleElement, title);
  // Without a style the element stays in the head, but empty.
  if (!style.empty()) AddText(StyleElement, style);

  TXmlElement* heading = AddElement(BodyElement, "h1");
  SetAttribute(heading, "class", "head");
  AddTextElement(heading, "span", title);
  // The content div was created earlier but is linked only now, so that it follows the heading in
  // the body.
  tinyxml_Node_LinkEndChild(BodyElement, ContentElement);
  tinyxml_Element_SetAttribute(ContentElement, "class", "content");
}

bool TInfoExportBase::SaveInto(const TTargetFolder& folder, const std::string& name) {
  // Cleared first, so that a failed save does not leave the name of an earlier page behind.
  saved_name_.clear();
  if (!Document) {
    last_error_ = "no document";
  } else if (tinyxml_Document_SaveFile(Document, folder, name, saved_name_, last_error_)) {
    return true;
  }
  WriteLog("Export: cannot write " + folder.Path() + name + ": " + last_error_);
  return false;
}

bool TInfoExportBase::SaveIntoWhileBuilding(const TTargetFolder& folder, const std::string& name,
                                            TXmlElement* container,
                                            const std::function<void(const std::function<void()>& flush)>& build) {
  // As in SaveInto, the name is reset before anything can fail. A null container is reported as
  // "no document" as well, and build is then not called.
  saved_name_.clear();
  if (!Document || container == nullptr) {
    last_error_ = "no document";
  } else if (tinyxml_Document_SaveFileWhileBuilding(Document, container, folder, name, build, saved_name_,
                                                    last_error_)) {
    return true;
  }
  WriteLog("Export: cannot write " + folder.Path() + name + ": " + last_error_);
  return false;
}

bool TInfoExportBase::SaveToFile(const std::string& file_name) {
  // The path is cut at its last separator: the front part is opened as the folder, the rest is the
  // wanted file name.
  return SaveInto(TTargetFolder::Open(ExtractFilePath(file_name)), ExtractFileName(file_name));
}

bool TInfoExportBase::SaveToFileWhileBuilding(const std::string& file_name, TXmlElement* container,
                                              const std::function<void(const std::function<void()>& flush)>& build) {
  return SaveIntoWhileBuilding(TTargetFolder::Open(ExtractFilePath(file_name)), ExtractFileName(file_name), container,
                               build);
}

// Gives an empty text instead of printing a null document.
std::string TInfoExportBase::ToHtml() const { return Document ? tinyxml_Document_Print(Document) : std::string(); }

TXmlElement* TInfoExportBase::AddTextElement(TXmlNode* parent, const char* name, std::string_view text) {
  TXmlElement* element = AddElement(parent, name);
  AddText(element, text);
  return element;
}

TXmlElement* TInfoExportBase::AddLinesElement(TXmlNode* parent, const char* name, std::string_view text) {
  TXmlElement* element = AddElement(parent, name);
  AddLines(element, text);
  return element;
}

void TInfoExportBase::AddLines(TXmlNode* parent, std::string_view text) {
  tinyxml_Node_LinkEndChild(parent, tinyxml_CreateLinesText(Document, text));
}

// Nodes are created from Document, so this and the helpers built on it work only after
// BuildDocument has made one.
TXmlElement* TInfoExportBase::AddElement(TXmlNode* parent, const char* name) {
  TXmlElement* element = tinyxml_CreateElement(Document, name);
  tinyxml_Node_LinkEndChild(parent, element);
  return element;
}

void TInfoExportBase::AddText(TXmlNode* parent, std::string_view text) {
  tinyxml_Node_LinkEndChild(parent, tinyxml_CreateText(Document, text));
}

void TInfoExportBase::SetAttribute(TXmlElement* element, const char* name, std::string_view value) {
  tinyxml_Element_SetAttribute(element, name, value);
}
