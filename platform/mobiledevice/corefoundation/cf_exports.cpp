// The exported calls of the CoreFoundation subset.
#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/base/plist_nesting.h"
#include "platform/base/utf.h"
#include "platform/mobiledevice/corefoundation/cf_object.h"
#include "platform/mobiledevice/corefoundation/cf_plist_bridge.h"
#include "platform/mobiledevice/corefoundation/corefoundation.h"

using cfimpl::IsType;

namespace {

// Implements the exported CoreFoundation calls as operations on libplist nodes, each held by a
// cf_object. Create and Copy calls build a node and hand it to cfimpl::Wrap, which takes it over
// and returns an object holding one reference for the caller. Get calls return objects that the
// container caches through ChildOf and KeyOf, so these stay tied to the container. Values entering
// a container are copied as nodes first, and property lists are parsed into a node that is then
// wrapped. Allocator, capacity and callback arguments are ignored.
cf_object* NewString(const std::string& text) { return cfimpl::Wrap(plist_new_string(text.c_str())); }

// The node stays null, so CopyNode answers null for such an object and it cannot be put into a
// container or serialised.
cf_object* Permanent(CFTypeID type) {
  auto* object = new cf_object(type, nullptr);
  object->permanent = true;
  return object;
}

// Bytes of each number type; 0 for an unknown type.
CFIndex NumberTypeSize(CFNumberType type) {
  // Long, CFIndex, NSInteger and CGFloat count as 8 bytes, the same widths CFNumberCreate reads.
  // CFNumberGetValue takes 0 as a refusal before it touches the caller's buffer.
  switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
      return 1;
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
      return 2;
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
      return 4;
    case kCFNumberSInt64Type:
    case kCFNumberLongType:
    case kCFNumberLongLongType:
    case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType:
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
    case kCFNumberCGFloatType:
      return 8;
    default:
      return 0;
  }
}

bool IsFloatType(CFNumberType type) {
  return type == kCFNumberFloat32Type || type == kCFNumberFloat64Type || type == kCFNumberFloatType ||
         type == kCFNumberDoubleType || type == kCFNumberCGFloatType;
}

template <typename T>
T ReadAs(const void* value) {
  // Copying the bytes works for a pointer of any alignment, where a cast and dereference would
  // need an aligned one.
  T result;
  std::memcpy(&result, value, sizeof(T));
  return result;
}

template <typename T>
void WriteAs(void* out, T value) {
  std::memcpy(out, &value, sizeof(T));
}

// Stores an integer or a real into the type's width; true when nothing was lost.
bool StoreNumber(void* out, CFNumberType type, bool is_real, int64_t integer, double real) {
  // The output is written even when the result is false, so a caller can use the rounded or cut
  // value and still learn that it is not exact.
  if (IsFloatType(type)) {
    const double value = is_real ? real : static_cast<double>(integer);
    if (NumberTypeSize(type) == 4) {
      const auto narrowed = static_cast<float>(value);
      WriteAs(out, narrowed);
      // 0.5 survives as a float and gives true; 0.1 held as a double changes when narrowed and
      // gives false. NaN never equals itself, so it needs its own test to count as kept.
      return static_cast<double>(narrowed) == value || std::isnan(value);
    }
    WriteAs(out, value);
    // Integers above 2^53 may not fit a double: 9007199254740993 becomes 9007199254740992, and the
    // cast back shows the loss.
    return is_real || static_cast<int64_t>(value) == integer;
  }
  int64_t value = integer;
  bool exact = true;
  if (is_real) {
    // Casting NaN, infinity or a real outside the int64_t range is undefined in C++, so these
    // store 0 and report a loss. The bound 9.2e18 lies a little below 2^63 (about 9.223e18).
    if (!std::isfinite(real) || real < -9.2e18 || real > 9.2e18) {
      value = 0;
      exact = false;
    } else {
      value = static_cast<int64_t>(real);
      // The cast drops the fraction: 2.5 stores 2, and 2.0 differs from 2.5, so the result is
      // false.
      exact = static_cast<double>(value) == real;
    }
  }
  switch (NumberTypeSize(type)) {
    case 1:
      // Only the low bits are kept when the value is too wide: 300 is stored as 44, and the range
      // test then answers false.
      WriteAs(out, static_cast<int8_t>(value));
      return exact && value >= std::numeric_limits<int8_t>::min() && value <= std::numeric_limits<int8_t>::max();
    case 2:
      WriteAs(out, static_cast<int16_t>(value));
      return exact && value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max();
    case 4:
      WriteAs(out, static_cast<int32_t>(value));
      return exact && value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
    default:
      WriteAs(out, value);
      return exact;
  }
}

