#include "export/message_export.h"

#include <optional>

#include "device/backup_file.h"
#include "export/export_language.h"
#include "foundation/log.h"
#include "foundation/flags.h"
#include "platform/base/checked_file.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "recovery/parser_helpers.h"

namespace {

constexpr const char* kAttachmentFolder = "Messages";
// The icons the messages page writes into the attachment folder beside the page.
constexpr const char* kVideoIcon = "video.png";
constexpr const char* kAudioIcon = "amr.png";

enum class TAttachmentKind { Picture, HeifPicture, Video, Audio, Other };

TAttachmentKind KindOf(const std::string& name) {
  const std::string ext = ExtractFileExt(name);
  auto is = [&ext](std::string_view e) { return ext.size() == e.size() && StartsText(e, ext); };
  if (is(".jpg") || is(".png") || is(".jpeg")) return TAttachmentKind::Picture;
  if (is(".heic") || is(".heif")) return TAttachmentKind::HeifPicture;
  if (is(".mov") || is(".mp4") || is(".m4v")) return TAttachmentKind::Video;
  if (is(".amr") || is(".m4a")) return TAttachmentKind::Audio;
  return TAttachmentKind::Other;
}

const char* BubbleClass(const TDisplaySMSRecord& row) {
  if (row.IsFromMe == 0) return "triangle-isosceles";
  const std::string service = row.Service;
  return service.size() == 8 && StartsText("imessage", service) ? "triangle-isosceles-map3"
                                                                 : "triangle-isosceles-map2";
}

}  // namespace

TMessageExport::TMessageExport(const std::string& device_name, const TTargetFolder& dest_folder)
    : TMessageExport(device_name, dest_folder, LoadExportLanguage()) {}

TMessageExport::TMessageExport(const std::string& device_name, const std::string& dest_folder,
                               std::unique_ptr<TLanguage> language)
    : TMessageExport(device_name, TTargetFolder::Open(dest_folder), std::move(language)) {}

TMessageExport::TMessageExport(const std::string& device_name, const TTargetFolder& dest_folder,
                               std::unique_ptr<TLanguage> language)
    : TConversationExportBase(std::move(language)),
      DestFolder(dest_folder.Path()),
      attachments_(dest_folder, kAttachmentFolder, {kVideoIcon, kAudioIcon}) {
  const std::string messages = Language->GetMsg("M_Messages", "Messages");
  missing_caption_ = Language->GetMsg("M_AttachMissing", kAttachmentMissingText);
  unshown_caption_ = Language->GetMsg("M_AttachUnshown", kAttachmentUnshownText);
  unreadable_caption_ = Language->GetMsg("M_TextUnreadable", kTextUnreadableText);
  CreateChatPage(messages);
  if (device_name.empty()) {
    AddText(HeadingElement, messages);
  } else {
    // The caption's "%s" is the device name; a caption without one is used as it is.
    AddText(HeadingElement, ReplaceAll(Language->GetMsg("M_MessageTitle", "%s's Messages"), "%s", device_name));
  }
}

void TMessageExport::AddConversation(const std::string& name, std::span<const TDisplaySMSRecord* const> rows) {
  TXmlElement* conversation = AddConversationHead("to: " + name, 27);
  for (const TDisplaySMSRecord* row : rows) {
    if (!row) continue;
    std::optional<std::string> copied;
    std::optional<std::string> shown;
    bool missing = false;
    if (!row->IsText) copied = attachments_.Copy(row->AttachFile, row->AttachName, &missing);
    // A picture a browser does not show (HEIC) gets a JPEG of it beside the copy.
    if (copied && KindOf(row->AttachName) == TAttachmentKind::HeifPicture) shown = AddShownPicture(*row, *copied);
    AddMessage(conversation, *row, copied ? &*copied : nullptr, missing, shown ? &*shown : nullptr);
    if (RowAdded) RowAdded();
  }
}

std::optional<std::string> TMessageExport::AddShownPicture(const TDisplaySMSRecord& row, const std::string& copied_name) {
  if (!MakeJpeg) return std::nullopt;
  std::string bytes;
  {
    // The backup's file once more, checked and bounded as any picture read for showing.
    const TCheckedFile file = OpenBackupFile(row.AttachFile, kMaxShownPictureBytes);
    if (!file.Ok()) return std::nullopt;
    bytes = file.ReadAll();
  }
  const std::string jpeg = MakeJpeg(bytes);
  if (jpeg.empty()) {
    WriteLog("Export: the picture " + row.AttachName + " cannot be shown: it could not be decoded");
    return std::nullopt;
  }
  const std::string stem = copied_name.substr(0, copied_name.size() - ExtractFileExt(copied_name).size());
  return attachments_.Write(jpeg, stem + ".jpg");
}

