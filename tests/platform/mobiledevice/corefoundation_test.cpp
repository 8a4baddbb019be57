/*
 * Checks the CoreFoundation library the build installs by calling its exports through the function
 * table that CF() binds once and keeps for the whole process. Objects a test creates go into a
 * TRef, which releases them at the end of the scope, while values lent by a dictionary or array
 * stay plain pointers. Str and Text turn C text into library strings and back, and Xml serialises
 * an object so that nested contents can be compared as text. The tests need no device and share no
 * objects with each other, just the loaded library.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/platform/mobiledevice/library_support.h"

namespace {

// Releases a caller-owned object.
class TRef {
 public:
  // Takes over one reference. Null is accepted, so the result of a failed create call can be
  // wrapped first and checked afterwards.
  explicit TRef(CFTypeRef object) : object_(object) {}
  ~TRef() {
    if (object_ != nullptr) CF().CFRelease(object_);
  }
  // Two copies would each release the same object, so copying is ruled out.
  TRef(const TRef&) = delete;
  TRef& operator=(const TRef&) = delete;
  CFTypeRef get() const { return object_; }

 private:
  CFTypeRef object_;
};

// The caller owns the result and has to release it, usually by putting it straight into a TRef.
CFStringRef Str(const char* text) { return CF().CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8); }

std::string Text(CFTypeRef string) {
  // The length counts UTF-16 units without a terminating zero. The extra unit leaves room for that
  // zero, even when the string is empty.
  const CFIndex size = CF().CFStringGetMaximumSizeForEncoding(CF().CFStringGetLength(string) + 1, kCFStringEncodingUTF8);
  if (size <= 0) return "<none>";
  std::vector<char> buffer(static_cast<std::size_t>(size));
  if (!CF().CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8)) return "<none>";
  return buffer.data();
}

// The bytes are copied into the result before the TRef releases the data object they belong to. A
// value that can't be serialised gives an empty string.
std::string Xml(CFTypeRef value) {
  TRef data(CF().CFPropertyListCreateXMLData(nullptr, value));
  if (data.get() == nullptr) return {};
  // The data has no terminating zero to rely on, so the length is passed along with the pointer.
  return std::string(reinterpret_cast<const char*>(CF().CFDataGetBytePtr(data.get())),
                     static_cast<std::size_t>(CF().CFDataGetLength(data.get())));
}

}  // namespace

TEST(CoreFoundation, ExportsEveryNameTheProgramBinds) {
  // The check macros below refer to this local by name, so it has to be called cf.
  const TCoreFoundationExports& cf = CF();
// The name list applies the first macro to functions and the second to data symbols. Function
// pointers need the cast to be compared and printed as plain addresses, and #name puts the symbol
// that is missing into the failure message.
#define TOVALIN_CHECK(name) EXPECT_NE(reinterpret_cast<const void*>(cf.name), nullptr) << #name;
#define TOVALIN_CHECK_DATA(name, type) EXPECT_NE(static_cast<const void*>(cf.name), nullptr) << #name;
  TOVALIN_COREFOUNDATION_NAMES(TOVALIN_CHECK, TOVALIN_CHECK_DATA)
#undef TOVALIN_CHECK
#undef TOVALIN_CHECK_DATA
  EXPECT_EQ(*cf.kCFAllocatorDefault, nullptr);
  // A data export is bound as the address of the library's variable, so one dereference gives the
  // object itself. The default allocator is null, which is why the tests pass nullptr for it.
  EXPECT_NE(*cf.kCFAllocatorNull, nullptr);
  EXPECT_TRUE(cf.CFBooleanGetValue(*cf.kCFBooleanTrue));
}

TEST(CoreFoundation, StringsCountUtf16UnitsAndConvertPerEncoding) {
  // 15 bytes in UTF-8: two plain letters, four letters of two bytes, a space and a four-byte
  // emoji. In UTF-16 that is 7 units plus a pair for the emoji, 9 in all.
  const std::string text = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xF0\x9F\x93\xB1";  // "Zażółć 📱"
  TRef s(Str(text.c_str()));
  ASSERT_NE(s.get(), nullptr);
  EXPECT_EQ(CF().CFGetTypeID(s.get()), static_cast<CFTypeID>(kCFTypeIDString));
  EXPECT_EQ(CF().CFStringGetLength(s.get()), 9) << "the emoji counts as two units";
  EXPECT_EQ(Text(s.get()), text);
  // One character outside ASCII is enough to rule out the ASCII answer that the plain "DeviceName"
  // gets further down.
  EXPECT_EQ(CF().CFStringGetSmallestEncoding(s.get()), static_cast<CFStringEncoding>(kCFStringEncodingUTF8));

  // A buffer without room for the terminating zero is refused.
  char small[16];
  // The text needs 15 bytes plus the zero. Passing 15 is one too few, although the array itself
  // holds 16.
  EXPECT_FALSE(CF().CFStringGetCString(s.get(), small, static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8));
  // Here the 16 bytes would be enough, so the refusal comes from the characters ASCII can't
  // express.
  EXPECT_FALSE(CF().CFStringGetCString(s.get(), small, sizeof small, kCFStringEncodingASCII));

  // C3 announces a two-byte sequence, but 28 is not a continuation byte.
  EXPECT_EQ(CF().CFStringCreateWithCString(nullptr, "\xC3\x28", kCFStringEncodingUTF8), nullptr) << "invalid UTF-8";
  EXPECT_EQ(CF().CFStringCreateWithCString(nullptr, "caf\xE9", 0), nullptr) << "encoding 0 takes 7-bit text";
  // The same bytes that encoding 0 refused are valid Latin-1, where E9 is é. Read back as UTF-8 it
  // becomes the two bytes C3 A9.
  TRef latin(CF().CFStringCreateWithCString(nullptr, "caf\xE9", kCFStringEncodingISOLatin1));
  EXPECT_EQ(Text(latin.get()), "caf\xC3\xA9");
  TRef ascii(CF().CFStringCreateWithCString(nullptr, "DeviceName", 0));
  EXPECT_EQ(Text(ascii.get()), "DeviceName");
  EXPECT_EQ(CF().CFStringGetSmallestEncoding(ascii.get()), static_cast<CFStringEncoding>(kCFStringEncodingASCII));

  CFStringRef constant = CF().__CFStringMakeConstantString("ProductType");
  // Equal text gives the same pointer, so constants can be compared by address.
  EXPECT_EQ(CF().__CFStringMakeConstantString("ProductType"), constant);
  CF().CFRelease(constant);  // constants are never freed
  EXPECT_EQ(Text(constant), "ProductType");
  EXPECT_EQ(CF().CFStringGetLength(nullptr), 0);
}

TEST(CoreFoundation, NumbersKeepTheirTypeAndConvertOnRequest) {
  const int32_t small = -7;
  // The type argument tells the library how many bytes to read through the pointer, so it must
  // match the variable: four bytes here, eight for the SInt64 number below.
  TRef n(CF().CFNumberCreate(nullptr, kCFNumberIntType, &small));
  EXPECT_EQ(CF().CFNumberGetType(n.get()), kCFNumberIntType);
  EXPECT_EQ(CF().CFNumberGetByteSize(n.get()), 4);
  EXPECT_FALSE(CF().CFNumberIsFloatType(n.get()));
  int64_t wide = 0;
  EXPECT_TRUE(CF().CFNumberGetValue(n.get(), kCFNumberSInt64Type, &wide));
  EXPECT_EQ(wide, -7);

  const int64_t big = 70000;
  TRef b(CF().CFNumberCreate(nullptr, kCFNumberSInt64Type, &big));
  int16_t narrow = 0;
  // A false result does not mean the output is untouched. The low 16 bits are still stored: 70000
  // - 65536 = 4464.
  EXPECT_FALSE(CF().CFNumberGetValue(b.get(), kCFNumberSInt16Type, &narrow)) << "lossy";
  EXPECT_EQ(narrow, static_cast<int16_t>(70000));

  const double real = 2.5;
  TRef r(CF().CFNumberCreate(nullptr, kCFNumberFloat64Type, &real));
  EXPECT_TRUE(CF().CFNumberIsFloatType(r.get()));
  int32_t truncated = 0;
  // The fraction is cut off, 2.5 becoming 2, and the loss is reported by the false result while
  // the value is stored all the same.
  EXPECT_FALSE(CF().CFNumberGetValue(r.get(), kCFNumberSInt32Type, &truncated));
  EXPECT_EQ(truncated, 2);
  // An unknown type number creates nothing, so there is no object to release.
  EXPECT_EQ(CF().CFNumberCreate(nullptr, 99, &big), nullptr);
  EXPECT_EQ(CF().CFNumberGetType(nullptr), 0);
}

TEST(CoreFoundation, DictionariesHoldCopiesAndLendTheirValues) {
  TRef dict(CF().CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr));
  // TRef hands the object out as a CFTypeRef, so the mutable type has to be cast back for the
  // calls that change it.
  auto* mutable_dict = const_cast<CFMutableDictionaryRef>(dict.get());
  {
    TRef key(Str("Name"));
    TRef value(Str("Anna"));
    CF().CFDictionarySetValue(mutable_dict, key.get(), value.get());
  }  // key and value released: the dictionary holds its own copies
  // A different object from the key used for the insertion, which is already released. The lookup
  // has to match by text, not by address.
  TRef name_key(Str("Name"));
  const void* name = CF().CFDictionaryGetValue(dict.get(), name_key.get());
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(Text(static_cast<CFTypeRef>(name)), "Anna");
  CF().CFRelease(static_cast<CFTypeRef>(name));  // a lent value: releasing it changes nothing
  EXPECT_EQ(Text(static_cast<CFTypeRef>(CF().CFDictionaryGetValue(dict.get(), name_key.get()))), "Anna");

  TRef other(Str("Bert"));
  CF().CFDictionaryAddValue(mutable_dict, name_key.get(), other.get());
  EXPECT_EQ(Text(static_cast<CFTypeRef>(CF().CFDictionaryGetValue(dict.get(), name_key.get()))), "Anna")
      << "AddValue keeps an existing value";
  // SetValue replaces where AddValue kept the old value, so the entry goes from "Anna" to "Bert"
  // without a second "Name" appearing.
  CF().CFDictionarySetValue(mutable_dict, name_key.get(), other.get());
  EXPECT_EQ(Text(static_cast<CFTypeRef>(CF().CFDictionaryGetValue(dict.get(), name_key.get()))), "Bert");

  TRef flag_key(Str("On"));
  CF().CFDictionarySetValue(mutable_dict, flag_key.get(), *CF().kCFBooleanTrue);
  // A boolean comes back as the shared constant itself, so callers may compare it by pointer.
  EXPECT_EQ(CF().CFDictionaryGetValue(dict.get(), flag_key.get()), *CF().kCFBooleanTrue);

  std::map<std::string, std::string> seen;
  // The library takes a plain function pointer, so the lambda can't capture anything and the map
  // travels through the context argument.
  CF().CFDictionaryApplyFunction(
      dict.get(),
      [](const void* key, const void* value, void* context) {
        auto& out = *static_cast<std::map<std::string, std::string>*>(context);
        const auto type = CF().CFGetTypeID(static_cast<CFTypeRef>(value));
        // The type is looked at before the value is read as text, because the dictionary holds a
        // boolean besides the string.
        out[Text(static_cast<CFTypeRef>(key))] = type == kCFTypeIDString ? Text(static_cast<CFTypeRef>(value)) : "bool";
      },
      &seen);
  EXPECT_EQ(seen, (std::map<std::string, std::string>{{"Name", "Bert"}, {"On", "bool"}}));
  TRef missing(Str("Missing"));
  EXPECT_EQ(CF().CFDictionaryGetValue(dict.get(), missing.get()), nullptr);
  EXPECT_EQ(CF().CFDictionaryGetValue(name_key.get(), name_key.get()), nullptr) << "not a dictionary";
}

TEST(CoreFoundation, ImmutableDictionaryAndArrayAndTheirXml) {
  TRef key(Str("ApplicationType"));
  TRef value(Str("User"));
  // Keys and values are parallel arrays: entry i of one belongs to entry i of the other, and the
  // count of 1 covers both.
  const void* keys[] = {key.get()};
  const void* values[] = {value.get()};
  TRef options(CF().CFDictionaryCreate(nullptr, keys, values, 1, nullptr, nullptr));
  const std::string xml = Xml(options.get());
  EXPECT_NE(xml.find("<key>ApplicationType</key>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<string>User</string>"), std::string::npos) << xml;

  TRef array(CF().CFArrayCreateMutable(nullptr, 0, nullptr));
  CF().CFArrayAppendValue(const_cast<CFMutableArrayRef>(array.get()), value.get());
  CF().CFArrayAppendValue(const_cast<CFMutableArrayRef>(array.get()), options.get());
  EXPECT_EQ(Text(static_cast<CFTypeRef>(CF().CFArrayGetValueAtIndex(array.get(), 0))), "User");
  // The nested dictionary is lent by the array, so it is not wrapped in a TRef.
  const void* nested = CF().CFArrayGetValueAtIndex(array.get(), 1);
  EXPECT_EQ(Text(static_cast<CFTypeRef>(CF().CFDictionaryGetValue(static_cast<CFDictionaryRef>(nested), key.get()))),
            "User");
  // With two elements the valid indexes are 0 and 1. One past the end and a negative index both
  // answer null.
  EXPECT_EQ(CF().CFArrayGetValueAtIndex(array.get(), 2), nullptr);
  EXPECT_EQ(CF().CFArrayGetValueAtIndex(array.get(), -1), nullptr);

  // XML back into objects.
  TRef data(CF().CFPropertyListCreateXMLData(nullptr, array.get()));
  CFStringRef error = nullptr;
  TRef parsed(CF().CFPropertyListCreateFromXMLData(nullptr, data.get(), 0, &error));
  EXPECT_EQ(error, nullptr);
  ASSERT_NE(parsed.get(), nullptr);
  // The parsed objects are new ones, so pointers can't be compared. Equal XML shows that the
  // nested contents survived the round trip.
  EXPECT_EQ(Xml(parsed.get()), Xml(array.get()));
  // The bytes are a literal the library must not free. Passing the null allocator as the
  // deallocator says so.
  TRef junk(CF().CFDataCreateWithBytesNoCopy(nullptr, reinterpret_cast<const uint8_t*>("<plist"), 6, *CF().kCFAllocatorNull));
  // Failed parsing returns null and also fills in the error, which the caller then owns and
  // releases.
  EXPECT_EQ(CF().CFPropertyListCreateFromXMLData(nullptr, junk.get(), 0, &error), nullptr);
  ASSERT_NE(error, nullptr);
  CF().CFRelease(error);
}

TEST(CoreFoundation, ZeroBytesInTextsNeverStopParsingOrSerialisation) {
  // XML whose string holds a zero byte: kept as U+FFFD.
  const std::string xml = std::string("<plist version=\"1.0\"><string>a") + '\0' + "b</string></plist>";
  // The size comes from the std::string, which counts the embedded zero. Measuring it as C text
  // would stop after the "a". The buffer isn't copied, so xml has to outlive the data object.
  TRef xml_data(CF().CFDataCreateWithBytesNoCopy(nullptr, reinterpret_cast<const uint8_t*>(xml.data()),
                                                 static_cast<CFIndex>(xml.size()), *CF().kCFAllocatorNull));
  TRef from_xml(CF().CFPropertyListCreateFromXMLData(nullptr, xml_data.get(), 0, nullptr));
  ASSERT_NE(from_xml.get(), nullptr);
  // EF BF BD is U+FFFD in UTF-8. The literal is split because "b" is a hex digit and would
  // otherwise be read as part of the last escape.
  EXPECT_EQ(Text(from_xml.get()), "a\xEF\xBF\xBD" "b");
  EXPECT_NE(Xml(from_xml.get()).find("a\xEF\xBF\xBD" "b"), std::string::npos);

  // A binary list with such a string, as a device may send it, parses and serialises.
  const std::string binary("bplist00" "\x53" "a\0b" "\x08" "\x00\x00\x00\x00\x00\x00\x01\x01"
                           "\x00\x00\x00\x00\x00\x00\x00\x01" "\x00\x00\x00\x00\x00\x00\x00\x00"
                           "\x00\x00\x00\x00\x00\x00\x00\x0c",
                           8 + 4 + 1 + 32);
  // The literal is full of zero bytes, so its length is spelled out: 8 + 4 + 1 + 32 = 45 bytes.
  TRef data(CF().CFDataCreateWithBytesNoCopy(nullptr, reinterpret_cast<const uint8_t*>(binary.data()),
                                             static_cast<CFIndex>(binary.size()), *CF().kCFAllocatorNull));
  // Despite its name the call accepts the binary form as well as XML.
  TRef parsed(CF().CFPropertyListCreateFromXMLData(nullptr, data.get(), 0, nullptr));
  ASSERT_NE(parsed.get(), nullptr);
  // Just the first character is checked, which leaves open what takes the place of the zero byte
  // here.
  EXPECT_EQ(Text(parsed.get()).substr(0, 1), "a");
  EXPECT_NE(Xml(parsed.get()).find("<string>a"), std::string::npos);
}

TEST(CoreFoundation, CallsNoCallerMakesAnswerNothing) {
  TRef path(Str("/tmp"));
  EXPECT_EQ(CF().CFURLCreateWithFileSystemPath(nullptr, path.get(), 0, 1), nullptr);
  EXPECT_EQ(CF().CFURLCopyAbsoluteURL(nullptr), nullptr);
  EXPECT_EQ(CF().CFPreferencesCopyAppValue(path.get(), path.get()), nullptr);
  EXPECT_NE(CF().CFRunLoopGetCurrent(), nullptr);
  // Nothing has asked the loop to stop yet, so a version that really waited would hang the test at
  // this line.
  CF().CFRunLoopRun();  // returns at once: notifications come on the device library's own thread
  CF().CFRunLoopStop(CF().CFRunLoopGetCurrent());
  // A copied description belongs to the caller, hence the TRef.
  TRef description(CF().CFCopyTypeIDDescription(CF().CFGetTypeID(path.get())));
  EXPECT_EQ(Text(description.get()), "CFString");
  CF().CFRelease(nullptr);
}