cf_object* NewDictionary() { return cfimpl::Wrap(plist_new_dict()); }

// A key that is not a string object, or a value without a node, leaves the dictionary unchanged
// and reports nothing.
void SetDictionaryValue(CFMutableDictionaryRef dictionary, const void* key, const void* value, bool replace) {
  std::string key_text;
  if (!IsType(dictionary, kCFTypeIDDictionary) || !cfimpl::StringText(static_cast<CFTypeRef>(key), key_text)) return;
  // The copy must come before the old node is dropped: the value may be the object handed out for
  // this same key, which DropChild destroys.
  plist_t copy = cfimpl::CopyNode(static_cast<CFTypeRef>(value));
  if (copy == nullptr) return;
  plist_t old = plist_dict_get_item(dictionary->node, key_text.c_str());
  // Without replace, an existing entry wins. The copy was not inserted, so it is still ours to
  // free.
  if (old != nullptr && !replace) {
    plist_free(copy);
    return;
  }
  // Setting the item frees the old node, and the child cache is keyed by node address. A leftover
  // entry would point at freed memory and could be found again for a new node at that address.
  // Objects handed out earlier for this key become invalid here.
  cfimpl::DropChild(dictionary, old);
  // The dictionary owns the copy from here on.
  plist_dict_set_item(dictionary->node, key_text.c_str(), copy);
}

// Parses bytes as a binary list ("bplist00") or as XML; zero bytes in XML texts become U+FFFD
// first (libplist would abort on them).
plist_t ParsePropertyList(const char* bytes, uint64_t length) {
  // libplist takes 32-bit lengths, so a longer input is refused rather than cut by the casts
  // below.
  if (bytes == nullptr || length == 0 || length > std::numeric_limits<uint32_t>::max()) return nullptr;
  // libplist recurses over the tree and expands shared objects: only lists of a sane shape.
  if (!CheckPlistNesting(std::string_view(bytes, static_cast<std::size_t>(length))).empty()) return nullptr;
  // Stays null when libplist cannot parse the bytes; Wrap passes that null on.
  plist_t parsed = nullptr;
  if (length > 8 && std::memcmp(bytes, "bplist00", 8) == 0) {
    plist_from_bin(bytes, static_cast<uint32_t>(length), &parsed);
    return parsed;  // its texts are cleaned when it is wrapped
  }
  // Text without a zero byte is parsed in place, with no second buffer.
  if (std::memchr(bytes, 0, length) == nullptr) {
    plist_from_xml(bytes, static_cast<uint32_t>(length), &parsed);
    return parsed;
  }
  std::string clean;
  clean.reserve(length + 16);
  for (uint64_t i = 0; i < length; ++i) {
    if (bytes[i] == '\0') {
      clean += "\xEF\xBF\xBD";
    } else {
      clean += bytes[i];
    }
  }
  // Each zero byte grows to three, so the length needs a second check: 2,000,000,000 zero bytes
  // would give 6,000,000,000, past the 32-bit limit of 4,294,967,295.
  if (clean.size() > std::numeric_limits<uint32_t>::max()) return nullptr;
  plist_from_xml(clean.data(), static_cast<uint32_t>(clean.size()), &parsed);
  return parsed;
}

