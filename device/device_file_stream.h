#pragma once
// Streams over a file of the device's AFC file area, so the class library's stream operations
// (read, write, copy) work on device files. Each transfer reports its bytes through OnProgress.
//
// Every failure raises EAFCStreamError, which carries the AFC code; the stream keeps the code
// of its own last AFC call (GetLastAFCError), so threads that use streams at the same time
// never see each other's codes. A read that gives no byte where bytes were asked for, and a
// copy that ends before its byte count, fail with kAFCStreamShortRead instead of succeeding
// short or asking again forever.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/streams.h"
#include "platform/mobiledevice/mobiledevice_types.h"

// (Sender, Total, Count): Total is the stream's TotalSize, Count the bytes this call moved.
using TAFCProgressEvent = std::function<void(TObject* sender, std::int64_t total, std::int64_t count)>;

// The device file ended before the bytes that were asked for.
inline constexpr std::int32_t kAFCStreamShortRead = 0x00010001;
// The transfer failed on the computer's side (the target stream), not on the device.
inline constexpr std::int32_t kAFCStreamLocalFailure = 0x00010002;

class EAFCStreamError : public Exception {
 public:
  EAFCStreamError(const std::string& message, std::int32_t code) : Exception(message), code_(code) {}
  std::int32_t ErrorCode() const { return code_; }

 private:
  std::int32_t code_;
};

// "0x" and the code as 8 upper-case hexadecimal digits.
std::string AFCCodeText(std::int32_t code);

// An AFC file reference that is open already; closed with the stream.
class TAMobileDeviceHandleStream : public TStream {
 public:
  // mode: 1 read, 2 write. The stream owns the reference (0: none).
  TAMobileDeviceHandleStream(afc_connection* connection, std::int64_t total_size, std::uint8_t mode,
                             afc_file_ref file_ref);
  ~TAMobileDeviceHandleStream() override;
  TAMobileDeviceHandleStream(const TAMobileDeviceHandleStream&) = delete;
  TAMobileDeviceHandleStream& operator=(const TAMobileDeviceHandleStream&) = delete;

  // The bytes read (at least 1). Raises "Stream open for write only" in mode 2, "Stream Read
  // Count error" for a count of 0 or less, "ReadRefFile error = 0x........" for a failed read
  // or one that gives no byte.
  std::int32_t Read(void* buffer, std::int32_t count) override;
  // Raises "Stream open for read only" in mode 1, "WriteRefFile error = 0x........".
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  // Always from the start of the file, whatever the origin; answers the offset it was given
  // (so the class library's size query answers 0: pass transfer sizes explicitly).
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;

  // Copies exactly count bytes from the device file into the target stream, in blocks.
  void CopyTo(TStream& target, std::int64_t count);

  std::int32_t GetLastAFCError() const { return last_afc_error_; }
  afc_connection* Connection() const { return connection_; }
  afc_file_ref FileRef() const { return file_ref_; }
  std::uint8_t Mode() const { return mode_; }
  std::int64_t TotalSize() const { return total_size_; }

  TAFCProgressEvent OnProgress;

 private:
  afc_connection* connection_;
  afc_file_ref file_ref_;
  std::uint8_t mode_;
  std::int64_t total_size_;
  std::int32_t last_afc_error_ = 0;
};

// Opens the device file by its path (UTF-8, "/"-separated); raises "AFCFileRefOpen error =
// 0x........" (and leaves nothing open) when it does not open.
class TAMobileDeviceFileStream : public TAMobileDeviceHandleStream {
 public:
  TAMobileDeviceFileStream(afc_connection* connection, std::int64_t total_size, std::uint8_t mode,
                           const std::string& device_path);
};
