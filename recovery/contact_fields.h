#pragma once
// How the address book's stored texts become a contact's fields, for the live and the carved
// contacts alike: the stored seconds of birthdays and dates, the entries of an address or an
// account by their key's name, and a key-value item.
#include <cstdint>
#include <string>

#include "recovery/contact_object.h"

// The whole seconds of a stored time text, taken as Unix time (see TContactDateObject); 0 (no
// date) for an empty text and for a stored 0: the clock's first second is what an unset date
// holds, never a birthday.
TDateTime StoredSecondsToDate(const std::string& text);
// Sets the address's field that the key names ("Street", "City", "State", "ZIP", "Country",
// "CountryCode", case ignored); other keys are ignored.
void SetAddressField(TContactAddressObject& address, const std::string& key, const std::string& value);
// The same for an account ("username", "service").
void SetIMField(TContactIMObject& account, const std::string& key, const std::string& value);
TContactKeyValueObject KeyValue(std::uint8_t kind, const std::string& label, const std::string& value);