const char* TypeName(CFTypeID type) {
  switch (type) {
    case kCFTypeIDAllocator:
      return "CFAllocator";
    case kCFTypeIDString:
      return "CFString";
    case kCFTypeIDDictionary:
      return "CFDictionary";
    case kCFTypeIDArray:
      return "CFArray";
    case kCFTypeIDData:
      return "CFData";
    case kCFTypeIDBoolean:
      return "CFBoolean";
    case kCFTypeIDNumber:
      return "CFNumber";
    case kCFTypeIDDate:
      return "CFDate";
    case kCFTypeIDRunLoop:
      return "CFRunLoop";
    default:
      // Type 0, which CFGetTypeID gives for a null reference, ends here, and
      // CFCopyTypeIDDescription then answers null.
      return nullptr;
  }
}

}  // namespace

extern "C" {

// This is the same object ChildOf returns for a true node, so comparing addresses works.
// BooleanObject makes it on first use, so the order of static initialisation does not matter.
const CFBooleanRef kCFBooleanTrue = cfimpl::BooleanObject(true);
const CFAllocatorRef kCFAllocatorNull = Permanent(kCFTypeIDAllocator);
const CFAllocatorRef kCFAllocatorDefault = nullptr;

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding encoding) {
  if (text == nullptr) return nullptr;
  const std::string_view bytes(text);
  switch (encoding) {
    case kCFStringEncodingUTF8:
      return IsValidUtf8(bytes) ? NewString(std::string(bytes)) : nullptr;
    case kCFStringEncodingMacRoman:
    case kCFStringEncodingASCII:
      for (const char c : bytes) {
        // MacRoman and ASCII share this path: only 7-bit bytes mean the same in both and in the
        // UTF-8 that objects store.
        if (static_cast<unsigned char>(c) >= 0x80) return nullptr;
      }
      return NewString(std::string(bytes));
    case kCFStringEncodingISOLatin1: {
      std::u16string wide;
      // A Latin-1 byte equals its Unicode code point: 0xE9 becomes U+00E9, stored as C3 A9. The
      // unsigned cast prevents sign extension, which would give 0xFFE9 where char is signed.
      for (const char c : bytes) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
      return NewString(Utf16ToUtf8(wide));
    }
    default:
      return nullptr;
  }
}

CFStringRef __CFStringMakeConstantString(const char* text) {
  if (text == nullptr) return nullptr;
  // The lock and the map are allocated and never destroyed, so calls made while the process runs
  // its exit destructors still find them.
  static std::mutex* lock = new std::mutex;
  static auto* constants = new std::unordered_map<std::string, cf_object*>;
  std::lock_guard<std::mutex> guard(*lock);
  auto found = constants->find(text);
  // Equal texts share one object, whatever address the caller's text has.
  if (found != constants->end()) return found->second;
  cf_object* object = NewString(text);
  // Marked before the lock is released, so no other thread can get the object while CFRelease
  // could still free it.
  object->permanent = true;
  constants->emplace(text, object);
  return object;
}

CFIndex CFStringGetLength(CFStringRef text) {
  std::string bytes;
  if (!cfimpl::StringText(text, bytes)) return 0;
  // Length counts UTF-16 units, not bytes or characters: U+00E9 takes two UTF-8 bytes but counts
  // 1, while a character above U+FFFF counts 2.
  return static_cast<CFIndex>(Utf8ToUtf16(bytes).size());
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
  if (length < 0) return kCFNotFound;
  switch (encoding) {
    case kCFStringEncodingUTF8:
      // One UTF-16 unit needs at most 3 UTF-8 bytes; a surrogate pair needs 4 for two units,
      // within the 6 allowed. A length of 10 gives 30, without the terminator. Dividing the
      // maximum first avoids overflow in the product.
      return length > std::numeric_limits<CFIndex>::max() / 3 ? CFIndex{kCFNotFound} : length * 3;
    case kCFStringEncodingMacRoman:
    case kCFStringEncodingASCII:
    case kCFStringEncodingISOLatin1:
      return length;
    default:
      return kCFNotFound;
  }
}

