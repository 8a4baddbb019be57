#pragma once
// The address book's carved values (ABMultiValue) as a contact's fields: a number, an e-mail
// address, an address or an account with its entries, a date, a URL, a related name; whether a
// live contact has one already; and what copies of one value share.
#include <string>
#include <utility>
#include <vector>

#include "recovery/contact_object.h"
#include "recovery/parser_ab_multi_value.h"

// Adds the value to the contact under the label: nothing when its text is no text, a number
// longer than 30 characters or without a digit, or a value the contact has already. `entries`
// are an address's or account's fields (key name, text; a text that is no text is left out).
void AddCarvedValue(TContactObject& contact, const TABMultiValueRecord& value, const std::string& label,
                    const std::vector<std::pair<std::string, std::string>>& entries);

// Whether the live contact has the value: a number by its digits, a text as it is (a text cut
// off: a live one it begins), an address or account by its value's row id.
bool LiveContactHolds(const TContactObject& live, const TABMultiValueRecord& value);

// What copies of one carved value have in common: every column but its row id (its guid is its
// own).
std::string CarvedValueCopyKey(const TABMultiValueRecord& value);

// A text of an address or an account as they are stored: read as text, without a broken
// character (U+FFFD) or a control character.
bool IsCleanEntryText(const std::string& text);
