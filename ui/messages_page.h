#pragma once
// The messages page: the text messages and attachments of a backup, existing and deleted, as one
// group of rows per conversation, the selected row shown in a detail pane beside the list (a
// speech bubble with the date, the text, a picture, a video still or an attachment icon), and the
// checked rows saved as "Messages.html" with copies of their attachments.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "export/message_export.h"
#include "recovery/display_records.h"
#include "ui/chat_text.h"
#include "ui/grouped_fill.h"
#include "ui/message_export_save.h"
#include "ui/record_page.h"

class TQuickThreadPool;
class TSkImageButton;
class TSkLabel;
class TSkScrollBox;

// Cuts a still picture out of a video file (format "mp4", "mov" or "m4v"): the picture's file
// bytes, empty when none could be made.
using TVideoStillCutter = std::function<std::string(const std::string& file, const std::string& format)>;

class TFrameSMS : public TRecordPage<TDisplaySMSRecord> {
 public:
  explicit TFrameSMS(TComponent* owner);
  ~TFrameSMS() override;

  // Detail pane components.
  TPanel* pnl2 = nullptr;
  TImage* Image_lv_right_line = nullptr;
  TSkScrollBox* skscrlbxText = nullptr;
  TImage* Image_bg1 = nullptr;
  TSkLabel* Label_Date = nullptr;
  TSkImageButton* Image_bg = nullptr;   // bubble of a received message
  TSkImageButton* skbtn_bg2 = nullptr;  // bubble of a sent message
  TSkLabel* Label_content = nullptr;
  TImage* img_1 = nullptr;        // picture attachment
  TImage* img_amr = nullptr;      // audio and other attachments
  TImage* img_default = nullptr;  // video still
  TImage* img_defaul2 = nullptr;  // the default video picture

  void Reset() override;
  void StopLoad() override;
  void CheckAll(bool checked) override;
  void SetLanguage(const std::string& language_name) override;
  int CountDeleted() override;
  int RestoreToDevice(TAMoblieDevice*) override { return 0; }

  // Fills the detail pane for a record (nothing for none). An attachment's picture or a video's
  // still is read and decoded off the window's thread: its box shows a placeholder (blank, or the
  // default video picture) until it comes; choosing another record gives it up.
  void ShowRecord(const TDisplaySMSRecord* record);
  // Whether the pane waits for a picture.
  bool PanePicturePending() const { return picture_pending_; }
  // Shows or hides the pane's labels; hiding also hides the bubbles and pictures.
  void ShowDetailLabels(bool visible);
  const TDisplaySMSRecord* CurrentRecord() const { return current_record_; }
  // A press in the list: a conversation's header row under it (taken at x = 10) shows icon 1 while
  // it is checked, else 0.
  void lvMouseDown(int y);

  // The loaded records the page holds, conversation by conversation in the order of their
  // groups (a stop during the list's fill keeps those of the rows it listed).
  std::span<const TDisplaySMSRecord> Records() const { return {records_->data(), kept_}; }
  // Replaces how video stills are made (the media thumbnail library by default). Called on the
  // pane's picture thread.
  void SetVideoStillCutter(TVideoStillCutter cutter) { cut_still_ = std::move(cutter); }

 protected:
  void BeforeDestruction() override;
  void LoadData() override;
  void FillList() override;
  bool FillListSlice(std::chrono::steady_clock::time_point until) override;
  void ApplyFilter(std::uint8_t mode, const std::string& search_text) override;
  std::string GetSearchHint() override;
  std::string GetNoDataText() override;
  bool IsDeleted(const TDisplaySMSRecord& record) const override;
  int RecordIcon(const TDisplaySMSRecord& record) const override;
  int ExportItem(TDisplaySMSRecord& record) override;
  void CreateExporter() override;
  int SaveExporter() override;
  void DropExporter() override;
  // The rows are only gathered as they are handed; the page and its attachments are written at
  // the end, which takes the rest of the bar.
  int RecordsShareOfExport() const override { return 5; }

 private:
  // The records of one conversation, [begin, end) of the records, and its key (the one of the
  // messages without a party for those).
  struct TConversation {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string key;
  };

  // Puts every record with a row into its conversation's place (see Records) and answers the
  // conversations; the records without a row go last.
  static std::vector<TConversation> GroupByConversation(TDisplaySMSList& records);

