#pragma once
// The small set of element-tree calls the exporters build their pages with, over tinyxml2.
// Nodes belong to their document: a node made by one of the Create calls is freed with the
// document once linked into it (and with the document's memory pool in any case). Texts and
// attribute values are UTF-8 and kept as given; escaping happens when the page is written.
#include <tinyxml2.h>

#include <functional>
#include <string>
#include <string_view>

class TTargetFolder;

using TXmlDocument = tinyxml2::XMLDocument;
using TXmlElement = tinyxml2::XMLElement;
using TXmlNode = tinyxml2::XMLNode;

// A new empty document; nullptr when it cannot be made.
TXmlDocument* tinyxml_CreateDocument();
// Frees the document and every node made for it.
void tinyxml_DestroyDocument(TXmlDocument* document);
// A new element of the document, not yet linked.
TXmlElement* tinyxml_CreateElement(TXmlDocument* document, const char* name);
// A new text node of the document, not yet linked; "" gives an empty text node.
TXmlNode* tinyxml_CreateText(TXmlDocument* document, std::string_view text);
// A new text node of the document, not yet linked, whose line feeds are written as line breaks:
// each a br element, and a long run of them (more than a few) one span element that keeps them,
// its white-space kept ("pre"), which browsers show as the same empty lines as a br for each.
// However many lines it has, the tree holds it as one node, and a line break costs the page what
// a character costs.
TXmlNode* tinyxml_CreateLinesText(TXmlDocument* document, std::string_view text);
// The "<!DOCTYPE html>" declaration, not yet linked.
TXmlNode* tinyxml_CreateDoctype(TXmlDocument* document);
// Sets or replaces one attribute.
void tinyxml_Element_SetAttribute(TXmlElement* element, const char* name, std::string_view value);
// Appends the child as the parent's last child; the result is the child.
TXmlNode* tinyxml_Node_LinkEndChild(TXmlNode* parent, TXmlNode* child);

// The document as HTML text: every text escaped ("&", "<", ">"), every attribute value in
// double quotes with "&", "<", ">", '"' and "'" escaped; an element other than the void
// elements of HTML (br, img, meta, ...) is always written with its end tag, also when empty; the
// line feeds of a text made by tinyxml_CreateLinesText written as line breaks.
std::string tinyxml_Document_Print(TXmlDocument* document);
// Writes the document as HTML text into the folder as a new file, under `name` or, where that
// name is taken, the next free one (TTargetFolder::SaveNewFile: written under a partial name
// first, never over anything); `saved_name` receives the name written. False when the file
// could not be written; `error` then tells why.
bool tinyxml_Document_SaveFile(TXmlDocument* document, const TTargetFolder& folder, const std::string& name,
                               std::string& saved_name, std::string& error);

// Writes the document as tinyxml_Document_SaveFile does while `build` adds the content of
// `container` (an element of the document): each call of the `flush` that `build` is given
// writes the children added to the container since the last one and frees them, so that a long
// page is never held whole. Children the container had before are written as they stand. The
// file is the same as one written after building the whole tree.
bool tinyxml_Document_SaveFileWhileBuilding(TXmlDocument* document, TXmlElement* container,
                                            const TTargetFolder& folder, const std::string& name,
                                            const std::function<void(const std::function<void()>& flush)>& build,
                                            std::string& saved_name, std::string& error);
