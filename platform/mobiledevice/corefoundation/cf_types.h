#pragma once
// Types of the CoreFoundation subset (libCoreFoundation.so): reference-counted objects over
// libplist nodes, with the calls the device library's callers make.
//
// This header only describes the library (types, constants, the shape of each exported call
// and the list of exported names). Callers bind the library at run time by name and keep one
// entry-point variable per name; the library's own sources include corefoundation.h, which
// declares the exports.
//
// Objects:
// - Every object is a `struct cf_object`; CFTypeRef and the typed references all point at one.
// - Objects made by a Create or Copy call belong to the caller, who releases them with
//   CFRelease. Objects handed out by a Get call (dictionary values and keys, array items)
//   belong to their container and live as long as it does; CFRelease leaves them alone.
// - Containers hold copies of the values they are given: changing a value after adding it
//   does not change the container.
// - kCFBooleanTrue, kCFAllocatorNull and the strings of __CFStringMakeConstantString are
//   never freed. kCFAllocatorDefault is the null reference, as callers expect.
// - Calls given a null reference or an object of another type answer 0, false or null.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct cf_object;

typedef const struct cf_object* CFTypeRef;
typedef const struct cf_object* CFStringRef;
typedef const struct cf_object* CFDataRef;
typedef const struct cf_object* CFNumberRef;
typedef const struct cf_object* CFBooleanRef;
typedef const struct cf_object* CFDictionaryRef;
typedef const struct cf_object* CFArrayRef;
typedef const struct cf_object* CFPropertyListRef;
typedef const struct cf_object* CFAllocatorRef;
typedef const struct cf_object* CFURLRef;
typedef const struct cf_object* CFRunLoopRef;
typedef struct cf_object* CFMutableDictionaryRef;
typedef struct cf_object* CFMutableArrayRef;

typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef uint32_t CFStringEncoding;
typedef CFIndex CFNumberType;
typedef CFIndex CFURLPathStyle;
typedef unsigned char Boolean;

typedef void (*CFDictionaryApplierFunction)(const void* key, const void* value, void* context);

// Text encodings the string calls understand. 0 and ASCII take 7-bit text only.
enum {
  kCFStringEncodingMacRoman = 0,
  kCFStringEncodingISOLatin1 = 0x0201,
  kCFStringEncodingASCII = 0x0600,
  kCFStringEncodingUTF8 = 0x08000100
};

enum { kCFNotFound = -1 };

// Number types. A number keeps the type it was made with (integers read from a property list
// are kCFNumberSInt64Type, reals kCFNumberFloat64Type).
enum {
  kCFNumberSInt8Type = 1,
  kCFNumberSInt16Type = 2,
  kCFNumberSInt32Type = 3,
  kCFNumberSInt64Type = 4,
  kCFNumberFloat32Type = 5,
  kCFNumberFloat64Type = 6,
  kCFNumberCharType = 7,
  kCFNumberShortType = 8,
  kCFNumberIntType = 9,
  kCFNumberLongType = 10,
  kCFNumberLongLongType = 11,
  kCFNumberFloatType = 12,
  kCFNumberDoubleType = 13,
  kCFNumberCFIndexType = 14,
  kCFNumberNSIntegerType = 15,
  kCFNumberCGFloatType = 16
};

// Type identifiers that CFGetTypeID answers.
enum {
  kCFTypeIDAllocator = 2,
  kCFTypeIDString = 7,
  kCFTypeIDDictionary = 18,
  kCFTypeIDArray = 19,
  kCFTypeIDData = 20,
  kCFTypeIDBoolean = 21,
  kCFTypeIDNumber = 22,
  kCFTypeIDDate = 42,
  kCFTypeIDRunLoop = 43
};

// The shape of each exported call.
typedef CFStringRef CFStringCreateWithCStringProc(CFAllocatorRef allocator, const char* text,
                                                  CFStringEncoding encoding);
typedef CFPropertyListRef CFPropertyListCreateFromXMLDataProc(CFAllocatorRef allocator, CFDataRef data,
                                                              CFOptionFlags options, CFStringRef* error_text);
typedef CFIndex CFDataGetLengthProc(CFDataRef data);
typedef const uint8_t* CFDataGetBytePtrProc(CFDataRef data);
typedef void CFReleaseProc(CFTypeRef object);
typedef Boolean CFBooleanGetValueProc(CFBooleanRef value);
typedef CFDataRef CFDataCreateWithBytesNoCopyProc(CFAllocatorRef allocator, const uint8_t* bytes, CFIndex length,
                                                  CFAllocatorRef bytes_deallocator);
typedef CFMutableDictionaryRef CFDictionaryCreateMutableProc(CFAllocatorRef allocator, CFIndex capacity,
                                                             const void* key_callbacks, const void* value_callbacks);
