// The CoreFoundation subset over arbitrary bytes: parsed into objects, every object walked
// through the read calls (strings, numbers, data, dictionaries, arrays), serialised and parsed
// again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/mobiledevice/corefoundation/corefoundation.h"

namespace {

// Null is accepted, so a lookup that found nothing can be passed straight in. The depth limit ends
// deeply nested input before the recursion can exhaust the stack.
void Walk(CFTypeRef object, int depth) {
  if (object == nullptr || depth > 64) return;
  switch (CFGetTypeID(object)) {
    case kCFTypeIDString: {
      // The extra character leaves room for the closing zero. Sizes of 16 MiB and more are skipped
      // to bound the allocation.
      const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(object) + 1, kCFStringEncodingUTF8);
      if (size > 0 && size < (1 << 24)) {
        std::vector<char> buffer(static_cast<std::size_t>(size));
        CFStringGetCString(object, buffer.data(), size, kCFStringEncodingUTF8);
        CFStringGetCString(object, buffer.data(), size, kCFStringEncodingISOLatin1);
      }
      CFStringGetSmallestEncoding(object);
      break;
    }
    case kCFTypeIDNumber: {
      unsigned char value[16];
      // Each type code is tried whatever the number holds, so that converting reads run as well as
      // exact ones.
      for (CFNumberType type = 1; type <= 16; ++type) CFNumberGetValue(object, type, value);
      CFNumberGetByteSize(object);
      break;
    }
    case kCFTypeIDData:
      if (const uint8_t* bytes = CFDataGetBytePtr(object)) {
        // Reading the last byte lets a memory checker notice a length that exceeds the buffer;
        // volatile keeps the compiler from dropping the read.
        volatile uint8_t sink = CFDataGetLength(object) > 0 ? bytes[CFDataGetLength(object) - 1] : 0;
        (void)sink;
      }
      break;
    case kCFTypeIDBoolean:
      CFBooleanGetValue(object);
      break;
    case kCFTypeIDArray:
      // The count is not asked for: a null item ends the walk, and 256 items bound it.
      for (CFIndex i = 0; i < 256; ++i) {
        const void* item = CFArrayGetValueAtIndex(object, i);
        if (item == nullptr) break;
        Walk(static_cast<CFTypeRef>(item), depth + 1);
      }
      break;
    case kCFTypeIDDictionary: {
      // The callback must convert to a plain function pointer and so cannot capture; the depth
      // reaches it through this struct.
      struct TContext {
        int depth;
      } context{depth};
      CFDictionaryApplyFunction(
          object,
          [](const void* key, const void* value, void* c) {
            const int d = static_cast<TContext*>(c)->depth;
            Walk(static_cast<CFTypeRef>(key), d + 1);
            Walk(static_cast<CFTypeRef>(value), d + 1);
          },
          &context);
      CFStringRef key = CFStringCreateWithCString(nullptr, "DeviceName", kCFStringEncodingUTF8);
      Walk(static_cast<CFTypeRef>(CFDictionaryGetValue(object, key)), depth + 1);
      CFRelease(key);
      break;
    }
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The null allocator keeps the data object from freeing the fuzzer's buffer, which it only
  // borrows.
  CFDataRef bytes = CFDataCreateWithBytesNoCopy(nullptr, data, static_cast<CFIndex>(size), kCFAllocatorNull);
  CFPropertyListRef parsed = CFPropertyListCreateFromXMLData(nullptr, bytes, 0, nullptr);
  CFRelease(bytes);
  if (parsed == nullptr) return 0;
  Walk(parsed, 0);
  CFDataRef xml = CFPropertyListCreateXMLData(nullptr, parsed);
  CFPropertyListRef again = CFPropertyListCreateFromXMLData(nullptr, xml, 0, nullptr);
  Walk(again, 0);
  CFRelease(again);
  CFRelease(xml);
  CFRelease(parsed);
  return 0;
}
