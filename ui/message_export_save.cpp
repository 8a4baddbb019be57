#include "ui/message_export_save.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "export/message_export.h"
#include "foundation/flags.h"
#include "foundation/gui/picture_decode.h"
#include "foundation/log.h"
#include "foundation/target_folder.h"
#include "platform/base/files.h"
#include "platform/vcl/heif_image.h"
#include "platform/vcl/jpeg_image.h"

std::string HeifPictureAsJpeg(const std::string& picture) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(picture.data()), picture.size());
  int width = 0;
  int height = 0;
  if (!ReadHeifSize(bytes, width, height) || width < 1 || height < 1) return {};
  // At its own size, or fitted to kMaxPageJpegSide: a page's picture, not a copy of the photo
  // (which is saved beside it as it is).
  const int longer = std::max(width, height);
  TPictureRequest request;
  // Both sides are scaled by kMaxPageJpegSide / longer: 8064 x 6048 becomes 4096 x 3072. The
  // product is taken in 64 bits because a side above 524287 times 4096 would overflow an int. The
  // floor of 1 keeps a thin picture from losing a side: 10000 x 2 gives 8192 / 10000 = 0, raised
  // to 1.
  request.Width = longer > kMaxPageJpegSide ? std::max<int>(1, static_cast<int>(std::int64_t{width} * kMaxPageJpegSide / longer)) : width;
  request.Height = longer > kMaxPageJpegSide ? std::max<int>(1, static_cast<int>(std::int64_t{height} * kMaxPageJpegSide / longer)) : height;
  request.Fill = false;
  request.Budget = kPageJpegBudget;
  request.Interrupted = [] { return ScanAborted(); };
  const TDecodedPicture decoded = DecodePicture(bytes, request);
  if (decoded.Outcome != TPictureOutcome::Shown || decoded.Image == nullptr) {
    WriteLog("Export: a HEIF picture cannot be made a JPEG: " + decoded.Why);
    return {};
  }
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(*decoded.Image, kPageJpegQuality);
  return std::string(jpeg.begin(), jpeg.end());
}

std::string MessageConversation(const TDisplaySMSRecord& record) {
  const std::string& key = ConversationKey(record);
  return key.empty() ? "unknown" : key;
}

int SaveMessagesHtml(const TTargetFolder& folder, const std::string& device_name,
                     std::span<const TDisplaySMSRecord* const> rows,
                     const std::function<int(const TTargetFolder& attachments)>& add_to_attachments,
                     const std::function<void(std::size_t done, std::size_t count)>& progress) {
  if (!folder.Ok()) {
    WriteLog("'" + folder.Path() + "' is not exist!");
    return static_cast<int>(rows.size());
  }
  TMessageExport exporter(device_name, folder);
  // A picture browsers do not show (HEIC) goes beside its copy as a JPEG of it.
  exporter.MakeJpeg = HeifPictureAsJpeg;
  std::size_t written = 0;
  if (progress) exporter.RowAdded = [&] { progress(++written, rows.size()); };
  // The map below sorts by key, so this list alone keeps the order in which conversations first
  // appear. Rows of Bo, Al, Bo give Bo, Al here, with both of Bo's rows together.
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
  // Read only after the save, since attachments are handled while the conversations are added
  // inside it.
  int lost = exporter.AttachmentFailures();
  const TTargetFolder& attachments = exporter.Attachments().Target();
  if (add_to_attachments && attachments.Ok()) lost += add_to_attachments(attachments);
  return lost;
}
