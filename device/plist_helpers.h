#pragma once
// The routines every reader of property lists goes through: a file or a byte buffer to a node
// tree (binary or XML chosen by the signature), a tree to an XML file, and strings, Booleans
// and dates out of dictionaries with a default for what is missing. None of them raises for a
// missing key, a wrong node type or bytes that do not parse; only a failed XML file write is
// raised.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/checked_file.h"
#include "platform/base/plist_nesting.h"
#include "platform/devicebackup/cdlapi.h"

// Owns a root node and frees it on every path.
struct TPlistDeleter {
  void operator()(cdl_plist_node* node) const { cdlapi_plist_free(node); }
};
using TPlistPtr = std::unique_ptr<cdl_plist_node, TPlistDeleter>;

// Files larger than this are not read into memory as a property list.
constexpr std::int64_t kMaxPlistFileBytes = static_cast<std::int64_t>(kMaxPropertyListFileBytes);

// node := the parsed tree, or null when the bytes do not parse. Bytes longer than 8 that begin
// with "bplist00" are parsed as a binary list, everything else as XML. A list nested deeper
// than kMaxPlistNesting levels or parsing into more than kMaxPlistNodes nodes is never handed
// to the parser: it is logged ("Property list refused: nested deeper than 256 levels") and
// gives no node. Always true.
bool PlistFromBytes(cdl_plist_t& node, std::span<const std::uint8_t> bytes);
bool PlistFromBytes(cdl_plist_t& node, std::string_view bytes);

// False for an empty name or a file that cannot be read (missing; a link, FIFO, device or
// folder; larger than kMaxPlistFileBytes: these refusals are logged), with node null; otherwise
// PlistFromBytes over the whole file and true, also when the parse failed.
bool PlistFromFile(cdl_plist_t& node, const std::string& file_name);

// How much of each string a list read for what is shown of it keeps: far more than a line
// shows, even of characters written as entity references.
constexpr std::size_t kMaxShownPlistTextBytes = std::size_t{64} << 10;

// PlistFromFile for a list read for what a window shows of it (a backup's name, version, date,
// whether it is encrypted): every string keeps its first kMaxShownPlistTextBytes bytes as the
// file holds them (never a character cut in two), so a list whose texts run to megabytes is
// read, parsed and kept at what a list of short texts costs. The rest is as the file holds it.
bool PlistFromFileShown(cdl_plist_t& node, const std::string& file_name);

// Writes the node's XML serialisation (no byte-order mark) to the file, replacing it as a
// whole: 0. An empty serialisation writes nothing: -1. A failed write raises EOSError.
int PlistSaveToXmlFile(cdl_plist_t node, const std::string& file_name);

// The node's string value; the default when it holds no string. Invalid UTF-8 bytes become
// U+FFFD.
void PlistGetString(cdl_plist_t node, const std::string& fallback, std::string& text);
// text := the string under the key (the empty key looks up the empty key), else the default.
void PlistDictGetString(cdl_plist_t dict, const std::string& key, const std::string& fallback, std::string& text);
// The default when the key is missing, otherwise whether the value's Boolean byte is non-zero
// (a value that is no Boolean reads as false).
bool PlistDictGetBool(cdl_plist_t dict, const std::string& key, bool fallback);
// The default when the key is missing, otherwise the value's date in whole seconds since
// 2001-01-01 00:00:00 UTC (0 for a value that is no date). Add kAppleEpochUnixSeconds for Unix time.
std::int64_t PlistDictGetDate(cdl_plist_t dict, const std::string& key, std::int64_t fallback);
