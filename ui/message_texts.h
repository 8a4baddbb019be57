#pragma once
// The default texts of the messages the program reads from its language file: one table, from
// which the English language file is written, so the file and the code name the same keys.
#include <span>
#include <string>

struct TMessageText {
  const char* section;
  const char* key;
  const char* text;
};

std::span<const TMessageText> MessageDefaults();
// The table's text of a key; "" for a key not in the table.
std::string MessageDefault(const std::string& section, const std::string& key);
