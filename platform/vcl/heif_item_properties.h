#pragma once
// The 'hvcC' properties of a HEIF file's items, read from its boxes as they lie (the file's first
// top-level 'meta' box, its 'iprp' box, the properties of 'ipco' and the associations of every
// 'ipma'): what tells the size each HEVC-coded item is really coded at. Outside bytes: every box
// is held to the one around it and to the file, and each list to what its box holds.
#include <cstdint>
#include <map>
#include <span>
#include <vector>

// Item id -> the content of each 'hvcC' property associated with it (spans into the bytes).
using THvcCOfItems = std::map<std::uint32_t, std::vector<std::span<const std::uint8_t>>>;

// False when the boxes up to the associations cannot be read (a file libheif reads is one this
// reads too).
bool ReadHvcCOfItems(std::span<const std::uint8_t> bytes, THvcCOfItems& items);
