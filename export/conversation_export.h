#pragma once
// Pages that write chats as speech bubbles: one list whose heading names the device, then per
// conversation a dd with the partner's name, a separator line, and per message a date line
// and a bubble.
#include <memory>
#include <string>
#include <string_view>

#include "export/export_base.h"
#include "foundation/language.h"

class TConversationExportBase : public TInfoExportBase {
 public:
  std::unique_ptr<TLanguage> Language;  // owned: prefix "Tovalin_Export"
  TXmlElement* DetailElement = nullptr;   // div class="detail"
  TXmlElement* ListElement = nullptr;     // dl
  TXmlElement* HeadingElement = nullptr;  // dt

 protected:
  explicit TConversationExportBase(std::unique_ptr<TLanguage> language);
  void BuildDocument(const std::string& style, const std::string& title) override;
  // Builds the page with the notes style and the title, then adds the bubble style sheets for
  // the screen and for print.
  void CreateChatPage(const std::string& title);

  // Appends the conversation's dd: the heading paragraph with `to_text`, then the separator
  // made of `dashes` dashes around the M_MessagesText caption.
  TXmlElement* AddConversationHead(std::string_view to_text, int dashes);
  // Appends the date paragraph of one message.
  void AddDateLine(TXmlElement* conversation, std::string_view date_text);
  // Appends the bubble paragraph of one message.
  TXmlElement* AddBubble(TXmlElement* conversation, const char* bubble_class);
  // Appends a message's text to its bubble as the detail panes show it: each line apart (a line
  // break between), the other control characters removed (RemoveControlCharsKeepingLines), without
  // the blanks and line breaks at its start and end.
  void AddMessageText(TXmlElement* bubble, std::string_view text);

 private:
  std::string date_caption_;
  std::string messages_caption_;
};
