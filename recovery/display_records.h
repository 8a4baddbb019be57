#pragma once
// The display records: one shown row each of the messages, calendar, call-log and WhatsApp
// pages, with the deleted mark. The scan threads create them, the category jobs sort them, the
// pages show them and the HTML exporters write them. Dates are seconds as stored by the
// device: Apple absolute time (since 2001-01-01 UTC) unless a field says otherwise.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/shared_text.h"

// The fields of a shown row that a carved record could not give: their bytes were overwritten
// or lay beyond the record's bytes, or a date held no time these devices can have written.
// Such a field is shown and saved empty, never as a value (a date of 2001-01-01, say). A text
// that is only the start of the record's text ends with "…" instead.
enum TUnknownField : std::uint32_t {
  kUnknownDate = 1 << 0,       // a message's or call's date, an event's start
  kUnknownEndDate = 1 << 1,    // an event's end
  kUnknownDirection = 1 << 2,  // sent or received, outgoing or incoming
  kUnknownService = 1 << 3,
  kUnknownDuration = 1 << 4,
  kUnknownCompletion = 1 << 5,  // whether a reminder is done
  kUnknownAllDay = 1 << 6,
  kUnknownCalendar = 1 << 7,
  // A message's text: the table has no text column (renamed or dropped), so the row is listed
  // with the rest of what is known of the message.
  kUnknownText = 1 << 8,
  // A message's text: its attributed body is there but cannot be read (a damaged or hostile
  // archive), kept or deleted; the row is listed, saying its text cannot be read.
  kUnreadableText = 1 << 9,
};

// One row of the messages page: a message text or one attachment of a message.
struct TDisplaySMSRecord {
  std::string Name;     // contact name of the other party, or a named group chat's title
  std::string Address;  // the other party's address (phone number or e-mail)
  // The message text as stored (attachment placeholders included); a message's attachment rows
  // share its text row's.
  TSharedText Text;
  double Date = 0;      // the message date
  // Row id of the chat the message belongs to; -1 when the address came from the handle
  // table and no chat matched; 0 when neither is known.
  std::int64_t ChatId = 0;
  std::int32_t IsFromMe = 0;  // nonzero for sent messages
  std::string Service;        // the message service name as stored
  bool Deleted = false;       // the message was carved out of free space
  bool IsText = true;         // true for a text row, false for an attachment row
  std::string AttachName;     // attachment rows: the attachment's file name
  std::string AttachFile;     // attachment rows: its file in the backup folder ("" when not found)
  bool Checked = true;        // the row starts checked
  bool IsGroup = false;       // an existing message of a chat that has room names
  std::uint32_t Unknown = 0;  // TUnknownField bits
};

// One calendar event or reminder.
struct TDisplayCalendar {
  std::string Title;            // the item's summary, cleaned
  std::string CalendarName;     // "Calendar", "Reminders" or the calendar's title
  double StartDate = 0;         // 0 when none or out of range
  double EndDate = 0;           // 0 when none or out of range
  std::int32_t EntityType = 0;  // 3 is a reminder
  double CompletionDate = 0;    // 0 when none
  std::string Description;
  std::int64_t CalendarId = 0;  // row id of its calendar
  std::int32_t AllDay = 0;
  bool Deleted = false;
  bool Checked = false;       // kept by the page (check state of its list row)
  std::uint32_t Unknown = 0;  // TUnknownField bits
};

// One call.
struct TDisplayCallHistory {
  std::string Name;    // contact name for the number
  std::string Number;  // the number or address
  // Call date: Apple absolute time for the newer layout, Unix time for the layout below iOS 8.
  double Date = 0;
  double Duration = 0;        // seconds
  std::int32_t Outgoing = 0;  // nonzero is shown as an outgoing call
  bool Deleted = false;
  bool Checked = false;       // kept by the page
  std::uint32_t Unknown = 0;  // TUnknownField bits
};

// One WhatsApp message.
struct TDisplayWhatsapp {
  std::string Name = "unknown";
  double Date = 0;      // the message date
  std::string Partner;  // the sender's JID, or the receiver's when the sender's is empty
  std::string Text;
  bool Deleted = false;
  std::uint32_t Unknown = 0;  // TUnknownField bits
};

// The lists a page owns and a scan fills.
using TDisplaySMSList = std::vector<TDisplaySMSRecord>;
using TDisplayCalendarList = std::vector<TDisplayCalendar>;
using TDisplayCallHistoryList = std::vector<TDisplayCallHistory>;
using TDisplayWhatsappList = std::vector<TDisplayWhatsapp>;

// The record lists of a scan; the one of the scanned category is filled. Shared with the page
// that shows them, so a list outlives whichever of the two lets go of it last.
struct TDisplayRecordLists {
  std::shared_ptr<TDisplaySMSList> Messages;
  std::shared_ptr<TDisplayCalendarList> Calendar;
  std::shared_ptr<TDisplayCallHistoryList> Calls;
  std::shared_ptr<TDisplayWhatsappList> Whatsapp;
};

// The conversation a message row is grouped under: its name, or its address when the name is
// empty.
inline const std::string& ConversationKey(const TDisplaySMSRecord& record) {
  return record.Name.empty() ? record.Address : record.Name;
}
