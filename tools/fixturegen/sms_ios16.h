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

TFixtureRecipe SmsFixtureIos16(const TFixtureOptions& options);
TFixtureRecipe SmsFixtureIos16Hostile(const TFixtureOptions& options);
// Writes the database of either (`hostile`): every row inserted, then the deleted ones deleted.
TFixtureBuild BuildSmsIos16(const TFixtureRecipe& recipe, const std::string& path, bool hostile);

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
  // What a reader shows: the text where it has words, else the body's words; "" where the body
  // cannot be read.
  std::string Shown() const;
};

// The rows of each schema, and row n of it.
int FixtureIos16Rows(bool hostile);
TIos16Message FixtureIos16Message(bool hostile, int n);
// The row whose words hold 2,359 bytes (81-form), and the one of 33,000 (82-form), of "sms-16".
inline constexpr int kIos16LongRow = 3;
inline constexpr int kIos16HugeRow = 9;
