#pragma once
// "Messages.html": message conversations as speech bubbles, each attachment copied into the
// folder "Messages" beside the page and shown as a picture link, or a video or audio icon and
// its name, or its name; a name links the copy. A HEIC or HEIF picture, which browsers do not
// show, is copied as it is and shown by a JPEG made of it beside the copy ("IMG_0066.jpg" beside
// "IMG_0066.HEIC"); one that cannot be decoded says so under its name (M_AttachUnshown). The
// page writes the two icons "Messages/video.png" and "Messages/amr.png"; an attachment of either
// name is copied under another. An attachment whose file the backup does not hold shows its
// name and says it is missing (M_AttachMissing). A message whose text cannot be read says so in
// its bubble (M_TextUnreadable).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "export/attachment_folder.h"
#include "export/conversation_export.h"
#include "recovery/display_records.h"

// The default of M_AttachMissing: said under an attachment whose file is not in the backup.
inline constexpr char kAttachmentMissingText[] = "(missing from the backup)";
// The default of M_AttachUnshown: said under a picture attachment that cannot be decoded.
inline constexpr char kAttachmentUnshownText[] = "(this picture cannot be shown; the file is saved as it is)";
// The default of M_TextUnreadable: the bubble of a message whose text is there but cannot be read.
inline constexpr char kTextUnreadableText[] = "[this message's text cannot be read]";
// The default of M_TextSavedWhole: after the start of a long text the messages pane shows, with
// its whole size.
inline constexpr char kTextSavedWholeText[] = "\u2026 %s, saved whole";
// The largest picture attachment read to be shown.
inline constexpr std::uint64_t kMaxShownPictureBytes = std::uint64_t{64} << 20;

class TMessageExport final : public TConversationExportBase {
 public:
  // Loads the user's language for the captions. `dest_folder` is where the page is saved;
  // attachments go to its subfolder "Messages" (made anew: "Messages (2)" where that name is
  // taken, and the page links there).
  TMessageExport(const std::string& device_name, const TTargetFolder& dest_folder);
  // With a language object of the caller's (prefix "Tovalin_Export").
  TMessageExport(const std::string& device_name, const TTargetFolder& dest_folder, std::unique_ptr<TLanguage> language);
  // The same for the folder of a path (opened as a folder the user chose).
  TMessageExport(const std::string& device_name, const std::string& dest_folder, std::unique_ptr<TLanguage> language);

  // One conversation: its caption and its rows in list order.
  void AddConversation(const std::string& name, std::span<const TDisplaySMSRecord* const> rows);

  // Attachments that could not be copied although their file was there.
  int AttachmentFailures() const { return attachments_.Failures(); }
  // The attachment folder: where the page's icons go beside the copies.
  TAttachmentFolder& Attachments() { return attachments_; }

  std::string DestFolder;
  // Makes a JPEG of a picture's bytes (at its own size), "" when they do not decode: given by
  // whoever can decode pictures. Without it a HEIC attachment is only copied (and said unshown).
  std::function<std::string(const std::string& picture)> MakeJpeg;
  // Called as each row of a conversation is added, its attachment copied (and its JPEG made).
  std::function<void()> RowAdded;

 private:
  // A file of the attachment folder as the page links to it.
  std::string AttachmentUrl(const std::string& name) const;
  // `missing`: the attachment's file is not in the backup; `shown_name`: the JPEG made of a
  // picture browsers do not show.
  void AddMessage(TXmlElement* conversation, const TDisplaySMSRecord& row, const std::string* copied_name,
                  bool missing, const std::string* shown_name);
  void AddAttachmentMarkup(TXmlElement* bubble, const TDisplaySMSRecord& row, const std::string* copied_name,
                           const std::string* shown_name);
  // Writes a JPEG of the attachment's picture (at its own size) beside its copy, named after the
  // copy: the name written, or nullopt when it cannot be decoded or written (logged).
  std::optional<std::string> AddShownPicture(const TDisplaySMSRecord& row, const std::string& copied_name);
  // The attachment's name, a link to its copy where one was written.
  void AddAttachmentName(TXmlElement* parent, const TDisplaySMSRecord& row, const std::string* copied_name);

  TAttachmentFolder attachments_;
  std::string missing_caption_;
  std::string unshown_caption_;
  std::string unreadable_caption_;
};
