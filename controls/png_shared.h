#pragma once
// Decoded pixels shared between equal PNG pictures, and decoding on first use.
//
// TPngImageData is one block of shared pixel data: the decoded rows, the alpha plane and the low
// bytes of 16-bit samples, plus the compressed image data kept from the file until the first
// decode. TPngImageDataList is the process-wide cache of them, sorted by a CRC-64/XZ key.
//
// Keys are only a first test: an entry is shared only when its bytes are really equal (the header
// fields, and the compressed data or the pixel rows), since CRC-64 collisions can be made on
// purpose. Equal keys with different bytes give separate entries.
//
// The shared pixels are read-only by agreement: a picture drawn on through its canvas first takes
// a private copy. Every operation is safe from several threads: one thread decodes a picture
// while the others wait for it.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

class TPngImageData {
 public:
  enum TBuffer { bufPixels, bufAlpha, bufExtra };

  TPngImageData(std::uint64_t key, std::vector<std::uint8_t> format);
  ~TPngImageData();
  TPngImageData(const TPngImageData&) = delete;
  TPngImageData& operator=(const TPngImageData&) = delete;

  std::uint64_t Key() const { return key_; }
  int RefCount() const { return ref_count_.load(); }
  // The header fields the entry was made for (compared on every hit).
  std::span<const std::uint8_t> Format() const { return format_; }

  // The buffer, allocated zeroed by the first caller (made: whether this caller allocated it).
  // Null when the allocation failed (the picture then draws nothing).
  std::uint8_t* AcquireBuffer(TBuffer which, std::size_t size, bool* made = nullptr);
  std::uint8_t* Buffer(TBuffer which) const;
  std::size_t BufferSize(TBuffer which) const;

  // The compressed image data, handed to one user at a time to decode. False when it is used up
  // (the pixels are decoded), or when the calling thread holds it already. A user that finds it
  // taken waits until it is returned; when it was put back unused, the waiter takes it.
  bool TakeStream();
  // Gives the stream back: used_up when its data was decoded into the buffers.
  void ReturnStream(bool used_up);
  // Whether compressed data is kept and not used up yet (the picture was never decoded).
  bool HasStream() const;
  // The compressed bytes as they were read (kept for the lifetime of a stream entry).
  std::span<const std::uint8_t> StreamBytes() const { return stream_; }

 private:
  friend class TPngImageDataList;
  enum class TStreamState { None, Kept, Taken, UsedUp };

  const std::uint64_t key_;
  const std::vector<std::uint8_t> format_;
  std::atomic<int> ref_count_{0};

  mutable std::mutex lock_;
  std::condition_variable returned_;
  std::unique_ptr<std::uint8_t[]> buffers_[3];
  std::size_t sizes_[3] = {0, 0, 0};
  std::vector<std::uint8_t> stream_;
  TStreamState stream_state_ = TStreamState::None;
  std::thread::id taker_;
};

class TPngImageDataList {
 public:
  // The one list of the process.
  static TPngImageDataList& Instance();

  // An entry for compressed image data (format: the header fields). Adds a reference.
  TPngImageData* AcquireByStream(std::vector<std::uint8_t> format, std::vector<std::uint8_t> stream);

  // An entry for decoded pixels that a picture hands over when it is copied: when an equal
  // entry exists the owner's buffers are freed and the pointers turned to the entry's, else the
  // entry adopts the buffers. Adds two references (the owner's and the new user's).
  struct TPixelSource {
    std::vector<std::uint8_t> format;     // header fields, bitmap information
    std::unique_ptr<std::uint8_t[]>* pixels = nullptr;
    std::size_t pixels_size = 0;
    std::unique_ptr<std::uint8_t[]>* alpha = nullptr;
    std::size_t alpha_size = 0;
    std::unique_ptr<std::uint8_t[]>* extra = nullptr;
    std::size_t extra_size = 0;
  };
  TPngImageData* AcquireByPixels(TPixelSource& source);

  // Adds a reference to an entry someone holds already.
  void AddRef(TPngImageData* data);
  // Gives a reference back (data becomes null); the last one frees the entry. Answers false,
  // changing nothing, when the count was already 0 or less.
  bool Release(TPngImageData*& data);

  std::size_t Count() const;

 private:
  TPngImageDataList() = default;
  // First index whose key is not below `key`.
  std::size_t LowerBound(std::uint64_t key) const;

  mutable std::mutex lock_;
  std::vector<std::unique_ptr<TPngImageData>> items_;
};
