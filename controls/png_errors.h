/*
 * Defines the exceptions that the PNG picture code throws, the fixed texts that go with them and
 * the process-wide choice between quiet and strict handling of damaged data. The specific classes
 * share one base, so a caller can catch a single kind of failure or the whole family. Raising
 * normally goes through one template that puts the library version in front of the text, which is
 * why the texts are stored without it. Type and text are chosen separately where the error is
 * raised, so the two have to be matched there.
 */
#pragma once
// Errors of the PNG picture class. Every text starts with the library version "2.565".
#include <string>

#include "platform/base/errors.h"

inline constexpr const char* kPngLibraryVersion = "2.565";

// Thrown directly for misuse such as assigning chunks of different types, asking for a missing
// palette entry or adding a chunk that is not allowed.
class EPngError : public Exception {
 public:
  using Exception::Exception;
};
// Inherits the constructors of the base, so a generated class adds nothing but a type of its own
// to catch. The closing semicolon comes from each use.
#define TOVALIN_PNG_ERROR(name) \
  class name : public EPngError { \
   public: \
    using EPngError::EPngError; \
  }
TOVALIN_PNG_ERROR(EPNGOutMemory);
TOVALIN_PNG_ERROR(EPNGInvalidFileHeader);
TOVALIN_PNG_ERROR(EPNGIHDRNotFirst);
TOVALIN_PNG_ERROR(EPngInvalidIHDR);
TOVALIN_PNG_ERROR(EPNGSizeExceeds);
TOVALIN_PNG_ERROR(EPNGUnknownCompression);
TOVALIN_PNG_ERROR(EPNGUnknownInterlace);
TOVALIN_PNG_ERROR(EPNGUnknownCriticalChunk);
TOVALIN_PNG_ERROR(EPngInvalidCRC);
TOVALIN_PNG_ERROR(EPNGMissingMultipleIDAT);
TOVALIN_PNG_ERROR(EPNGZLIBError);
TOVALIN_PNG_ERROR(EPNGHeaderNotPresent);
TOVALIN_PNG_ERROR(EPNGInvalidNewSize);
TOVALIN_PNG_ERROR(EPNGInvalidSpec);
#undef TOVALIN_PNG_ERROR

// Raises E with "2.565 " + text.
template <class E>
[[noreturn]] void RaisePngError(const std::string& text) {
  // With the text "abc" the exception carries "2.565 abc". Nothing returns from here, so callers
  // can use a pointer right after a null check that raises.
  throw E(std::string(kPngLibraryVersion) + " " + text);
}

// The texts of the errors (after the version prefix).
namespace png_messages {
inline constexpr const char* kInvalidFileHeader =
    "The file being readed is not a valid \"Portable Network Graphics\" image because it contains an invalid "
    "header. This file may be corruped, try obtaining it again.";
inline constexpr const char* kIHDRNotFirst =
    "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n(IHDR chunk is not the first)";
inline constexpr const char* kInvalidIHDR =
    "The \"Portable Network Graphics\" image could not be loaded because one of its main piece of data (ihdr) "
    "might be corrupted";
// Also used when both sides are within 65535 but their product passes the pixel limit of the
// loader.
inline constexpr const char* kSizeExceeds =
    "This \"Portable Network Graphics\" image is not supported because either it's width or height exceeds the "
    "maximum size, which is 65535 pixels length.";
inline constexpr const char* kUnknownCompression =
    "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme which could not be "
    "decoded.";
inline constexpr const char* kUnknownInterlace =
    "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not be decoded.";
inline constexpr const char* kUnknownCriticalChunk =
    "This \"Portable Network Graphics\" image contains an unknown critical part which could not be decoded.";
inline constexpr const char* kInvalidCRC =
    "This \"Portable Network Graphics\" image is not valid because it contains invalid pieces of data (crc error)";
inline constexpr const char* kMissingMultipleIDAT =
    "This \"Portable Network Graphics\" image is invalid because it has missing image parts.";
// Ends in a blank because the detail is appended directly behind it.
inline constexpr const char* kZLIBError =
    "Could not decompress the image because it contains invalid compressed data.\r\n Description: ";
inline constexpr const char* kHeaderNotPresent =
    "This operation is not valid because the current image contains no valid header.";
inline constexpr const char* kInvalidNewSize = "The new size provided for image resizing is invalid.";
inline constexpr const char* kInvalidSpec =
    "The \"Portable Network Graphics\" could not be created because invalid image type parameters have being "
    "provided.";
// Also used for a second gAMA, tRNS or pHYs chunk.
inline constexpr const char* kExistentCritical =
    "The program tried to add a existent critical chunk to the current image which is not allowed.";
inline constexpr const char* kInvalidImage =
    "It's not allowed to add a new chunk because the current image is invalid.";
inline constexpr const char* kCannotAssignChunk = "The chunks must be compatible to be assigned.";
inline constexpr const char* kNoSuchPalette = "There is no such palette entry.";
// Combined with the version by hand where it is used, because the same text may go to the log
// instead of into an exception.
inline constexpr const char* kRefCount = "PNG, ShareImageData.RefCount <= 0";
}  // namespace png_messages

// Strict checks: a wrong CRC or broken compressed data raise EPngInvalidCRC / EPNGZLIBError
// instead of ending the load or the decoding quietly. Off by default; process-wide.
void SetPngStrictChecks(bool strict);
// Read at the moment of each check. Image data is decoded on first use, so the value at that time
// counts, not the one during the load.
bool PngStrictChecks();
