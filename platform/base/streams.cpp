/*
 * Implements byte streams over a file descriptor and over memory. The TStream helpers for sizes,
 * exact reads and writes, and copying are built on Read, Write and Seek, so they share the
 * stream's one position and move it. Read and Write may report fewer bytes than asked, which
 * ReadBuffer and WriteBuffer turn into exceptions. Single transfers take a 32-bit count, so larger
 * ones are split into pieces.
 */
#include "platform/base/streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

void TStream::SetSize(std::int64_t) { throw EStreamError("Stream size cannot be changed"); }

// Finds the size by seeking to the end and back, so the stream must be seekable, and its position
// is off for the duration of the call.
std::int64_t TStream::GetSize() {
  const std::int64_t position = Seek(0, soCurrent);
  const std::int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, std::int32_t count) {
  // By the time a short read throws, the bytes that were there have been consumed and the position
  // has moved.
  if (count > 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int32_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

void TStream::WriteBuffer(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Pieces of 1 GiB keep the count within 32 signed bits: 2.5 GiB goes out as two full pieces
    // and one of half the size.
    const std::size_t n = std::min<std::size_t>(bytes.size() - done, std::size_t{1} << 30);
    WriteBuffer(bytes.data() + done, static_cast<std::int32_t>(n));
    done += n;
  }
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  // A count of 0 means the whole source from its start, not nothing.
  if (count == 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  // At most 64 KiB are held at once: 150000 bytes are copied as 65536, 65536 and 18928. A negative
  // count gives an empty buffer and a loop that does not run.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, 1 << 16)));
  std::int64_t done = 0;
  while (done < count) {
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(count - done, static_cast<std::int64_t>(buffer.size())));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    done += n;
  }
  return done;
}

std::vector<std::uint8_t> TStream::ReadRemaining(std::size_t limit) {
  const std::int64_t left = GetSize() - GetPosition();
  if (left <= 0) return {};
  // Checked before the allocation, so an oversized stream costs no memory.
  if (static_cast<std::uint64_t>(left) > limit) throw EReadError("Stream too large to read");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(left));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t n = std::min<std::size_t>(bytes.size() - done, std::size_t{1} << 30);
    ReadBuffer(bytes.data() + done, static_cast<std::int32_t>(n));
    done += n;
  }
  return bytes;
}

TFileStream::TFileStream(const std::string& file_name, TMode mode) : file_name_(file_name) {
  switch (mode) {
    case fmCreate:
      fd_ = ::open(file_name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      break;
    case fmCreateExclusive:
      // Fails when the name exists already, even as a symbolic link, and gives access to the owner
      // alone; fmCreate instead empties an existing file.
      fd_ = ::open(file_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      break;
    case fmOpenRead:
      fd_ = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
      break;
    case fmOpenWrite:
      fd_ = ::open(file_name.c_str(), O_WRONLY | O_CLOEXEC);
      break;
    case fmOpenReadWrite:
      fd_ = ::open(file_name.c_str(), O_RDWR | O_CLOEXEC);
      break;
  }
  if (fd_ < 0) {
    const bool create = mode == fmCreate || mode == fmCreateExclusive;
    RaiseLastOSError((create ? "Cannot create file \"" : "Cannot open file \"") + file_name + "\".");
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

// Goes on after partial reads, so a result below count means that the end of the file was reached.
std::int32_t TFileStream::Read(void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  std::int32_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(fd_, static_cast<char*>(buffer) + done, static_cast<std::size_t>(count - done));
    if (got < 0) {
      if (errno == EINTR) continue;
      // The loop relies on this call not returning: a got of -1 would otherwise be added to done.
      RaiseLastOSError("Cannot read file \"" + file_name_ + "\".");
    }
    if (got == 0) break;
    done += static_cast<std::int32_t>(got);
  }
  return done;
}

std::int32_t TFileStream::Write(const void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  std::int32_t done = 0;
  while (done < count) {
    // The system may take only part of the bytes; the loop offers the rest again from where it
    // stopped.
    const ssize_t put = ::write(fd_, static_cast<const char*>(buffer) + done, static_cast<std::size_t>(count - done));
    if (put < 0) {
      if (errno == EINTR) continue;
      RaiseLastOSError("Cannot write file \"" + file_name_ + "\".");
    }
    done += static_cast<std::int32_t>(put);
  }
  return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (at < 0) RaiseLastOSError("Cannot seek in file \"" + file_name_ + "\".");
  return static_cast<std::int64_t>(at);
}

void TFileStream::SetSize(std::int64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) RaiseLastOSError("Cannot size file \"" + file_name_ + "\".");
  // ftruncate leaves the file offset alone. Left beyond the new end, it would make the next write
  // open a gap of zeros.
  if (GetPosition() > size) Seek(size, soBeginning);
}

std::int32_t TMemoryStream::Read(void* buffer, std::int32_t count) {
  // The position may lie past the end after a Seek; that reads as the end of the data and keeps
  // the difference below positive.
  if (count <= 0 || position_ >= static_cast<std::int64_t>(data_.size())) return 0;
  const auto n = static_cast<std::int32_t>(
      std::min<std::int64_t>(count, static_cast<std::int64_t>(data_.size()) - position_));
  std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int32_t TMemoryStream::Write(const void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  const auto end = static_cast<std::size_t>(position_) + static_cast<std::size_t>(count);
  // Writing past the end fills the gap with zeros: with 4 bytes held and the position at 6,
  // writing 2 makes the size 8, and bytes 4 and 5 are zero.
  if (end > data_.size()) data_.resize(end);
  std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ += count;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : static_cast<std::int64_t>(data_.size());
  const std::int64_t target = base + offset;
  // Write casts position_ to an unsigned type, so it must not become negative. A refused seek
  // leaves it as it was.
  if (target < 0) throw EStreamError("Invalid stream position");
  position_ = target;
  return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
  if (size < 0) throw EStreamError("Invalid stream size");
  data_.resize(static_cast<std::size_t>(size));
  position_ = std::min(position_, size);
}

void TMemoryStream::Clear() {
  // Swapping with an empty string gives the memory back, where clear() would usually keep the
  // capacity.
  std::string().swap(data_);
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  const std::int64_t size = stream.GetSize();
  if (size < 0 || static_cast<std::uint64_t>(size) > data_.max_size()) throw EReadError("Stream read error");
  // Read into a separate string first, so a read that throws leaves the present content and
  // position unchanged.
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t n = std::min<std::size_t>(bytes.size() - done, std::size_t{1} << 30);
    stream.ReadBuffer(bytes.data() + done, static_cast<std::int32_t>(n));
    done += n;
  }
  data_ = std::move(bytes);
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& file_name) {
  TFileStream file(file_name, TFileStream::fmOpenRead);
  LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& stream) { stream.WriteBuffer(Bytes()); }

void TMemoryStream::SaveToFile(const std::string& file_name) {
  // An existing file is emptied before anything is written, so a failed write does not leave its
  // old content in place.
  TFileStream file(file_name, TFileStream::fmCreate);
  SaveToStream(file);
}

TStringStream::TStringStream(const std::string& text) {
  WriteBuffer(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // Writing left the position at the end; without this the first Read would return nothing.
  SetPosition(0);
}