typedef void CFDictionarySetValueProc(CFMutableDictionaryRef dictionary, const void* key, const void* value);
typedef CFMutableArrayRef CFArrayCreateMutableProc(CFAllocatorRef allocator, CFIndex capacity, const void* callbacks);
typedef void CFArrayAppendValueProc(CFMutableArrayRef array, const void* value);
typedef void CFDictionaryAddValueProc(CFMutableDictionaryRef dictionary, const void* key, const void* value);
typedef CFStringRef __CFStringMakeConstantStringProc(const char* text);
typedef CFNumberRef CFNumberCreateProc(CFAllocatorRef allocator, CFNumberType type, const void* value);
typedef CFDataRef CFPropertyListCreateXMLDataProc(CFAllocatorRef allocator, CFPropertyListRef value);
typedef CFIndex CFStringGetMaximumSizeForEncodingProc(CFIndex length, CFStringEncoding encoding);
typedef Boolean CFStringGetCStringProc(CFStringRef text, char* buffer, CFIndex buffer_size,
                                       CFStringEncoding encoding);
typedef CFTypeID CFGetTypeIDProc(CFTypeRef object);
typedef CFStringRef CFCopyTypeIDDescriptionProc(CFTypeID type);
typedef void CFDictionaryApplyFunctionProc(CFDictionaryRef dictionary, CFDictionaryApplierFunction applier,
                                           void* context);
typedef CFIndex CFStringGetLengthProc(CFStringRef text);
typedef const void* CFDictionaryGetValueProc(CFDictionaryRef dictionary, const void* key);
typedef CFPropertyListRef CFPreferencesCopyAppValueProc(CFStringRef key, CFStringRef application);
typedef const void* CFArrayGetValueAtIndexProc(CFArrayRef array, CFIndex index);
typedef CFNumberType CFNumberGetTypeProc(CFNumberRef number);
typedef CFIndex CFNumberGetByteSizeProc(CFNumberRef number);
typedef Boolean CFNumberIsFloatTypeProc(CFNumberRef number);
typedef Boolean CFNumberGetValueProc(CFNumberRef number, CFNumberType type, void* value);
typedef CFDictionaryRef CFDictionaryCreateProc(CFAllocatorRef allocator, const void** keys, const void** values,
                                               CFIndex count, const void* key_callbacks,
                                               const void* value_callbacks);
typedef CFURLRef CFURLCreateWithFileSystemPathProc(CFAllocatorRef allocator, CFStringRef path, CFURLPathStyle style,
                                                   Boolean is_directory);
typedef CFURLRef CFURLCopyAbsoluteURLProc(CFURLRef url);
typedef void CFRunLoopRunProc(void);
typedef void CFRunLoopStopProc(CFRunLoopRef loop);
typedef CFRunLoopRef CFRunLoopGetCurrentProc(void);
typedef CFStringEncoding CFStringGetSmallestEncodingProc(CFStringRef text);

// The exported names in the order callers bind them: FN(name) for a call of type nameProc,
// DATA(name, type) for a variable of that type.
#define TOVALIN_COREFOUNDATION_NAMES(FN, DATA)                                                                 \
  FN(CFStringCreateWithCString) FN(CFPropertyListCreateFromXMLData) FN(CFDataGetLength) FN(CFDataGetBytePtr)  \
  FN(CFRelease) DATA(kCFBooleanTrue, CFBooleanRef) FN(CFBooleanGetValue) FN(CFDataCreateWithBytesNoCopy)      \
  FN(CFDictionaryCreateMutable) FN(CFDictionarySetValue) FN(CFArrayCreateMutable) FN(CFArrayAppendValue)      \
  FN(CFDictionaryAddValue) FN(__CFStringMakeConstantString) FN(CFNumberCreate) FN(CFPropertyListCreateXMLData) \
  FN(CFStringGetMaximumSizeForEncoding) FN(CFStringGetCString) FN(CFGetTypeID) FN(CFCopyTypeIDDescription)    \
  FN(CFDictionaryApplyFunction) FN(CFStringGetLength) FN(CFDictionaryGetValue) FN(CFPreferencesCopyAppValue)  \
  FN(CFArrayGetValueAtIndex) DATA(kCFAllocatorNull, CFAllocatorRef) DATA(kCFAllocatorDefault, CFAllocatorRef) \
  FN(CFNumberGetType) FN(CFNumberGetByteSize) FN(CFNumberIsFloatType) FN(CFNumberGetValue)                    \
  FN(CFDictionaryCreate) FN(CFURLCreateWithFileSystemPath) FN(CFURLCopyAbsoluteURL) FN(CFRunLoopRun)          \
  FN(CFRunLoopStop) FN(CFRunLoopGetCurrent) FN(CFStringGetSmallestEncoding)

#ifdef __cplusplus
}
#endif
