/*
 * Turns the texts of stored entries into contact fields: a time becomes a date value or 0, and
 * each key of an address or account fills at most one member of the object passed in, so a caller
 * builds it up over several calls.
 */
#include "recovery/contact_fields.h"

#include <optional>

#include "platform/base/datetime.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "recovery/source_helpers.h"

TDateTime StoredSecondsToDate(const std::string& text) {
  if (text.empty()) return 0;
  const double seconds = StrToFloatDef(Trim(text), 0);
  const std::optional<std::int64_t> whole = WholeDateSeconds(seconds);
  // A text that is no number became 0 above, so it ends here as no date too.
  if (!whole || *whole == 0) return 0;
  TDateTime value = 0;
  WholeSecondsToDateTime(seconds, 0, value);
  return value;
}

// A key that comes twice overwrites: the last value stays, even an empty one. Label and UID are
// not touched here.
void SetAddressField(TContactAddressObject& address, const std::string& key, const std::string& value) {
  if (SameText(key, "Country")) {
    address.Country = value;
  } else if (SameText(key, "Street")) {
    address.Street = value;
  } else if (SameText(key, "State")) {
    address.State = value;
  } else if (SameText(key, "City")) {
    address.City = value;
  } else if (SameText(key, "ZIP")) {
    address.ZIP = value;
  } else if (SameText(key, "CountryCode")) {
    address.CountryCode = value;
  }
}

void SetIMField(TContactIMObject& account, const std::string& key, const std::string& value) {
  if (SameText(key, "username")) {
    account.UserName = value;
  } else if (SameText(key, "service")) {
    account.Service = value;
  }
}

TContactKeyValueObject KeyValue(std::uint8_t kind, const std::string& label, const std::string& value) {
  TContactKeyValueObject item;
  item.Kind = kind;
  item.Label = label;
  item.Value = value;
  return item;
}
