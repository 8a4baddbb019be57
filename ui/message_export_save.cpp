#include "ui/message_export_save.h"

#include <map>
#include <vector>

#include "export/message_export.h"
#include "foundation/log.h"
#include "platform/base/files.h"

std::string MessageConversation(const TDisplaySMSRecord& record) {
  const std::string& key = ConversationKey(record);
  return key.empty() ? "unknown" : key;
}

int SaveMessagesHtml(const std::string& folder, const std::string& device_name,
                     std::span<const TDisplaySMSRecord* const> rows) {
  if (!DirectoryExists(folder)) {
    WriteLog("'" + folder + "' is not exist!");
    return static_cast<int>(rows.size());
  }
  TMessageExport exporter(device_name, folder);
  std::vector<std::string> order;
  std::map<std::string, std::vector<const TDisplaySMSRecord*>> conversations;
  for (const TDisplaySMSRecord* row : rows) {
    auto [it, added] = conversations.try_emplace(MessageConversation(*row));
    if (added) order.push_back(it->first);
    it->second.push_back(row);
  }
  for (const std::string& key : order) exporter.AddConversation(key, conversations[key]);
  const bool saved = exporter.SaveToFile(folder + "Messages.html");
  return saved ? exporter.AttachmentFailures() : static_cast<int>(rows.size());
}
