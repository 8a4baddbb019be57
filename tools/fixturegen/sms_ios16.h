#pragma once
// The message database of iOS 16 (sms.db): table "message" with the columns a phone of that
// system has, whose texts are often only in attributedBody (message.text NULL or ""), around the
// chats, handles, attachments and their joins.
//
// "sms-16" holds the thirteen messages of two conversations that a user of today meets: ten kept,
// six of them with their words only in the attributed body (a text of 2,359 bytes, a mention, a
// link, characters outside the BMP, one of 33,000 bytes, a short one), and three deleted, each
// with its words only there too (the length of the string in each of its forms: one byte, 81 and
// two bytes, 82 and four bytes). One kept message has words in both, different ones: its text
// stands.
//
// "sms-16-hostile" holds, between messages whose bodies read, bodies damaged in every way a
// reader must survive (TBodyFault), kept and deleted, and one whose string holds bytes that are
// no UTF-8; last, kept messages whose bodies hold a giant fault each (GiantBodyFaults).
//
// "sms-16-deleted-unreadable" holds deleted messages whose words cannot be read from what is left
// of them, each between kept ones whose bodies read: one for each fault that leaves no string
// (UnreadableBodyFaults), its text "" (not NULL); then deleted messages whose cell a later message
// took the tail of (SQLite places a new cell at the end of the freed one it fits in), which cuts
// their record inside its body: after the archive's header, inside its class records, just before
// its string (texts NULL and ""), inside a body that is no archive, and, for comparison, inside
// the string, whose start stays. What follows the body (the date above all) is gone with the tail.
//
// Each row's marker starts the words a reader shows (the body's where the text has none); a row
// whose body cannot be read keeps its marker where its string's bytes would be. Every row has a
// date of its own, a minute apart.
#include <cstdint>
#include <string>

#include "tools/fixturegen/fixture_layout.h"
#include "tools/fixturegen/fixture_typedstream.h"
#include "tools/fixturegen/schemas.h"

// The message table of iOS 8 to 10 (51 columns, schema_sms.cpp), with which iOS 16's begins.
const TFixtureLayout& Message51();

enum class TIos16Set { Everyday, Hostile, DeletedUnreadable };

TFixtureRecipe SmsFixtureIos16(const TFixtureOptions& options);
TFixtureRecipe SmsFixtureIos16Hostile(const TFixtureOptions& options);
TFixtureRecipe SmsFixtureIos16DeletedUnreadable(const TFixtureOptions& options);
// Writes the database of a set: every row inserted, then the deleted ones deleted (those whose
// tail a later message takes just before it is inserted).
TFixtureBuild BuildSmsIos16(const TFixtureRecipe& recipe, const std::string& path, TIos16Set set);

// Where a deleted message's record is cut by the later message that took its cell's tail.
enum class TIos16Cut {
  None,
  AfterHeader,   // just after the archive's header ("streamtyped" and its version)
  InClasses,     // half way to the string, inside the class records
  BeforeString,  // three bytes before the string's first byte (its type and length)
  InBody,        // 40 bytes into a body that is no archive
  InString,      // 20 bytes into the string
};

struct TIos16Message {
  bool deleted = false;
  bool from_me = false;
  std::string address;   // the other party's handle
  std::int64_t date = 0;  // seconds since 2001 (the row stores nanoseconds)
  bool text_null = true;  // message.text is NULL (else it holds `text`, "" where it has no words)
  std::string text;
  bool has_body = false;
  std::string body_words;  // the string the attributed body holds
  TBodyFault fault = TBodyFault::None;
  std::string service = "iMessage";
  // Bytes of message.payload_data (0: NULL), so that a cut message's cell is large enough for the
  // later one to take its tail.
  std::size_t payload_bytes = 0;
  // A deleted message whose cell's tail a later message took, and the row of the deleted message
  // whose cell's tail this one takes (-1: none).
  TIos16Cut cut = TIos16Cut::None;
  int takes_tail_of = -1;
  // What a reader shows: the text where it has words, else the body's words; "" where the body
  // cannot be read. A message cut inside its string shows the string's start.
  std::string Shown() const;
};

// The rows of each set, and row n of it.
int FixtureIos16Rows(TIos16Set set);
TIos16Message FixtureIos16Message(TIos16Set set, int n);
inline int FixtureIos16Rows(bool hostile) { return FixtureIos16Rows(hostile ? TIos16Set::Hostile : TIos16Set::Everyday); }
inline TIos16Message FixtureIos16Message(bool hostile, int n) {
  return FixtureIos16Message(hostile ? TIos16Set::Hostile : TIos16Set::Everyday, n);
}
// The bytes of the string a message cut inside it keeps (TIos16Cut::InString).
inline constexpr std::size_t kIos16StringKept = 20;
// The row whose words hold 2,359 bytes (81-form), and the one of 33,000 (82-form), of "sms-16".
inline constexpr int kIos16LongRow = 3;
inline constexpr int kIos16HugeRow = 9;
