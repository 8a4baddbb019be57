/*
 * Moves bytes between the computer and an open AFC file reference, behind the class library's
 * stream interface. Read and Write check the mode, call the library, keep its code in
 * last_afc_error_, raise when it is not 0 and otherwise report the bytes through OnProgress.
 * CopyTo is built on Read, so its progress comes block by block. Seek and SetSize only keep the
 * code, which the caller finds through GetLastAFCError.
 */
#include "device/device_file_stream.h"

#include <algorithm>
#include <vector>

#include "device/mobile_device_library.h"
#include "platform/base/text.h"

namespace {

constexpr std::int32_t kCopyBlock = 64 * 1024;

// Runs while the base class's arguments are evaluated, so a failed open raises before a stream
// exists and no destructor closes a reference.
afc_file_ref OpenRef(afc_connection* connection, std::uint8_t mode, const std::string& device_path) {
  afc_file_ref ref = 0;
  const std::int32_t code = AFCFileRefOpen(connection, device_path.c_str(), mode, &ref);
  if (code != 0) throw EAFCStreamError("AFCFileRefOpen error = " + AFCCodeText(code), code);
  return ref;
}

}  // namespace

// The unsigned cast makes a negative code print as its bit pattern: -1 gives "0xFFFFFFFF".
std::string AFCCodeText(std::int32_t code) { return "0x" + IntToHex(static_cast<std::uint32_t>(code), 8); }

TAMobileDeviceHandleStream::TAMobileDeviceHandleStream(afc_connection* connection, std::int64_t total_size,
                                                       std::uint8_t mode, afc_file_ref file_ref)
    : connection_(connection), file_ref_(file_ref), mode_(mode), total_size_(total_size) {}

TAMobileDeviceHandleStream::~TAMobileDeviceHandleStream() {
  if (file_ref_ == 0) return;
  // An exception that left a destructor would end the program.
  try {
    last_afc_error_ = AFCFileRefClose(connection_, file_ref_);
  } catch (const Exception&) {
    // The library went away under us; nothing is left to close.
  }
  file_ref_ = 0;
}

std::int32_t TAMobileDeviceHandleStream::Read(void* buffer, std::int32_t count) {
  if (mode_ != 1) throw EStreamError("Stream open for write only");
  if (count <= 0) throw EStreamError("Stream Read Count error");
  // Goes in as the bytes wanted and comes back as the bytes read.
  auto n = static_cast<std::uint32_t>(count);
  last_afc_error_ = AFCFileRefRead(connection_, file_ref_, buffer, &n);
  if (last_afc_error_ == 0 && n == 0) last_afc_error_ = kAFCStreamShortRead;
  if (last_afc_error_ != 0) {
    throw EAFCStreamError("ReadRefFile error = " + AFCCodeText(last_afc_error_), last_afc_error_);
  }
  const auto got = static_cast<std::int32_t>(std::min<std::uint32_t>(n, static_cast<std::uint32_t>(count)));
  if (OnProgress) OnProgress(this, total_size_, got);
  return got;
}

std::int32_t TAMobileDeviceHandleStream::Write(const void* buffer, std::int32_t count) {
  if (mode_ != 2) throw EStreamError("Stream open for read only");
  // Without this a negative count would turn into a huge unsigned length.
  if (count < 0) count = 0;
  last_afc_error_ = AFCFileRefWrite(connection_, file_ref_, buffer, static_cast<std::uint32_t>(count));
  if (last_afc_error_ != 0) {
    throw EAFCStreamError("WriteRefFile error = " + AFCCodeText(last_afc_error_), last_afc_error_);
  }
  if (OnProgress) OnProgress(this, total_size_, count);
  return count;
}

std::int64_t TAMobileDeviceHandleStream::Seek(std::int64_t offset, TSeekOrigin) {
  last_afc_error_ = AFCFileRefSeek(connection_, file_ref_, offset, 0);
  return offset;
}

void TAMobileDeviceHandleStream::SetSize(std::int64_t size) {
  last_afc_error_ = AFCFileRefSetFileSize(connection_, file_ref_, static_cast<std::uint64_t>(size));
}

void TAMobileDeviceHandleStream::CopyTo(TStream& target, std::int64_t count) {
  // At least one byte, so data() is usable, and no more than the copy needs.
  std::vector<char> block(static_cast<std::size_t>(std::min<std::int64_t>(std::max<std::int64_t>(count, 1), kCopyBlock)));
  std::int64_t remaining = count;
  while (remaining > 0) {
    // For 150000 bytes the blocks are 65536, 65536 and 18928.
    const auto wanted = static_cast<std::int32_t>(std::min<std::int64_t>(remaining, kCopyBlock));
    const std::int32_t got = Read(block.data(), wanted);
    target.WriteBuffer(block.data(), got);
    remaining -= got;
    // The library fills what it is asked for unless the file ends: a short block is the end.
    if (got < wanted && remaining > 0) {
      // Read succeeded and left 0 here, so the short end is recorded before raising.
      last_afc_error_ = kAFCStreamShortRead;
      throw EAFCStreamError("ReadRefFile error = " + AFCCodeText(last_afc_error_), last_afc_error_);
    }
  }
}

TAMobileDeviceFileStream::TAMobileDeviceFileStream(afc_connection* connection, std::int64_t total_size,
                                                   std::uint8_t mode, const std::string& device_path)
    : TAMobileDeviceHandleStream(connection, total_size, mode, OpenRef(connection, mode, device_path)) {}
