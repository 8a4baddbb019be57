/*
 * Keeps one copy of equal picture data for the whole process and hands out counted references to
 * it. An entry starts either with compressed bytes, decoded later into its zeroed buffers, or with
 * finished pixels taken over from a picture. Two kinds of lock are at work: the list's guards the
 * sorted entries and their counts, an entry's guards its buffers and stream state. Where both are
 * needed the list's is taken first, and no entry method takes the list's. To decode, a caller
 * takes the stream, fills the buffers and then returns the stream.
 */
#include "controls/png_shared.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "controls/png_crc.h"

TPngImageData::TPngImageData(std::uint64_t key, std::vector<std::uint8_t> format)
    : key_(key), format_(std::move(format)) {}

TPngImageData::~TPngImageData() = default;

// The first call fixes the size for good. A later call gets the same block if it asks for no more
// than that, and null if it asks for more: after a first call with 100, 80 succeeds and 120 does
// not.
std::uint8_t* TPngImageData::AcquireBuffer(TBuffer which, std::size_t size, bool* made) {
  std::lock_guard<std::mutex> guard(lock_);
  if (made != nullptr) *made = false;
  if (!buffers_[which]) {
    // A size of 0 still allocates one byte, so a non-null pointer keeps meaning that the buffer
    // was made. The trailing parentheses zero the block.
    buffers_[which].reset(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]());
    if (!buffers_[which]) return nullptr;
    sizes_[which] = size;
    if (made != nullptr) *made = true;
  }
  return sizes_[which] >= size ? buffers_[which].get() : nullptr;
}

// The lock covers fetching the pointer, not the bytes behind it. A buffer is not replaced once
// set, so the pointer holds as long as the caller's reference does.
std::uint8_t* TPngImageData::Buffer(TBuffer which) const {
  std::lock_guard<std::mutex> guard(lock_);
  return buffers_[which].get();
}

std::size_t TPngImageData::BufferSize(TBuffer which) const {
  std::lock_guard<std::mutex> guard(lock_);
  return sizes_[which];
}

bool TPngImageData::TakeStream() {
  std::unique_lock<std::mutex> guard(lock_);
  // The state is looked at again after each wake-up, because another waiter may have taken the
  // stream first or the wake-up may be spurious.
  for (;;) {
    switch (stream_state_) {
      case TStreamState::None:
      case TStreamState::UsedUp: return false;
      case TStreamState::Kept:
        stream_state_ = TStreamState::Taken;
        taker_ = std::this_thread::get_id();
        return true;
      case TStreamState::Taken:
        // Waiting here would block forever, since the thread that has to return the stream is this
        // one.
        if (taker_ == std::this_thread::get_id()) return false;
        returned_.wait(guard);
        break;
    }
  }
}

void TPngImageData::ReturnStream(bool used_up) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (stream_state_ != TStreamState::Taken) return;
    stream_state_ = used_up ? TStreamState::UsedUp : TStreamState::Kept;
    taker_ = {};
  }
  // All waiters are woken: after a finished decode each of them has to leave with false, and
  // waking just one would leave the others asleep.
  returned_.notify_all();
}

bool TPngImageData::HasStream() const {
  std::lock_guard<std::mutex> guard(lock_);
  return stream_state_ == TStreamState::Kept || stream_state_ == TStreamState::Taken;
}

TPngImageDataList& TPngImageDataList::Instance() {
  // Left allocated at exit: pictures in static objects may still give their references back.
  static TPngImageDataList* list = new TPngImageDataList;
  return *list;
}

// Takes no lock itself; callers already hold the list's mutex, which cannot be locked twice by one
// thread.
std::size_t TPngImageDataList::LowerBound(std::uint64_t key) const {
  const auto it = std::lower_bound(items_.begin(), items_.end(), key,
                                   [](const std::unique_ptr<TPngImageData>& item, std::uint64_t k) { return item->key_ < k; });
  return static_cast<std::size_t>(it - items_.begin());
}

TPngImageData* TPngImageDataList::AcquireByStream(std::vector<std::uint8_t> format, std::vector<std::uint8_t> stream) {
  // The key is computed outside the lock.
  const std::uint64_t key = Crc64Finish(Crc64Update(Crc64Update(kCrc64Start, format), stream));
  std::lock_guard<std::mutex> guard(lock_);
  std::size_t i = LowerBound(key);
  for (; i < items_.size() && items_[i]->key_ == key; ++i) {
    TPngImageData* item = items_[i].get();
    // Format and stream are compared separately because the key runs over both without a
    // separator, so bytes moved from one to the other would give the same key.
    if (item->format_ == format && item->stream_ == stream) {
      item->ref_count_.fetch_add(1);
      return item;
    }
  }
  auto entry = std::make_unique<TPngImageData>(key, std::move(format));
  entry->stream_ = std::move(stream);
  entry->stream_state_ = TPngImageData::TStreamState::Kept;
  entry->ref_count_.store(1);
  TPngImageData* result = entry.get();
  // The index now stands just past the entries with this key, so the order is kept: for key 7 in
  // 5, 7, 7, 9 the search starts at 1 and the insertion is at 3.
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), std::move(entry));
  return result;
}

