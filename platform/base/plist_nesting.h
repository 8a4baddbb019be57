#pragma once
// The shape of a property list, checked before a parser sees it. libplist parses, copies,
// writes and frees its trees recursively, and expands a binary list's shared objects into a
// tree: a list nested a hundred thousand levels deep overflows the stack, and a small binary
// list whose containers refer to one another many times over expands beyond any memory. Both
// are found here by a walk of the bytes with a bounded stack of its own.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// How deep containers (arrays, dictionaries, sets) may nest: far more than any real list.
inline constexpr int kMaxPlistNesting = 256;
// How many nodes a list may parse into (every reference of a binary list counted once more).
inline constexpr std::uint64_t kMaxPlistNodes = 4ULL << 20;

// "" when the list stays within the limits; else why not ("nested deeper than 256 levels").
// max_nodes lowers the node limit for kinds of list that are small by nature.
// A binary list ("bplist00" and more) is walked from its top object the way the parser walks
// it; structure the walk cannot follow (an offset or a reference out of range) is refused as
// well. Any other bytes are taken as XML, whose elements are counted: their nesting and their
// number.
std::string CheckPlistNesting(std::span<const std::uint8_t> bytes, std::uint64_t max_nodes = kMaxPlistNodes);
std::string CheckPlistNesting(std::string_view bytes, std::uint64_t max_nodes = kMaxPlistNodes);
