/*
 * Lays out chats as nested elements: BuildDocument prepares one list, AddConversationHead appends
 * an entry to it and returns that entry, and the date lines and bubbles of the conversation are
 * appended to the returned element. A message is written as AddDateLine, then AddBubble, then its
 * content into the bubble, since document order is what ties a date to its message.
 */
#include "export/conversation_export.h"

#include "export/style_sheets.h"
#include "platform/base/text.h"
#include "recovery/parser_helpers.h"

TConversationExportBase::TConversationExportBase(std::unique_ptr<TLanguage> language) : Language(std::move(language)) {
  date_caption_ = Language->GetMsg("M_Date", "Date");
  messages_caption_ = Language->GetMsg("M_MessagesText", "Text Messages");
}

void TConversationExportBase::BuildDocument(const std::string& style, const std::string& title) {
  // The base has to run first, because it creates the ContentElement that the list hangs on.
  TInfoExportBase::BuildDocument(style, title);
  DetailElement = AddElement(ContentElement, "div");
  SetAttribute(DetailElement, "class", "detail");
  ListElement = AddElement(DetailElement, "dl");
  HeadingElement = AddElement(ListElement, "dt");
}

void TConversationExportBase::CreateChatPage(const std::string& title) {
  Create(DetailStyleSheet(TDetailStyle::Notes), title);
  // Both bubble sheets follow the page's own style in the head, so their rules win where selectors
  // weigh the same.
  TXmlElement* screen = AddTextElement(HeadElement, "style", BubbleStyleSheet(false));
  SetAttribute(screen, "media", "screen");
  TXmlElement* print = AddTextElement(HeadElement, "style", BubbleStyleSheet(true));
  SetAttribute(print, "media", "print");
}

TXmlElement* TConversationExportBase::AddConversationHead(std::string_view to_text, int dashes) {
  TXmlElement* conversation = AddElement(ListElement, "dd");
  TXmlElement* heading = AddElement(conversation, "p");
  TXmlElement* h3 = AddTextElement(heading, "h3", to_text);
  SetAttribute(h3, "class", "word-break:break-all;word-wrap:break-word");
  // The count must not be negative: the cast would make it an enormous length. With 27, the
  // caption stands between two runs of 27 dashes.
  const std::string line(static_cast<std::size_t>(dashes), '-');
  TXmlElement* separator = AddTextElement(conversation, "p", line + messages_caption_ + line);
  SetAttribute(separator, "class", "date");
  return conversation;
}

void TConversationExportBase::AddDateLine(TXmlElement* conversation, std::string_view date_text) {
  std::string text = date_caption_;
  text += ": ";
  text += date_text;
  TXmlElement* line = AddTextElement(conversation, "p", text);
  SetAttribute(line, "class", "date");
}

void TConversationExportBase::AddMessageText(TXmlElement* bubble, std::string_view text) {
  // Control characters go before the trim, so that blanks they were shielding at either end are
  // trimmed too.
  std::string lines = RemoveControlCharsKeepingLines(text);
  TrimInPlace(lines);
  AddLines(bubble, lines);
}

TXmlElement* TConversationExportBase::AddBubble(TXmlElement* conversation, const char* bubble_class) {
  TXmlElement* bubble = AddElement(conversation, "p");
  SetAttribute(bubble, "class", bubble_class);
  return bubble;
}