void TMessageExport::AddMessage(TXmlElement* conversation, const TDisplaySMSRecord& row,
                                const std::string* copied_name, bool missing, const std::string* shown_name) {
  // A carved message whose date is unknown shows none.
  AddDateLine(conversation,
              FormatRecordDate("yyyy-m-d h:mm:ss", false, row.Date, (row.Unknown & kUnknownDate) != 0));
  TXmlElement* bubble = AddBubble(conversation, BubbleClass(row));
  if (!row.IsText) {
    AddAttachmentMarkup(bubble, row, copied_name, shown_name);
    // A part whose file the backup does not hold is said to be missing, not just left unlinked;
    // a picture that cannot be shown is said to be so.
    const bool unshown = copied_name != nullptr && shown_name == nullptr &&
                         KindOf(row.AttachName) == TAttachmentKind::HeifPicture;
    if (missing || unshown) {
      AddElement(bubble, "br");
      TXmlElement* note = AddElement(bubble, "em");
      SetAttribute(note, "class", missing ? "missing" : "unshown");
      AddText(note, missing ? missing_caption_ : unshown_caption_);
    }
    return;
  }
  const std::string text = Trim(RemoveObjectReplacementChar(row.Text));
  if (row.IsFromMe == 0 && row.IsGroup) {
    // A received message of a group chat names its sender.
    std::string sender;
    LookupContactName(nullptr, row.Address, sender);
    AddText(bubble, sender + ":");
    AddElement(bubble, "br");
  }
  if ((row.Unknown & kUnreadableText) != 0 && text.empty()) {
    TXmlElement* note = AddElement(bubble, "em");
    SetAttribute(note, "class", "unreadable");
    AddText(note, unreadable_caption_);
    return;
  }
  AddMessageText(bubble, text);
}

std::string TMessageExport::AttachmentUrl(const std::string& name) const {
  return UrlEncodePathSegment(attachments_.Name()) + "/" + UrlEncodePathSegment(name);
}

void TMessageExport::AddAttachmentMarkup(TXmlElement* bubble, const TDisplaySMSRecord& row,
                                         const std::string* copied_name, const std::string* shown_name) {
  auto icon = [this](TXmlNode* parent, const std::string& src, int size) {
    TXmlElement* img = AddElement(parent, "img");
    SetAttribute(img, "src", src);
    SetAttribute(img, "width", std::to_string(size));
    SetAttribute(img, "height", std::to_string(size));
  };
  switch (KindOf(row.AttachName)) {
    case TAttachmentKind::Picture:
      // The link names the file as written; a picture that was not copied shows its name only.
      if (copied_name) {
        const std::string url = AttachmentUrl(*copied_name);
        TXmlElement* link = AddElement(bubble, "a");
        SetAttribute(link, "href", url);
        icon(link, url, 160);
        AddElement(link, "br");
        AddText(link, row.AttachName);
      } else {
        AddText(bubble, row.AttachName);
      }
      break;
    case TAttachmentKind::HeifPicture:
      // The JPEG made of it shows (and links) the picture; the name links the original as saved.
      if (shown_name) {
        const std::string url = AttachmentUrl(*shown_name);
        TXmlElement* link = AddElement(bubble, "a");
        SetAttribute(link, "href", url);
        icon(link, url, 160);
        AddElement(bubble, "br");
      }
      AddAttachmentName(bubble, row, copied_name);
      break;
    case TAttachmentKind::Video:
      icon(bubble, AttachmentUrl(kVideoIcon), 100);
      AddElement(bubble, "br");
      AddAttachmentName(bubble, row, copied_name);
      break;
    case TAttachmentKind::Audio:
      icon(bubble, AttachmentUrl(kAudioIcon), 100);
      AddElement(bubble, "br");
      AddAttachmentName(bubble, row, copied_name);
      break;
    case TAttachmentKind::Other:
      AddAttachmentName(bubble, row, copied_name);
      break;
  }
}

void TMessageExport::AddAttachmentName(TXmlElement* parent, const TDisplaySMSRecord& row,
                                       const std::string* copied_name) {
  // The copy's name may differ from the record's (made portable, or numbered beside another of
  // its name): the name shown links the file written.
  if (copied_name == nullptr) {
    AddText(parent, row.AttachName);
    return;
  }
  TXmlElement* link = AddElement(parent, "a");
  SetAttribute(link, "href", AttachmentUrl(*copied_name));
  AddText(link, row.AttachName);
}
