#pragma once
// The rows of the address book's full-text table as evidence of what belongs together: each row
// is one person's (its row id the person's, where it survived) and holds the person's names and
// company beside the texts of its values (numbers, e-mail addresses, addresses, accounts). The
// values' texts are indexed by word, so that the rows holding a number or an address's parts are
// found without reading every row.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TParserABFullText;

// The texts a person and its full-text row share: its first, last and middle name and its
// company; "" when one of them is cut off or all are empty.
std::string PersonTextKey(const std::string& first, const std::string& last, const std::string& middle,
                          const std::string& organization);

// The words of texts (split at ASCII blanks and punctuation) and the rows whose texts hold each.
class TWordIndex {
 public:
  void Add(std::size_t row, std::string_view text);
  // The rows that hold the text's rarest word (nullptr when a word is in none): the rows that
  // may hold the whole text.
  const std::vector<std::size_t>* Candidates(std::string_view text) const;

 private:
  std::unordered_map<std::string, std::vector<std::size_t>> rows_of_;
};

// A full-text row's texts that matter here.
struct TFullTextRow {
  std::int64_t row_id = 0;  // 0 when lost
  std::string text_key;     // PersonTextKey
  std::string address;
  std::string accounts;
  // Its row id is lost and a live person has its texts: it may be that person's older row, so
  // it is no evidence of a deleted one where a live person has the texts it would prove.
  bool maybe_live = false;
};

struct TFullTextRows {
  // Reads the carved rows; `live_keys` are the live persons' text keys.
  void Read(const TParserABFullText& carver, const std::unordered_set<std::string>& live_keys);

  std::vector<TFullTextRow> rows;
  TWordIndex numbers;    // each run of digits of a row's numbers
  TWordIndex emails;     // its e-mail addresses, lower case
  TWordIndex addresses;  // the words of its addresses and accounts
};
