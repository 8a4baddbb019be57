/*
 * Opens addresses through the foundation helpers, giving each call a callback that holds its own
 * copy of the address. If opening fails, the callback queues a message box, whose text is built
 * only when the main thread shows it.
 */
#include "ui/open_link.h"

#include "foundation/file_helpers.h"
#include "foundation/web_links.h"
#include "platform/base/main_queue.h"
#include "ui/main_form.h"
#include "ui/message_texts.h"
#include "ui/msg_box.h"

namespace {

constexpr char kMainMessages[] = "Velmora_Main_M";
constexpr char kNotOpened[] = "M_LinkFailed";

}  // namespace

std::string NotOpenedText(const std::string& address) {
  std::string text =
      FormTovalinMain != nullptr ? FormTovalinMain->MainMessage(kNotOpened) : MessageDefault(kMainMessages, kNotOpened);
  const std::size_t at = text.find("%s");
  // A text without the placeholder still shows the address, after a space; otherwise only the
  // first "%s" is replaced, so "No %s here" with "a.b" gives "No a.b here".
  if (at == std::string::npos) return text + " " + address;
  return text.replace(at, 2, address);
}

std::function<void()> SayWhenNotOpened(const std::string& address) {
  return [address] {
    QueueOnMainThread([address] { ShowMsgBox(NotOpenedText(address), "", 0, "", "", true); });
  };
}

void OpenLinkOrSay(const std::string& address) { OpenUrlOrFile(address, "", "", false, SayWhenNotOpened(address)); }

void OpenWebLinkOrSay(const std::string& key) {
  const std::string url = WebLinkUrl(key);
  if (!url.empty()) OpenUrl(url, SayWhenNotOpened(url));
}
