#include "ui/whatsapp_chats.h"

#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "device/manifest_file.h"
#include "export/whatsapp_export.h"
#include "foundation/flags.h"
#include "foundation/log.h"
#include "platform/base/exception_text.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "recovery/carved_duplicates.h"
#include "recovery/data_category.h"
#include "recovery/database_copy.h"
#include "recovery/live_table.h"
#include "recovery/parser_helpers.h"
#include "recovery/scan_budget.h"
#include "recovery/scan_rows.h"
#include "ui/category_records.h"
#include "ui/chat_bubble.h"

namespace {

bool Aborted() { return ScanAbortFlag.load(std::memory_order_relaxed) != 0; }

// The date a message is shown and compared with, and whether the record lost it.
double ShownDate(std::int32_t from_me, double message_date, double sent_date) {
  return from_me != 0 ? sent_date : message_date;
}
bool ShownDateLost(std::int32_t from_me, std::uint32_t unknown) {
  return (unknown & (from_me != 0 ? TZwamessage::kSentDateUnknown : TZwamessage::kMessageDateUnknown)) != 0;
}

// Text, own-message flag and the date's bits as one key.
std::string DuplicateKey(const std::string& text, const TZwamessage& m) {
  const double date = ShownDate(m.IsFromMe, m.MessageDate, m.SentDate);
  char bits[sizeof date];
  std::memcpy(bits, &date, sizeof date);
  return std::string(bits, sizeof bits) + (m.IsFromMe != 0 ? '1' : '0') + text;
}

}  // namespace

std::vector<std::string> FindChatStorages(const TManifestFile& manifest) {
  std::vector<std::string> files;
  for (const TDomainFile& place : SourceOf(dcWhatsApp).DomainFiles) {
    if (place.Domain[0] == 0) continue;
    const TMFFileNode* node = manifest.FindFile(place.Domain, place.Path);
    if (node != nullptr && !node->BackupFileName.empty()) files.emplace_back(node->BackupFileName);
  }
  return files;
}

std::vector<std::unique_ptr<TContactInfo>> LoadPartners(const std::string& database) {
  std::vector<std::unique_ptr<TContactInfo>> partners;
  partners.push_back(std::make_unique<TContactInfo>(kCatchAllPartner, ""));
  // Layout places of the two columns, for a file whose schema is lost.
  static constexpr TLiveColumn kColumns[] = {{"ZCONTACTJID", 11}, {"ZPARTNERNAME", 13}};
  try {
    TLiveTableReader reader(database);
    if (!reader.HasTable("ZWACHATSESSION")) return partners;
    reader.Read("ZWACHATSESSION", kColumns, [&](const TLiveRow& row) {
      if (Aborted()) return;
      // A chat without a name goes by its address, so its group and its conversation are told apart.
      std::string jid = LiveTrimmedText(row, 0);
      std::string name = LiveTrimmedText(row, 1);
      if (name.empty()) name = jid;
      partners.push_back(std::make_unique<TContactInfo>(std::move(name), std::move(jid)));
    });
  } catch (...) {
    WriteLog("Reading the WhatsApp chat partners failed: " + CurrentExceptionMessage());
  }
  return partners;
}

void MergePartners(std::vector<std::unique_ptr<TContactInfo>>& partners,
                   std::vector<std::unique_ptr<TContactInfo>> more) {
  const auto key = [](const TContactInfo& partner) {
    return partner.ContactJid.empty() ? "name:" + partner.PartnerName : "jid:" + AsciiLower(partner.ContactJid);
  };
  std::unordered_set<std::string> known;
  for (const auto& partner : partners) known.insert(key(*partner));
  for (auto& partner : more)
    if (known.insert(key(*partner)).second) partners.push_back(std::move(partner));
}