Boolean CFStringGetCString(CFStringRef text, char* buffer, CFIndex buffer_size, CFStringEncoding encoding) {
  std::string bytes;
  if (buffer == nullptr || buffer_size <= 0 || !cfimpl::StringText(text, bytes)) return 0;
  std::string out;
  bool ok = true;
  // A single-byte encoding takes the characters up to its limit, one byte each.
  auto narrow = [&](char16_t limit) {
    // A unit above the limit only clears ok; the text built so far is then discarded. Surrogates
    // exceed both limits, so characters above U+FFFF fail too.
    for (const char16_t unit : Utf8ToUtf16(bytes)) {
      if (unit > limit) ok = false;
      out += static_cast<char>(unit);
    }
  };
  switch (encoding) {
    case kCFStringEncodingUTF8:
      out = bytes;
      break;
    case kCFStringEncodingMacRoman:
    case kCFStringEncodingASCII:
      narrow(0x7F);
      break;
    case kCFStringEncodingISOLatin1:
      narrow(0xFF);
      break;
    default:
      ok = false;
  }
  // The terminator needs a byte of its own: "abc" needs a buffer of 4. On failure the buffer is
  // left untouched.
  if (!ok || out.size() + 1 > static_cast<std::size_t>(buffer_size)) return 0;
  std::memcpy(buffer, out.data(), out.size());
  buffer[out.size()] = '\0';
  return 1;
}

CFStringEncoding CFStringGetSmallestEncoding(CFStringRef text) {
  std::string bytes;
  if (!cfimpl::StringText(text, bytes)) return kCFStringEncodingASCII;
  for (const char c : bytes) {
    // In UTF-8 every non-ASCII character consists of bytes from 0x80 up, so one such byte settles
    // it. Latin-1 is never answered, even where it would fit.
    if (static_cast<unsigned char>(c) >= 0x80) return kCFStringEncodingUTF8;
  }
  return kCFStringEncodingASCII;
}

void CFRelease(CFTypeRef object) {
  if (object == nullptr || object->permanent || object->container != nullptr) return;
  auto* owned = const_cast<cf_object*>(object);
  // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
  // The destructor also frees the objects handed out from a container.
  if (owned->references.fetch_sub(1) == 1) delete owned;
}

CFTypeID CFGetTypeID(CFTypeRef object) { return object != nullptr ? object->type : 0; }

CFStringRef CFCopyTypeIDDescription(CFTypeID type) {
  const char* name = TypeName(type);
  return name != nullptr ? NewString(name) : nullptr;
}

Boolean CFBooleanGetValue(CFBooleanRef value) {
  if (!IsType(value, kCFTypeIDBoolean)) return 0;
  uint8_t flag = 0;
  plist_get_bool_val(value->node, &flag);
  return flag != 0 ? 1 : 0;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* value) {
  if (value == nullptr) return nullptr;
  plist_t node = nullptr;
  switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
      // Widening through int64_t keeps the sign in the unsigned node: -1 is stored with all 64
      // bits set, and CFNumberGetValue casts it back to -1.
      node = plist_new_uint(static_cast<uint64_t>(static_cast<int64_t>(ReadAs<int8_t>(value))));
      break;
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
      node = plist_new_uint(static_cast<uint64_t>(static_cast<int64_t>(ReadAs<int16_t>(value))));
      break;
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
      node = plist_new_uint(static_cast<uint64_t>(static_cast<int64_t>(ReadAs<int32_t>(value))));
      break;
    case kCFNumberSInt64Type:
    case kCFNumberLongType:
    case kCFNumberLongLongType:
    case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType:
      node = plist_new_uint(static_cast<uint64_t>(ReadAs<int64_t>(value)));
      break;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
      node = plist_new_real(ReadAs<float>(value));
      break;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
    case kCFNumberCGFloatType:
      node = plist_new_real(ReadAs<double>(value));
      break;
    default:
      return nullptr;
  }
  cf_object* number = cfimpl::Wrap(node);
  // Wrap knows only 64-bit integers and reals, so the caller's type is recorded afterwards. It
  // belongs to the object, not the node: an SInt32 number added to an array comes back as SInt64.
  if (number != nullptr) number->number_type = type;
  return number;
}