TPngImageData* TPngImageDataList::AcquireByPixels(TPixelSource& source) {
  if (source.pixels == nullptr || !*source.pixels) return nullptr;
  // Alpha and extra data stay out of the key, so pictures differing only there share a key and are
  // told apart by the full comparison below.
  std::uint64_t state = Crc64Update(kCrc64Start, source.format);
  state = Crc64Update(state, {source.pixels->get(), source.pixels_size});
  const std::uint64_t key = Crc64Finish(state);

  auto same = [&](TPngImageData* item) {
    if (item->format_ != source.format) return false;
    std::lock_guard<std::mutex> g(item->lock_);
    // Entries made from compressed data never match here, even once decoded.
    if (item->stream_state_ != TPngImageData::TStreamState::None) return false;
    auto equal = [](const std::unique_ptr<std::uint8_t[]>& mine, std::size_t my_size,
                    const std::unique_ptr<std::uint8_t[]>* theirs, std::size_t their_size) {
      const bool have = theirs != nullptr && *theirs;
      // A missing plane equals only a missing plane.
      if (!have) return !mine;
      return mine && my_size == their_size && std::memcmp(mine.get(), theirs->get(), my_size) == 0;
    };
    return equal(item->buffers_[TPngImageData::bufPixels], item->sizes_[TPngImageData::bufPixels], source.pixels,
                 source.pixels_size) &&
           equal(item->buffers_[TPngImageData::bufAlpha], item->sizes_[TPngImageData::bufAlpha], source.alpha,
                 source.alpha_size) &&
           equal(item->buffers_[TPngImageData::bufExtra], item->sizes_[TPngImageData::bufExtra], source.extra,
                 source.extra_size);
  };

  std::lock_guard<std::mutex> guard(lock_);
  std::size_t i = LowerBound(key);
  for (; i < items_.size() && items_[i]->key_ == key; ++i) {
    TPngImageData* item = items_[i].get();
    if (same(item)) {
      // One reference is for the picture handing over its pixels, one for the new user.
      item->ref_count_.fetch_add(2);
      // The source gives up its own copies for the entry's.
      source.pixels->reset();
      if (source.alpha) source.alpha->reset();
      if (source.extra) source.extra->reset();
      return item;
    }
  }
  auto entry = std::make_unique<TPngImageData>(key, source.format);
  entry->buffers_[TPngImageData::bufPixels] = std::move(*source.pixels);
  entry->sizes_[TPngImageData::bufPixels] = source.pixels_size;
  if (source.alpha && *source.alpha) {
    entry->buffers_[TPngImageData::bufAlpha] = std::move(*source.alpha);
    entry->sizes_[TPngImageData::bufAlpha] = source.alpha_size;
  }
  if (source.extra && *source.extra) {
    entry->buffers_[TPngImageData::bufExtra] = std::move(*source.extra);
    entry->sizes_[TPngImageData::bufExtra] = source.extra_size;
  }
  entry->ref_count_.store(2);
  TPngImageData* result = entry.get();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), std::move(entry));
  return result;
}

void TPngImageDataList::AddRef(TPngImageData* data) {
  if (data == nullptr) return;
  std::lock_guard<std::mutex> guard(lock_);
  data->ref_count_.fetch_add(1);
}

bool TPngImageDataList::Release(TPngImageData*& data) {
  // The caller's pointer is cleared first, so releasing again through the same variable does
  // nothing and answers true.
  TPngImageData* item = std::exchange(data, nullptr);
  if (item == nullptr) return true;
  std::unique_ptr<TPngImageData> freed;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (item->ref_count_.load() <= 0) return false;
    // fetch_sub gives the old count, hence the extra 1: from 2 the entry stays, from 1 it is
    // removed. Holding the list's lock throughout keeps a lookup from picking up an entry whose
    // count has just reached 0.
    if (item->ref_count_.fetch_sub(1) - 1 > 0) return true;
    for (std::size_t i = LowerBound(item->key_); i < items_.size() && items_[i]->key_ == item->key_; ++i) {
      // Different entries may share a key, so the address decides which one goes.
      if (items_[i].get() == item) {
        freed = std::move(items_[i]);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  return true;  // the entry is freed here, outside the lock
}

std::size_t TPngImageDataList::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return items_.size();
}
