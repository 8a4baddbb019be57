/*
 * Exercises the C interface for property lists: parsing XML and binary input, reading values,
 * iterating, building trees and writing them out. Most tests parse one fixed dictionary and look
 * at its nodes, which belong to the tree and end with it. Texts, iterators and XML buffers handed
 * out by the calls belong to the caller and go back through cdlapi_memory_free. Calls report
 * failure through their outputs, so the tests fill these with other values first where they check
 * that a call clears them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/devicebackup/cdlapi.h"

namespace {

// One entry for each value kind the tests read back. The tests depend on these keys and values,
// and the iteration test lists all five pairs.
constexpr const char* kXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
    "<key>Name</key><string>Anna</string>"
    "<key>Count</key><integer>42</integer>"
    "<key>On</key><true/>"
    "<key>When</key><date>2016-01-01T00:00:00Z</date>"
    "<key>List</key><array><string>a</string><string>b</string></array>"
    "</dict></plist>";

// Frees a whole tree at the end of the scope, also when an ASSERT leaves the test early. It must
// hold a root, as freeing a node inside a tree does nothing. A null node is allowed.
struct Owned {
  cdl_plist_t node = nullptr;
  ~Owned() { cdlapi_plist_free(node); }
};

// The returned node is the one held by the owner, so it is valid only as long as the owner lives.
cdl_plist_t Parse(Owned& owned) {
  cdlapi_plist_from_xml(kXml, static_cast<uint32_t>(std::strlen(kXml)), &owned.node);
  return owned.node;
}

}  // namespace

TEST(Cdlapi, ReadsEveryValueKindOfAParsedDictionary) {
  Owned tree;
  const cdl_plist_t dict = Parse(tree);
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(cdlapi_plist_get_node_type(dict), CDL_PLIST_DICT);

  char* text = nullptr;
  cdlapi_plist_get_string_val(cdlapi_plist_dict_get_item(dict, "Name"), &text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Anna");
  // The getter hands out a copy that the caller must free; the node keeps its own text.
  cdlapi_memory_free(text);

  uint64_t number = 0;
  cdlapi_plist_get_uint_val(cdlapi_plist_dict_get_item(dict, "Count"), &number);
  EXPECT_EQ(number, 42u);
  EXPECT_EQ(cdlapi_plist_get_node_type(cdlapi_plist_dict_get_item(dict, "Count")), CDL_PLIST_UINT);

  uint8_t flag = 0;
  cdlapi_plist_get_bool_val(cdlapi_plist_dict_get_item(dict, "On"), &flag);
  EXPECT_NE(flag, 0);

  int64_t seconds = -1;
  int32_t micro = -1;
  cdlapi_plist_get_date_val64(cdlapi_plist_dict_get_item(dict, "When"), &seconds, &micro);
  // Property list dates count from 2001 and Unix time from 1970, which lie 978307200 seconds
  // apart: the result is 473299200.
  EXPECT_EQ(seconds, 1451606400 - 978307200);  // 2016-01-01 in seconds since 2001
  EXPECT_EQ(micro, 0);

  const cdl_plist_t list = cdlapi_plist_dict_get_item(dict, "List");
  EXPECT_EQ(cdlapi_plist_get_node_type(list), CDL_PLIST_ARRAY);
  ASSERT_EQ(cdlapi_plist_array_get_size(list), 2u);
  cdlapi_plist_get_string_val(cdlapi_plist_array_get_item(list, 1), &text);
  EXPECT_STREQ(text, "b");
  cdlapi_memory_free(text);
  // An index equal to the size, here 2 of 2, gives null and does not read past the end.
  EXPECT_EQ(cdlapi_plist_array_get_item(list, 2), nullptr);
  EXPECT_EQ(cdlapi_plist_dict_get_item(dict, "Missing"), nullptr);
}

TEST(Cdlapi, OutputsAreClearedForNullAndWrongNodes) {
  Owned tree;
  const cdl_plist_t dict = Parse(tree);
  const cdl_plist_t number = cdlapi_plist_dict_get_item(dict, "Count");
  const cdl_plist_t name = cdlapi_plist_dict_get_item(dict, "Name");
  // Each getter is tried on null and on nodes of another kind. The string getter skips "name" and
  // the integer getter skips "number", because there the node would be the right one.
  for (const cdl_plist_t wrong : {static_cast<cdl_plist_t>(nullptr), number, name}) {
    // A pointer that is neither null nor usable: the test passes only if the call itself writes
    // null.
    char* text = reinterpret_cast<char*>(0x1);
    if (wrong != name) {
      cdlapi_plist_get_string_val(wrong, &text);
      EXPECT_EQ(text, nullptr);
    }
    uint8_t flag = 7;
    cdlapi_plist_get_bool_val(wrong, &flag);
    EXPECT_EQ(flag, 0);
    uint64_t value = 7;
    if (wrong != number) {
      cdlapi_plist_get_uint_val(wrong, &value);
      EXPECT_EQ(value, 0u);
    }
    int64_t seconds = 7;
    int32_t micro = 7;
    cdlapi_plist_get_date_val64(wrong, &seconds, &micro);
    EXPECT_EQ(seconds, 0);
    EXPECT_EQ(micro, 0);
    EXPECT_EQ(cdlapi_plist_array_get_size(wrong), 0u);
    EXPECT_EQ(cdlapi_plist_array_get_item(wrong, 0), nullptr);
    EXPECT_EQ(cdlapi_plist_dict_get_item(wrong, "Name"), nullptr);
    cdl_plist_dict_iter iter = reinterpret_cast<cdl_plist_dict_iter>(0x1);
    cdlapi_plist_dict_new_iter(wrong, &iter);
    EXPECT_EQ(iter, nullptr);
  }
  EXPECT_EQ(cdlapi_plist_get_node_type(nullptr), CDL_PLIST_NONE);
  char* xml = reinterpret_cast<char*>(0x1);
  uint32_t length = 9;
  cdlapi_plist_to_xml(nullptr, &xml, &length);
  EXPECT_EQ(xml, nullptr);
  EXPECT_EQ(length, 0u);
}

TEST(Cdlapi, BytesThatDoNotParseLeaveTheNodeNull) {
  // Neither text nor a list, a binary header with nothing behind it, a header followed by junk,
  // and XML whose dictionary is never closed. Both parsers get every input, so each also sees the
  // other's format.
  const std::string inputs[] = {"", "not a plist", "bplist00", std::string("bplist00\xff\xff\xff\xff", 12),
                                "<plist><dict><key>a</key></plist>"};
  for (const std::string& input : inputs) {
    cdl_plist_t node = reinterpret_cast<cdl_plist_t>(0x1);
    cdlapi_plist_from_xml(input.data(), static_cast<uint32_t>(input.size()), &node);
    EXPECT_EQ(node, nullptr) << input;
    node = reinterpret_cast<cdl_plist_t>(0x1);
    cdlapi_plist_from_bin(input.data(), static_cast<uint32_t>(input.size()), &node);
    EXPECT_EQ(node, nullptr) << input;
  }
}

TEST(Cdlapi, DictionaryIterationGivesEveryPairThenNull) {
  Owned tree;
  const cdl_plist_t dict = Parse(tree);
  cdl_plist_dict_iter iter = nullptr;
  cdlapi_plist_dict_new_iter(dict, &iter);
  ASSERT_NE(iter, nullptr);
  std::map<std::string, int> seen;
  // Five pairs need six calls, the last of which gives null. The bound of ten ends the loop even
  // if the iterator never does.
  for (int guard = 0; guard < 10; ++guard) {
    char* key = nullptr;
    cdl_plist_t value = nullptr;
    cdlapi_plist_dict_next_item(dict, iter, &key, &value);
    if (value == nullptr) {
      EXPECT_EQ(key, nullptr);
      break;
    }
    // The key is copied into the map before it is freed. The value is borrowed from the dictionary
    // and must not be freed.
    seen[key] = cdlapi_plist_get_node_type(value);
    cdlapi_memory_free(key);
  }
  cdlapi_memory_free(iter);
  // The map sorts by key, so the test does not depend on the order in which the iterator gives the
  // pairs.
  EXPECT_EQ(seen, (std::map<std::string, int>{{"Count", CDL_PLIST_UINT},
                                               {"List", CDL_PLIST_ARRAY},
                                               {"Name", CDL_PLIST_STRING},
                                               {"On", CDL_PLIST_BOOLEAN},
                                               {"When", CDL_PLIST_DATE}}));
}

TEST(Cdlapi, BuiltTreeSerialisesAndParsesBack) {
  Owned built;
  built.node = cdlapi_plist_new_dict();
  cdlapi_plist_dict_insert_item(built.node, "Text", cdlapi_plist_new_string("Grüße"));
  // Inserting under a key that exists replaces its value; the text read back below is the second
  // one.
  cdlapi_plist_dict_insert_item(built.node, "Text", cdlapi_plist_new_string("replaced"));
  // The length is passed separately because data may hold zero bytes, as this does at its start.
  cdlapi_plist_dict_insert_item(built.node, "Data", cdlapi_plist_new_data("\x00\x01\x02", 3));
  cdlapi_plist_dict_insert_item(built.node, "Date", cdlapi_plist_new_date(473299200, 500));
  // 2^40 seconds do not fit into 32 bits, so this date tests the upper limit.
  cdlapi_plist_dict_insert_item(built.node, "Far", cdlapi_plist_new_date(int64_t{1} << 40, 0));
  const cdl_plist_t array = cdlapi_plist_new_array();
  cdlapi_plist_array_append_item(array, cdlapi_plist_new_string("one"));
  // The dictionary takes over the array together with its item, so freeing the root of the built
  // tree frees them all.
  cdlapi_plist_dict_insert_item(built.node, "Array", array);

  char* xml = nullptr;
  uint32_t length = 0;
  cdlapi_plist_to_xml(built.node, &xml, &length);
  ASSERT_NE(xml, nullptr);
  Owned parsed;
  cdlapi_plist_from_xml(xml, length, &parsed.node);
  // Freed before the parsed tree is read: the tree must not point into the buffer it came from.
  cdlapi_memory_free(xml);
  ASSERT_NE(parsed.node, nullptr);

  char* text = nullptr;
  cdlapi_plist_get_string_val(cdlapi_plist_dict_get_item(parsed.node, "Text"), &text);
  EXPECT_STREQ(text, "replaced");
  cdlapi_memory_free(text);
  int64_t seconds = 0;
  int32_t micro = 0;
  // Both dates are read from the built tree, so this checks what the constructor stored, not what
  // went through the XML.
  cdlapi_plist_get_date_val64(cdlapi_plist_dict_get_item(built.node, "Date"), &seconds, &micro);
  EXPECT_EQ(seconds, 473299200);
  cdlapi_plist_get_date_val64(cdlapi_plist_dict_get_item(built.node, "Far"), &seconds, &micro);
  EXPECT_EQ(seconds, INT32_MAX);  // clamped, not wrapped
  EXPECT_EQ(cdlapi_plist_array_get_size(cdlapi_plist_dict_get_item(parsed.node, "Array")), 1u);
}

// A node handed to a container that cannot take it must be freed, not leaked (the leak
// checker of the sanitizer build sees a leak), and a node inside a tree is never freed alone.
TEST(Cdlapi, NodesAreNeverLeakedNorFreedTwice) {
  Owned tree;
  const cdl_plist_t dict = Parse(tree);
  const cdl_plist_t name = cdlapi_plist_dict_get_item(dict, "Name");
  cdlapi_plist_dict_insert_item(name, "x", cdlapi_plist_new_string("orphan"));     // no dictionary
  cdlapi_plist_dict_insert_item(dict, nullptr, cdlapi_plist_new_string("orphan"));  // no key
  cdlapi_plist_array_append_item(dict, cdlapi_plist_new_string("orphan"));          // no array
  cdlapi_plist_dict_insert_item(dict, "Again", name);                               // has a parent: untouched
  cdlapi_plist_free(name);                                                          // belongs to the tree: untouched
  char* text = nullptr;
  // Reading "Name" again shows that neither the refused insert nor the refused free harmed the
  // node.
  cdlapi_plist_get_string_val(cdlapi_plist_dict_get_item(dict, "Name"), &text);
  EXPECT_STREQ(text, "Anna");
  cdlapi_memory_free(text);
  EXPECT_EQ(cdlapi_plist_dict_get_item(dict, "Again"), nullptr);
  cdlapi_plist_free(nullptr);
  cdlapi_memory_free(nullptr);
}

// Zero bytes inside texts (possible in binary lists, as UTF-16 U+0000) become U+FFFD: reading
// such a key or string must neither abort nor cut the text.
TEST(Cdlapi, ZeroBytesInTextsBecomeReplacementCharacters) {
  // The positions must fit the bytes: the header takes 8, the dictionary 3 and the key 7, so the
  // objects start at 8, 11 and 18 and the offset table at 25, the last number. A change to a
  // text's length moves all that follows it.
  const unsigned char binary[] = {'b', 'p', 'l', 'i', 's', 't', '0', '0',
                                  0xD1, 0x01, 0x02,                      // dictionary of one pair
                                  0x63, 0, 'a', 0, 0, 0, 'b',            // key "a\0b" in UTF-16
                                  0x63, 0, 'c', 0, 0, 0, 'd',            // value "c\0d" in UTF-16
                                  8, 11, 18,                             // offset table
                                  0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 3,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 25};
  const char xml_text[] = "<plist version=\"1.0\"><dict><key>a\0b</key><string>c\0d</string></dict></plist>";
  // Built with an explicit size that leaves out only the closing zero; strlen would stop at the
  // zero inside the key.
  const std::string xml(xml_text, sizeof xml_text - 1);
  Owned from_binary;
  cdlapi_plist_from_bin(reinterpret_cast<const char*>(binary), sizeof binary, &from_binary.node);
  Owned from_xml;
  cdlapi_plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &from_xml.node);
  for (const cdl_plist_t dict : {from_binary.node, from_xml.node}) {
    ASSERT_NE(dict, nullptr);
    cdl_plist_dict_iter iter = nullptr;
    cdlapi_plist_dict_new_iter(dict, &iter);
    char* key = nullptr;
    cdl_plist_t value = nullptr;
    cdlapi_plist_dict_next_item(dict, iter, &key, &value);
    // Freed before the assertion on the key, which would leave the test and leak the iterator.
    cdlapi_memory_free(iter);
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key, "a\xEF\xBF\xBD" "b");
    cdlapi_memory_free(key);
    char* text = nullptr;
    cdlapi_plist_get_string_val(value, &text);
    EXPECT_STREQ(text, "c\xEF\xBF\xBD" "d");
    cdlapi_memory_free(text);
  }
}