CFNumberType CFNumberGetType(CFNumberRef number) { return IsType(number, kCFTypeIDNumber) ? number->number_type : 0; }

CFIndex CFNumberGetByteSize(CFNumberRef number) {
  // The size follows the recorded type, not the node: a number made from an int16_t answers 2.
  return IsType(number, kCFTypeIDNumber) ? NumberTypeSize(number->number_type) : 0;
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
  return IsType(number, kCFTypeIDNumber) && IsFloatType(number->number_type) ? 1 : 0;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value) {
  if (!IsType(number, kCFTypeIDNumber) || value == nullptr || NumberTypeSize(type) == 0) return 0;
  // The node's kind, not the recorded number type, decides which getter holds the value.
  const bool is_real = plist_get_node_type(number->node) == PLIST_REAL;
  uint64_t integer = 0;
  double real = 0;
  if (is_real) {
    plist_get_real_val(number->node, &real);
  } else {
    plist_get_uint_val(number->node, &integer);
  }
  // False here can mean a lossy conversion with the value already written; the refusals above
  // write nothing.
  return StoreNumber(value, type, is_real, static_cast<int64_t>(integer), real) ? 1 : 0;
}

CFDataRef CFDataCreateWithBytesNoCopy(CFAllocatorRef, const uint8_t* bytes, CFIndex length, CFAllocatorRef) {
  // The bytes are copied; they stay the caller's.
  if (length < 0 || (bytes == nullptr && length > 0)) return nullptr;
  return cfimpl::Wrap(plist_new_data(reinterpret_cast<const char*>(bytes), static_cast<uint64_t>(length)));
}

CFIndex CFDataGetLength(CFDataRef data) {
  if (!IsType(data, kCFTypeIDData)) return 0;
  uint64_t length = 0;
  plist_get_data_ptr(data->node, &length);
  return static_cast<CFIndex>(length);
}

const uint8_t* CFDataGetBytePtr(CFDataRef data) {
  if (!IsType(data, kCFTypeIDData)) return nullptr;
  uint64_t length = 0;
  // Points into the object's own node, so it is valid only while the object lives.
  return reinterpret_cast<const uint8_t*>(plist_get_data_ptr(data->node, &length));
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex, const void*, const void*) {
  return NewDictionary();
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex count,
                                   const void*, const void*) {
  if (count < 0 || (count > 0 && (keys == nullptr || values == nullptr))) return nullptr;
  cf_object* dictionary = NewDictionary();
  // Later duplicates of a key replace earlier ones, and unusable pairs are skipped, so the result
  // can hold fewer than count entries.
  for (CFIndex i = 0; i < count; ++i) SetDictionaryValue(dictionary, keys[i], values[i], true);
  return dictionary;
}

void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value) {
  SetDictionaryValue(dictionary, key, value, true);
}

void CFDictionaryAddValue(CFMutableDictionaryRef dictionary, const void* key, const void* value) {
  SetDictionaryValue(dictionary, key, value, false);
}

const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key) {
  std::string key_text;
  if (!IsType(dictionary, kCFTypeIDDictionary) || !cfimpl::StringText(static_cast<CFTypeRef>(key), key_text)) {
    return nullptr;
  }
  // A missing key gives a null node, which ChildOf turns into null. Repeated calls return the same
  // object until the value is replaced.
  return cfimpl::ChildOf(dictionary, plist_dict_get_item(dictionary->node, key_text.c_str()));
}

