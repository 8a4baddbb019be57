#pragma once
// The class library's streams: a byte stream with a position, and its file, memory and string
// kinds. Read and Write move up to count bytes and answer how many moved; ReadBuffer and
// WriteBuffer move exactly count bytes or raise.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/tobject.h"

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class TStream : public TObject {
 public:
  virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
  virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
  // The new position.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  // Streams whose size cannot change raise EStreamError.
  virtual void SetSize(std::int64_t size);

  std::int64_t GetPosition() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, soBeginning); }
  // Through Seek, as the class library does: the current position, the end, and back.
  virtual std::int64_t GetSize();

  // Raise EReadError ("Stream read error") / EWriteError ("Stream write error") when fewer
  // bytes moved.
  void ReadBuffer(void* buffer, std::int32_t count);
  void WriteBuffer(const void* buffer, std::int32_t count);
  void WriteBuffer(std::span<const std::uint8_t> bytes);
  // Copies count bytes from the source's position; 0: the whole source from its start.
  // Answers how many.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
  // The bytes from the position to the end; EReadError ("Stream too large to read") when there
  // are more than limit of them, before anything is allocated.
  std::vector<std::uint8_t> ReadRemaining(std::size_t limit);
};

// A file of the computer. Failures to open raise EOSError ("Cannot create file ..." /
// "Cannot open file ..."); failed reads and writes raise EOSError too.
class TFileStream : public TStream {
 public:
  enum TMode {
    fmCreate,           // created or emptied, read and write, mode 0644 (less the umask)
    fmCreateExclusive,  // a new file that must not exist yet (no link followed), mode 0600
    fmOpenRead,
    fmOpenWrite,
    fmOpenReadWrite
  };
  TFileStream(const std::string& file_name, TMode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;
  const std::string& FileName() const { return file_name_; }

 private:
  std::string file_name_;
  int fd_ = -1;
};

// Bytes in memory; the position may lie past the end (writing there fills the gap with zeros).
class TMemoryStream : public TStream {
 public:
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;
  std::int64_t GetSize() override { return static_cast<std::int64_t>(data_.size()); }
  const std::string& Data() const { return data_; }
  std::uint8_t* Memory() { return reinterpret_cast<std::uint8_t*>(data_.data()); }
  const std::uint8_t* Memory() const { return reinterpret_cast<const std::uint8_t*>(data_.data()); }
  std::span<const std::uint8_t> Bytes() const { return {Memory(), data_.size()}; }

  void Clear();
  // The whole of the stream (from its start); the position goes to 0.
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& file_name);
  void SaveToStream(TStream& stream);
  void SaveToFile(const std::string& file_name);

 private:
  std::string data_;
  std::int64_t position_ = 0;
};

// A memory stream over a text.
class TStringStream : public TMemoryStream {
 public:
  TStringStream() = default;
  explicit TStringStream(const std::string& text);
  const std::string& DataString() const { return Data(); }
};