void MergeMessages(std::vector<TZwamessage>& records, std::vector<TZwamessage> more) {
  // An existing message that both databases hold is recognised by everything the app stored of
  // it that is read here: sender, receiver, direction, message and sent dates (to the bit) and
  // text. The app's older database is the store it left behind when it moved, so the rows the
  // two share agree in all of these. Two such messages within one database are both kept; the
  // other database's ones are matched with them one for one.
  const auto key = [](const TZwamessage& m) {
    return TRepeatKey()
        .Add(m.FromJid)
        .Add(m.ToJid)
        .Add(m.IsFromMe)
        .Add(m.MessageDate)
        .Add(m.SentDate)
        .Add(m.Text)
        .Take();
  };
  std::unordered_map<std::string, int> held;
  for (const TZwamessage& m : records)
    if (!m.Deleted) ++held[key(m)];
  records.reserve(records.size() + more.size());
  for (TZwamessage& m : more) {
    if (!m.Deleted) {
      const auto it = held.find(key(m));
      if (it != held.end() && it->second > 0) {
        --it->second;
        continue;
      }
    }
    records.push_back(std::move(m));
  }
}

void RemoveDuplicateDeleted(std::vector<TZwamessage>& records) {
  const auto comparable = [](const TZwamessage& m) {
    return !ShownDateLost(m.IsFromMe, m.Unknown) && (m.Unknown & TZwamessage::kFromMeUnknown) == 0;
  };
  const auto cut = [](const TZwamessage& m) { return m.Deleted && (m.Unknown & TZwamessage::kTextCut) != 0; };
  std::unordered_set<std::string> existing;
  // The messages a cut-off copy may repeat, by own-message flag and date.
  std::unordered_multimap<std::string, std::size_t> by_date;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TZwamessage& m = records[i];
    if (!m.Deleted) existing.insert(DuplicateKey(AsciiLower(m.Text), m));
    if (!m.Deleted || comparable(m)) by_date.emplace(DuplicateKey({}, m), i);
  }
  // A cut-off carved text (the other database's copy lost its tail) repeats a message whose
  // text begins with it: an existing one (letters compared without case), a whole carved one or
  // a carved one cut off later.
  const auto repeats_longer = [&](std::size_t i) {
    const TZwamessage& m = records[i];
    const std::size_t length = WithoutFragmentMark(m.Text).size();
    const auto [first, last] = by_date.equal_range(DuplicateKey({}, m));
    for (auto it = first; it != last; ++it) {
      const TZwamessage& other = records[it->second];
      if (it->second == i) continue;
      if (!other.Deleted) {
        if (TextCovers(AsciiLower(other.Text), AsciiLower(m.Text), true)) return true;
      } else if ((!cut(other) || WithoutFragmentMark(other.Text).size() > length) &&
                 TextCovers(other.Text, m.Text, true)) {
        return true;
      }
    }
    return false;
  };
  std::unordered_set<std::string> carved;
  std::vector<bool> drop(records.size(), false);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TZwamessage& m = records[i];
    if (!m.Deleted || !comparable(m)) continue;
    drop[i] = existing.contains(DuplicateKey(AsciiLower(m.Text), m)) || (cut(m) && repeats_longer(i)) ||
              !carved.insert(DuplicateKey(m.Text, m)).second;
  }
  std::vector<TZwamessage> kept;
  kept.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i)
    if (!drop[i]) kept.push_back(std::move(records[i]));
  records = std::move(kept);
}