  void BuildDetailPane();
  void ClearGroups();
  // Empties the list and the pane, ending a fill under way.
  void ClearRows();
  // Adds the rows of the fill under way, one group per conversation with messages shown, until
  // all are there (true, and the fill ends) or `until` has passed. The first row is chosen and
  // shown once it is there; with none at the end the pane is hidden.
  bool FillRows(std::chrono::steady_clock::time_point until);
  void SelectRow(TListItem* item, bool selected);
  void ShowAttachment(const TDisplaySMSRecord& record);
  // Asks the picture thread for the picture of an attachment's file (a video's still when
  // `video_format` is given) at the box's size; it lands in the box if the pane still waits for
  // it, else the attachment icon (`fallback` the picture of) when it cannot be shown.
  void QueuePanePicture(const std::string& file, const std::string& video_format, TImage* box, TImage* fallback);
  void EnsurePicturePool();
  // The page's words for a text that cannot be read and for the end of a long one.
  std::string unreadable_text_ = kTextUnreadableText;
  std::string saved_whole_text_ = kTextSavedWholeText;
  // The bubble's top: below the date.
  int BubbleTop() const;
  // An attachment's picture (null: none) and its name below it centred on the bubble, and the
  // bubble around them.
  void LayoutCaption(const std::string& text, bool from_me, TImage* picture);
  // The width the pane's contents are laid out in: the panel's, less its scroll bar's room.
  int PaneWidth() const;

  // The group of the messages without a party, shown under the language's word for "unknown"
  // (-1: none).
  int unknown_group_ = -1;
  std::shared_ptr<TDisplaySMSList> records_;
  // The conversations of the records in the order of their groups; the records of the first
  // kept_conversations_ up to kept_ are the page's (the others a stop during the fill dropped).
  std::vector<TConversation> conversations_;
  std::size_t kept_conversations_ = 0;
  std::size_t kept_ = 0;
  std::optional<TGroupedFill> fill_;
  const TDisplaySMSRecord* current_record_ = nullptr;
  TVideoStillCutter cut_still_;
  // The pane's picture thread and the request the pane waits for (0: none); a request made before
  // no longer decodes. The token is gone once the page is being freed.
  struct TToken {};
  std::unique_ptr<TQuickThreadPool> picture_pool_;
  std::shared_ptr<TToken> picture_alive_ = std::make_shared<TToken>();
  std::shared_ptr<std::atomic<std::uint64_t>> picture_wanted_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<std::mutex> picture_decoding_ = std::make_shared<std::mutex>();
  std::uint64_t picture_serial_ = 0;
  bool picture_pending_ = false;
  // Puts what the thread made (null: none) into the box of the request the pane waits for.
  std::function<void(const TGPImage&)> picture_landed_;
  // Gives up the picture the pane waits for.
  void CancelPanePicture();
  std::vector<const TDisplaySMSRecord*> export_rows_;
  bool export_video_ = false;
  bool export_audio_ = false;
};

// The text a message row shows: the cleaned text of a text record (of its first
// kMessageRowTextBytes: a text of any size is listed from its start), the attachment's name of an
// attachment record, the date of a message whose text is unknown (the table had no text column),
// `unreadable` for one whose text cannot be read; empty for a message with a blank text (which
// has no row).
inline constexpr std::size_t kMessageRowTextBytes = kChatRowTextBytes;
std::string MessageRowText(const TDisplaySMSRecord& record, const std::string& unreadable = kTextUnreadableText);
// The text a message's bubble in the pane shows (ChatBubbleText): the cleaned text, of a long one
// its start (at most kMessageBubbleTextBytes and kChatBubbleLines lines) and then `saved_whole`
// with its "%s" the text's whole size ("… 52 MB, saved whole"); `unreadable` for a message whose
// text cannot be read.
inline constexpr std::size_t kMessageBubbleTextBytes = kChatBubbleTextBytes;
std::string MessageBubbleText(const TDisplaySMSRecord& record, const std::string& unreadable,
                              const std::string& saved_whole);
// Whether a message matches a search text: an empty text, or the text (letters compared without
// case) within its name, address, text or attachment name.
bool MessageMatchesSearch(const TDisplaySMSRecord& record, const std::string& search_text);
// The kind of an attachment by its name's extension (compared without case).
enum class TAttachmentKind { Picture, Video, Audio, Other };
TAttachmentKind AttachmentKindOf(const std::string& name);
// The icon of a message's row: 1 deleted, else 0 for a text, 2 a picture, 3 a video, 4 an audio
// attachment and 0 any other (also for no record).
int MessageRecordIcon(const TDisplaySMSRecord* record);
// The order of two message rows of one conversation when the list sorts: an existing message
// before a deleted one, else the earlier first (below 0: `a` first).
int CompareMessageRows(const TDisplaySMSRecord& a, const TDisplaySMSRecord& b);
