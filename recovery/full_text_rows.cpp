/*
 * Turns carved rows of the address book's full-text table into rows with a name key, and indexes
 * the words of their numbers, e-mail addresses and addresses. Read does both in one pass, and a
 * row's position in rows is the number the indexes list it under. Candidates only narrows a
 * search; the rows it gives may still lack part of the text.
 */
#include "recovery/full_text_rows.h"

#include <cctype>

#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "recovery/carved_marks.h"
#include "recovery/parser_ab_full_text.h"
#include "recovery/source_helpers.h"

namespace {

template <typename TFn>
void ForEachWord(std::string_view text, TFn&& fn) {
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const auto c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    const bool separator = i == text.size() || (c < 0x80 && !std::isalnum(c) && c != '@' && c != '_');
    if (!separator) continue;
    if (i > begin) fn(text.substr(begin, i - begin));
    begin = i + 1;
  }
}

}  // namespace

std::string PersonTextKey(const std::string& first, const std::string& last, const std::string& middle,
                          const std::string& organization) {
  for (const std::string* text : {&first, &last, &middle, &organization})
    if (IsFragmentText(*text)) return {};
  if (first.empty() && last.empty() && middle.empty() && organization.empty()) return {};
  // The separator keeps equal texts in different fields apart: "Ann" as a first name and "Ann" as
  // a last name give different keys.
  return Trim(first) + '\x1F' + Trim(last) + '\x1F' + Trim(middle) + '\x1F' + Trim(organization);
}

void TWordIndex::Add(std::size_t row, std::string_view text) {
  ForEachWord(text, [&](std::string_view word) {
    std::vector<std::size_t>& rows = rows_of_[std::string(word)];
    // Read adds rows in ascending order, so checking the last entry is enough to list a row once
    // per word.
    if (rows.empty() || rows.back() != row) rows.push_back(row);
  });
}

const std::vector<std::size_t>* TWordIndex::Candidates(std::string_view text) const {
  const std::vector<std::size_t>* fewest = nullptr;
  bool missing = false, any = false;
  ForEachWord(text, [&](std::string_view word) {
    any = true;
    const auto it = rows_of_.find(std::string(word));
    if (it == rows_of_.end()) {
      missing = true;
    } else if (fewest == nullptr || it->second.size() < fewest->size()) {
      fewest = &it->second;
    }
  });
  // One word found nowhere rules out all rows; a text without words gives nullptr too.
  return missing || !any ? nullptr : fewest;
}

void TFullTextRows::Read(const TParserABFullText& carver, const std::unordered_set<std::string>& live_keys) {
  const auto column = [&](const TABFullTextRecord& record, const char* name) {
    const int at = carver.Column(name);
    return at > 0 && at < static_cast<int>(record.Texts.size())
               ? StripControlCharacters(record.Texts[static_cast<std::size_t>(at)])
               : std::string();
  };
  for (const TABFullTextRecord& record : carver.Records()) {
    TFullTextRow row;
    row.row_id = record.RowId;
    row.text_key = PersonTextKey(column(record, "First"), column(record, "Last"), column(record, "Middle"),
                                 column(record, "Organization"));
    std::string digits;
    // Other characters become blanks and split the number into runs: "+1 (555) 010-9999" is
    // indexed as 1, 555, 010 and 9999.
    for (const char c : column(record, "Phone")) digits += (c >= '0' && c <= '9') ? c : ' ';
    // rows.size() is the position this row takes at the push_back below, so the push must come
    // after the Add calls.
    numbers.Add(rows.size(), digits);
    emails.Add(rows.size(), AsciiLower(column(record, "Email")));
    row.address = column(record, "Address");
    row.accounts = column(record, "IM");
    addresses.Add(rows.size(), row.address);
    addresses.Add(rows.size(), row.accounts);
    row.maybe_live = row.row_id <= 0 && live_keys.count(row.text_key) != 0;
    rows.push_back(std::move(row));
  }
}