void GroupMessages(const std::vector<TZwamessage>& records, TWhatsappChats& chats) {
  // Partners by address; a partner without one claims nothing.
  std::unordered_multimap<std::string, TContactInfo*> by_jid;
  TContactInfo* catch_all = nullptr;
  for (const auto& partner : chats.Partners) {
    if (catch_all == nullptr && partner->PartnerName == kCatchAllPartner && partner->ContactJid.empty())
      catch_all = partner.get();
    else if (!partner->ContactJid.empty())
      by_jid.emplace(AsciiLower(partner->ContactJid), partner.get());
  }
  const auto gather = [&](const TZwamessage& m, TContactInfo* partner) {
    auto message = std::make_unique<TItemInfo>();
    message->MessageDate = m.MessageDate;
    message->SentDate = m.SentDate;
    message->FromJid = m.FromJid;
    message->Text = m.Text;
    message->ToJid = m.ToJid;
    message->PartnerJid = partner->PartnerName;
    message->IsFromMe = m.IsFromMe;
    message->Deleted = m.Deleted;
    message->Unknown = m.Unknown;
    partner->Add(message.get());
    chats.Messages.push_back(std::move(message));
  };
  for (const TZwamessage& m : records) {
    if (Aborted()) return;
    bool claimed = false;
    std::unordered_set<TContactInfo*> taken;
    for (const std::string* jid : {&m.FromJid, &m.ToJid}) {
      if (jid->empty()) continue;
      const auto [first, last] = by_jid.equal_range(AsciiLower(*jid));
      for (auto it = first; it != last; ++it) {
        claimed = true;
        if (taken.insert(it->second).second) gather(m, it->second);
      }
    }
    if (!claimed && catch_all != nullptr) gather(m, catch_all);
  }
}

void LoadWhatsappChats(const TManifestFile& manifest, TWhatsappChats& chats, std::vector<std::string>& database_files,
                       const std::function<void(int percent)>& progress, TBudgetAccount* budget) {
  const auto report = [&](int percent) {
    if (progress) progress(percent);
  };
  chats = {};
  database_files = FindChatStorages(manifest);
  std::vector<TZwamessage> records;
  const int count = static_cast<int>(database_files.size());
  for (int i = 0; i < count; ++i) {
    const std::string& file = database_files[static_cast<std::size_t>(i)];
    if (Aborted()) return;
    if (!FileExists(file)) continue;
    // The backup's file is read through a copy of our own.
    const TDatabaseCopy copy(file, "tl_wa_", budget);
    if (!copy.Ok()) {
      copy.Failure().NoteIn(chats.Damage);
      continue;
    }
    auto partners = LoadPartners(copy.Path());
    if (chats.Partners.empty()) {
      chats.Partners = std::move(partners);
    } else {
      MergePartners(chats.Partners, std::move(partners));
    }
    report(10 + 50 * (2 * i + 1) / (2 * count));
    const TBudgetCharge read_in = ChargeFileTo(budget, copy.Path(), "reading in ChatStorage.sqlite");
    TParserWhatsapp parser(copy.Path());
    chats.Damage.Merge(parser.Damage);
    KeepReadableCarvedMessages(parser.Items);
    MergeMessages(records, std::move(parser.Items));
    report(10 + 50 * (i + 1) / count);
  }
  RemoveDuplicateDeleted(records);
  GroupMessages(records, chats);
}

int SaveWhatsappHtml(const TTargetFolder& folder, const std::string& device_name, std::span<TItemInfo* const> messages) {
  TWhatsAppExport exporter;
  exporter.SetDeviceName(device_name);
  std::vector<std::unique_ptr<TContactInfo>> partners;
  std::map<std::string, TContactInfo*> by_name;
  for (TItemInfo* message : messages) {
    TContactInfo*& partner = by_name[message->PartnerJid];
    if (partner == nullptr) {
      partners.push_back(std::make_unique<TContactInfo>(message->PartnerJid, ""));
      partner = partners.back().get();
    }
    partner->Add(message);
  }
  for (const auto& partner : partners) exporter.AddConversation(*partner);
  return SaveDocument(exporter, folder, "WhatsAppHistory.html") ? 0 : static_cast<int>(messages.size());
}

std::string WhatsappDateText(const TItemInfo& message) {
  return FormatRecordDate(kBubbleDateFormat, false, ShownDate(message.IsFromMe, message.MessageDate, message.SentDate),
                          ShownDateLost(message.IsFromMe, message.Unknown));
}

bool WhatsappMatchesSearch(const TItemInfo& message, const std::string& search_text) {
  if (search_text.empty()) return true;
  const std::string needle = AsciiUpper(search_text);
  return AsciiUpper(message.PartnerJid).find(needle) != std::string::npos ||
         AsciiUpper(message.Text).find(needle) != std::string::npos;
}
