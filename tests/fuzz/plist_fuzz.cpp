// Property-list helpers over arbitrary bytes (XML or binary by the signature, and the binary
// parser forced): the tree is walked through every read call, serialised and parsed again. The
// same bytes are read as a list read for what is shown of it: its strings cut short first.
#include <cstddef>
#include <cstdint>
#include <string>

#include "device/plist_helpers.h"
#include "platform/base/plist_text_cut.h"

namespace {

// The string, boolean, integer and date reads run on a node whatever its type, so they also meet
// nodes they don't fit; only then does the type decide whether to go deeper. A null node ends the
// walk, so callers can pass a failed parse. The depth limit of 64 and the 256 children taken per
// container keep the recursion bounded.
void Walk(cdl_plist_t node, int depth) {
  if (node == nullptr || depth > 64) return;
  std::string text;
  PlistGetString(node, "", text);
  std::uint8_t flag = 0;
  cdlapi_plist_get_bool_val(node, &flag);
  std::uint64_t number = 0;
  cdlapi_plist_get_uint_val(node, &number);
  std::int64_t seconds = 0;
  std::int32_t micro = 0;
  cdlapi_plist_get_date_val64(node, &seconds, &micro);
  switch (cdlapi_plist_get_node_type(node)) {
    case CDL_PLIST_ARRAY: {
      const std::uint32_t count = cdlapi_plist_array_get_size(node);
      for (std::uint32_t i = 0; i < count && i < 256; ++i) Walk(cdlapi_plist_array_get_item(node, i), depth + 1);
      break;
    }
    case CDL_PLIST_DICT: {
      PlistDictGetString(node, "Device Name", "", text);
      (void)PlistDictGetBool(node, "IsEncrypted", false);
      (void)PlistDictGetDate(node, "Last Backup Date", 0);
      cdl_plist_dict_iter iter = nullptr;
      cdlapi_plist_dict_new_iter(node, &iter);
      for (int i = 0; i < 256; ++i) {
        // Both start as null on each turn, so a call that sets nothing leaves a null value, which
        // ends the loop. The key is freed before that test, so the last turn frees its key too.
        char* key = nullptr;
        cdl_plist_t value = nullptr;
        cdlapi_plist_dict_next_item(node, iter, &key, &value);
        cdlapi_memory_free(key);
        if (value == nullptr) break;
        Walk(value, depth + 1);
      }
      cdlapi_memory_free(iter);
      break;
    }
    default:
      break;
  }
}

void ParseAndWalk(std::string_view bytes) {
  cdl_plist_t node = nullptr;
  PlistFromBytes(node, bytes);
  const TPlistPtr owned(node);
  Walk(node, 0);
  char* xml = nullptr;
  std::uint32_t length = 0;
  cdlapi_plist_to_xml(node, &xml, &length);
  if (xml != nullptr) {
    cdl_plist_t again = nullptr;
    PlistFromBytes(again, std::string_view(xml, length));
    const TPlistPtr owned_again(again);
    Walk(again, 0);
  }
  cdlapi_memory_free(xml);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ParseAndWalk(bytes);
  // Input without the signature gets it put in front, so "abc" is parsed as "bplist00abc"; input
  // that has it is parsed once.
  std::string binary = bytes.starts_with("bplist00") ? std::string(bytes) : std::string("bplist00").append(bytes);
  if (!bytes.starts_with("bplist00")) ParseAndWalk(binary);

  TXmlPlistTextCutter cutter(7);
  // Two feeds let a tag or a text straddle the border between them: 9 bytes go in as 4 and 5.
  cutter.Feed(bytes.substr(0, bytes.size() / 2));
  cutter.Feed(bytes.substr(bytes.size() / 2));
  ParseAndWalk(cutter.Out());
  // The strings are cut in place, so this must follow the parse of the uncut copy above.
  CutBinaryPlistStrings(std::span(reinterpret_cast<std::uint8_t*>(binary.data()), binary.size()), 7);
  ParseAndWalk(binary);
  return 0;
}
