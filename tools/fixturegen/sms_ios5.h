#pragma once
// The message database of iOS 5 (sms.db before the handle and chat tables), as the phone's
// CREATE statements lay it out: table "message" of 33 columns with the other party's address
// on each row, SMS dated in seconds since 1970 with the direction in `flags`, iMessages in the
// `madrid_*` columns (is_madrid 1, dated in seconds since 2001, the address in madrid_handle,
// the direction in madrid_flags), conversations in msg_group with their members in
// group_member, the parts of an MMS in msg_pieces (a text/plain part's text in `data`, a
// picture part's place in the phone's files), iMessage attachments in madrid_attachment. The
// phone's triggers stand as it writes them, with its read(flags) defined for the build.
//
// Rows of every kind are deleted into every free area: SMS, MMS (their parts go with them, as
// the phone's trigger deletes them), iMessages, and short replies of signs alone ("?", ":)").
// The marker of each row lies in its `subject`, so that texts read as people write them; each
// row has a date of its own (early 2012) by which a reader's message is told. Two persons'
// numbers are written two ways in their conversation (FixtureIos5WrittenAddress).
#include <cstdint>
#include <string>

#include "tools/fixturegen/schemas.h"

enum class TIos5MessageKind { Sms, Mms, IMessage, GroupMms };

TFixtureRecipe SmsFixtureIos5(const TFixtureOptions& options);

TIos5MessageKind FixtureIos5Kind(int n);
bool FixtureIos5FromMe(int n);
// The date as a reader shows it: seconds since 2001-01-01 UTC (the row stores an SMS's in
// seconds since 1970).
std::int64_t FixtureIos5AppleDate(int n);
// The address of the conversation of a message to or from one person, as its group's member
// holds it ("" for a group MMS).
std::string FixtureIos5Address(int n);
// The address the message's row itself holds: for two persons the SMS and MMS they were sent
// write it as typed ("(555) 010-0102"), those they sent and their iMessages as the network gives
// it ("+15550100102"); a received group MMS names its sender, a sent one nobody.
std::string FixtureIos5WrittenAddress(int n);
// Whether the message's person is one of those two.
bool FixtureIos5WrittenTwoWays(int n);
// The group MMS's members' addresses.
std::string FixtureIos5GroupMember(int member);
// The text a reader shows: the row's text, or an MMS's text part. Short replies of signs
// alone ("?", ":)", "…", the private-use logo) stand among them.
std::string FixtureIos5Text(int n);
// Whether the row's text is a short reply of signs alone.
bool FixtureIos5IsShortReply(int n);
// The name of the picture of an MMS or iMessage with one ("" without).
std::string FixtureIos5PictureName(int n);

// The same layout holding one received MMS (no text of its own) of many parts: `rows` text parts
// (3,000 by default) of some two hundred bytes each, then as many picture parts; nothing deleted.
TFixtureRecipe SmsFixtureIos5ManyParts(const TFixtureOptions& options);
// Text part i's text and file name, and picture part i's file name.
std::string FixtureManyPartsText(int part);
std::string FixtureManyPartsTextName(int part);
std::string FixtureManyPartsPictureName(int part);