void CFDictionaryApplyFunction(CFDictionaryRef dictionary, CFDictionaryApplierFunction applier, void* context) {
  if (!IsType(dictionary, kCFTypeIDDictionary) || applier == nullptr) return;
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(dictionary->node, &iter);
  if (iter == nullptr) return;
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(dictionary->node, iter, &key, &value);
    // A null value marks the end of the walk.
    if (value == nullptr) {
      std::free(key);
      break;
    }
    // The key is copied so that libplist's buffer can be freed before the applier runs.
    const std::string key_text = key != nullptr ? key : "";
    std::free(key);
    // The iterator walks the live dictionary, so the applier must not change it. Key and value
    // belong to the dictionary and need no release.
    applier(cfimpl::KeyOf(dictionary, key_text), cfimpl::ChildOf(dictionary, value), context);
  }
  std::free(iter);
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const void*) {
  return cfimpl::Wrap(plist_new_array());
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value) {
  if (!IsType(array, kCFTypeIDArray)) return;
  plist_t copy = cfimpl::CopyNode(static_cast<CFTypeRef>(value));
  // Appending frees no existing node, so objects already handed out stay valid and no DropChild is
  // needed.
  if (copy != nullptr) plist_array_append_item(array->node, copy);
}

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
  // The negative test comes first, because -1 cast to unsigned would become a huge index.
  if (!IsType(array, kCFTypeIDArray) || index < 0 || static_cast<uint64_t>(index) >= plist_array_get_size(array->node)) {
    return nullptr;
  }
  return cfimpl::ChildOf(array, plist_array_get_item(array->node, static_cast<uint32_t>(index)));
}

CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef, CFPropertyListRef value) {
  plist_t copy = cfimpl::CopyNode(value);
  if (copy == nullptr) return nullptr;
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(copy, &xml, &length);
  plist_free(copy);
  if (xml == nullptr) return nullptr;
  // plist_new_data copies the text, so libplist's buffer is freed separately below.
  cf_object* data = cfimpl::Wrap(plist_new_data(xml, length));
  std::free(xml);
  return data;
}

CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef data, CFOptionFlags,
                                                  CFStringRef* error_text) {
  // Cleared first, so the caller never reads a stale pointer after success or after a wrong data
  // type.
  if (error_text != nullptr) *error_text = nullptr;
  if (!IsType(data, kCFTypeIDData)) return nullptr;
  uint64_t length = 0;
  const char* bytes = plist_get_data_ptr(data->node, &length);
  cf_object* result = cfimpl::Wrap(ParsePropertyList(bytes, length));
  // The caller owns this string and releases it with CFRelease. A null or non-data argument
  // returns earlier and sets no text.
  if (result == nullptr && error_text != nullptr) *error_text = NewString("The data is no property list.");
  return result;
}

CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef, CFStringRef) { return nullptr; }

// No object type stands for a URL here, so both URL calls answer null for any input.
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef, CFURLPathStyle, Boolean) { return nullptr; }

CFURLRef CFURLCopyAbsoluteURL(CFURLRef) { return nullptr; }

// There is no run loop to run: the device library delivers its notifications on a thread of
// its own.
void CFRunLoopRun(void) {}

void CFRunLoopStop(CFRunLoopRef) {}

CFRunLoopRef CFRunLoopGetCurrent(void) {
  // One object serves all threads, made on the first call, so the result does not tell threads
  // apart.
  static const cf_object* const loop = Permanent(kCFTypeIDRunLoop);
  return loop;
}

// Wrapping may rewrite texts in place or free the node, so the caller must not use the node
// afterwards.
CFTypeRef TovalinCFCreateFromPlist(plist_t node) { return cfimpl::Wrap(node); }

plist_t TovalinCFCopyPlist(CFTypeRef object) { return cfimpl::CopyNode(object); }

}  // extern "C"
