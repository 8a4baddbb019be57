#pragma once
// The device-backup helper library's property-list calls.
//
// A node is an opaque handle, null meaning none. Nodes made by the library (parsed or new)
// belong to the caller until they are inserted into a dictionary or appended to an array;
// nodes returned by lookups belong to their container. Texts cross in UTF-8. Every buffer the
// library hands out (texts, serialisations, dictionary iterators) is freed with
// cdlapi_memory_free.
//
// Every output is set before anything else happens, so a call on a null node or on a node of
// another type leaves the caller with null / 0, never with what the variable held before.
#include <stdint.h>

#if defined(CDLAPI_BUILDING)
#define CDLAPI_EXPORT __attribute__((visibility("default")))
#else
#define CDLAPI_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct cdl_plist_node* cdl_plist_t;
typedef void* cdl_plist_dict_iter;

// Node types as cdlapi_plist_get_node_type answers them.
enum {
  CDL_PLIST_BOOLEAN = 0,
  CDL_PLIST_UINT = 1,
  CDL_PLIST_REAL = 2,
  CDL_PLIST_STRING = 3,
  CDL_PLIST_ARRAY = 4,
  CDL_PLIST_DICT = 5,
  CDL_PLIST_DATE = 6,
  CDL_PLIST_DATA = 7,
  CDL_PLIST_KEY = 8,
  CDL_PLIST_UID = 9,
  CDL_PLIST_NONE = 10
};

// Parse a binary or an XML property list; *node stays null when the bytes do not parse.
CDLAPI_EXPORT void cdlapi_plist_from_bin(const char* bytes, uint32_t length, cdl_plist_t* node);
CDLAPI_EXPORT void cdlapi_plist_from_xml(const char* bytes, uint32_t length, cdl_plist_t* node);
// XML text of the tree (null and 0 for a null node); freed with cdlapi_memory_free.
CDLAPI_EXPORT void cdlapi_plist_to_xml(cdl_plist_t node, char** text, uint32_t* length);
// Frees the node and everything below it. A node that sits in a container belongs to it and
// is left alone (freeing it would leave the container pointing at freed memory).
CDLAPI_EXPORT void cdlapi_plist_free(cdl_plist_t node);

CDLAPI_EXPORT int cdlapi_plist_get_node_type(cdl_plist_t node);
// Text of a string node (null for any other node); freed with cdlapi_memory_free.
CDLAPI_EXPORT void cdlapi_plist_get_string_val(cdl_plist_t node, char** text);
CDLAPI_EXPORT void cdlapi_plist_get_bool_val(cdl_plist_t node, uint8_t* value);
CDLAPI_EXPORT void cdlapi_plist_get_uint_val(cdl_plist_t node, uint64_t* value);
// Seconds since 2001-01-01 00:00:00 UTC and the microseconds of a date node.
CDLAPI_EXPORT void cdlapi_plist_get_date_val64(cdl_plist_t node, int64_t* seconds, int32_t* microseconds);

// The value under a key, or null when the node is no dictionary or the key is missing.
CDLAPI_EXPORT cdl_plist_t cdlapi_plist_dict_get_item(cdl_plist_t dict, const char* key);
// Walks a dictionary: each call gives the next key (freed by the caller) and value; the value
// is null after the last pair. The iterator is freed with cdlapi_memory_free.
CDLAPI_EXPORT void cdlapi_plist_dict_new_iter(cdl_plist_t dict, cdl_plist_dict_iter* iter);
CDLAPI_EXPORT void cdlapi_plist_dict_next_item(cdl_plist_t dict, cdl_plist_dict_iter iter, char** key,
                                               cdl_plist_t* value);
// The dictionary takes the node over (replacing a value under the same key). When it cannot
// (no dictionary, no key), a node without a container is freed, so it is never lost.
CDLAPI_EXPORT void cdlapi_plist_dict_insert_item(cdl_plist_t dict, const char* key, cdl_plist_t item);

CDLAPI_EXPORT uint32_t cdlapi_plist_array_get_size(cdl_plist_t array);
CDLAPI_EXPORT cdl_plist_t cdlapi_plist_array_get_item(cdl_plist_t array, uint32_t index);
// The array takes the node over; as with dictionaries, a node it cannot take is freed.
CDLAPI_EXPORT void cdlapi_plist_array_append_item(cdl_plist_t array, cdl_plist_t item);

CDLAPI_EXPORT cdl_plist_t cdlapi_plist_new_dict(void);
CDLAPI_EXPORT cdl_plist_t cdlapi_plist_new_array(void);
CDLAPI_EXPORT cdl_plist_t cdlapi_plist_new_string(const char* text);
CDLAPI_EXPORT cdl_plist_t cdlapi_plist_new_data(const char* bytes, uint64_t length);
// Seconds since 2001-01-01 00:00:00 UTC; the stored range is that of a signed 32-bit count of
// seconds, values outside it are clamped.
CDLAPI_EXPORT cdl_plist_t cdlapi_plist_new_date(int64_t seconds, int32_t microseconds);

CDLAPI_EXPORT void cdlapi_memory_free(void* buffer);

#ifdef __cplusplus
}
#endif
