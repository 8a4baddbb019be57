#pragma once
// The WhatsApp page: the WhatsApp messages of a backup, existing and deleted, as one group of
// rows per chat partner (the catch-all partner "UnKnown" first), the selected message shown as a
// speech bubble beside the list, and the checked messages saved as "WhatsAppHistory.html".
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/grouped_fill.h"
#include "ui/record_page.h"
#include "ui/whatsapp_chats.h"

class TImageList;
class TkListGroup;
class TSkImageButton;
class TSkLabel;
class TSkScrollBox;

class TFrameWhatsApp : public TRecordPage<TItemInfo> {
 public:
  explicit TFrameWhatsApp(TComponent* owner);
  ~TFrameWhatsApp() override;

  TImageList* ImgListIco = nullptr;      // row icons: 0 deleted, 1 existing
  TImage* Image3 = nullptr;              // background of the record area
  TImage* img_1 = nullptr;               // divider right of the list
  TImage* img_lv_rightline = nullptr;
  TSkScrollBox* skscrlbxMsg = nullptr;  // the pane beside the list: date, bubble and text
  TSkLabel* sklbl_date = nullptr;
  TSkImageButton* skbtn_msg = nullptr;   // bubble of a received message
  TSkImageButton* skbtn_bg2 = nullptr;   // bubble of an own message
  TSkLabel* sklbl_msg = nullptr;

  void Reset() override;
  void StopLoad() override;
  void CheckAll(bool checked) override;
  void SetLanguage(const std::string& language_name) override;
  int CountDeleted() override;
  int RestoreToDevice(TAMoblieDevice*) override { return 0; }

  // Fills the bubble for a message; nothing shown for none.
  void ShowBubble(const TItemInfo* message);
  const TItemInfo* ShownMessage() const { return shown_; }
  // The chat partners of the last load, the catch-all one first.
  const std::vector<std::unique_ptr<TContactInfo>>& Partners() const { return chats_->Partners; }
  // The backup files of the chat databases of the last load (none when there was none).
  const std::vector<std::string>& ChatStoragePaths() const { return chat_storage_paths_; }

  void lvClick();
  void lvItemChecked(TListItem* item);

 protected:
  void LoadData() override;
  void FillList() override;
  bool FillListSlice(std::chrono::steady_clock::time_point until) override;
  void ApplyFilter(std::uint8_t mode, const std::string& search_text) override;
  std::string GetSearchHint() override;
  std::string GetNoDataText() override;
  bool IsDeleted(const TItemInfo& record) const override;
  int ExportItem(TItemInfo& record) override;
  void CreateExporter() override { export_rows_.clear(); }
  int SaveExporter() override;
  void DropExporter() override { export_rows_.clear(); }

 private:
  using TClock = std::chrono::steady_clock;

  void BuildChatPane();
  void ClearRows();
  void SelectRow(TListItem* item, bool selected);
  void BeginFill(std::uint8_t mode, const std::string& search_text);
  // Adds the rows of the fill under way, one group per partner with messages shown, until all
  // are there (true, and the fill ends) or `until` has passed. The first row is selected and
  // shown once it is there; with none at the end the bubble is hidden.
  bool FillRows(TClock::time_point until);
  // A partner's group, as the first (expanded) or a collapsed one.
  TkListGroup* AddChatGroup(const TContactInfo& partner, bool expanded);

  std::unique_ptr<TWhatsappChats> chats_;
  std::optional<TGroupedFill> fill_;
  std::vector<std::string> chat_storage_paths_;
  // The group of the catch-all partner, shown under the language's word for it (-1: none).
  int catch_all_group_ = -1;
  const TItemInfo* shown_ = nullptr;
  std::vector<TItemInfo*> export_rows_;
};
