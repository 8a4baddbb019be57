#include "ui/message_export_save.h"

#include <functional>
#include <map>
#include <vector>

#include "export/message_export.h"
#include "foundation/gui/picture_scaling.h"
#include "foundation/log.h"
#include "foundation/target_folder.h"
#include "platform/base/files.h"
#include "platform/base/streams.h"

std::string MessageConversation(const TDisplaySMSRecord& record) {
  const std::string& key = ConversationKey(record);
  return key.empty() ? "unknown" : key;
}

int SaveMessagesHtml(const TTargetFolder& folder, const std::string& device_name,
                     std::span<const TDisplaySMSRecord* const> rows,
                     const std::function<int(const TTargetFolder& attachments)>& add_to_attachments) {
  if (!folder.Ok()) {
    WriteLog("'" + folder.Path() + "' is not exist!");
    return static_cast<int>(rows.size());
  }
  TMessageExport exporter(device_name, folder);
  // A picture browsers do not show (HEIC) goes beside its copy as a JPEG of it.
  exporter.MakeJpeg = [](const std::string& picture) {
    TMemoryStream source;
    source.WriteBuffer(picture.data(), static_cast<std::int32_t>(picture.size()));
    TMemoryStream jpeg;
    if (!ResizeImageToJpeg(source, 0, 0, jpeg)) return std::string();
    return std::string(reinterpret_cast<const char*>(jpeg.Memory()), static_cast<std::size_t>(jpeg.GetSize()));
  };
  std::vector<std::string> order;
  std::map<std::string, std::vector<const TDisplaySMSRecord*>> conversations;
  for (const TDisplaySMSRecord* row : rows) {
    auto [it, added] = conversations.try_emplace(MessageConversation(*row));
    if (added) order.push_back(it->first);
    it->second.push_back(row);
  }
  // Each conversation is written as soon as it is built: the page is never held whole.
  const bool saved = exporter.SaveIntoWhileBuilding(folder, "Messages.html", exporter.ListElement,
                                                    [&](const std::function<void()>& flush) {
                                                      for (const std::string& key : order) {
                                                        exporter.AddConversation(key, conversations[key]);
                                                        flush();
                                                      }
                                                    });
  if (!saved) return static_cast<int>(rows.size());
  int lost = exporter.AttachmentFailures();
  const TTargetFolder& attachments = exporter.Attachments().Target();
  if (add_to_attachments && attachments.Ok()) lost += add_to_attachments(attachments);
  return lost;
}
