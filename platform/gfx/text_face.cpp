/*
 * Shaping, drawing and lookup shared by the faces, around the virtual ShapeText and DrawShaped
 * that each kind of face supplies. Shape asks the face's cache first and on a miss calls ShapeText
 * and files the result; Draw settles which bytes and which left end to hand to DrawShaped.
 * ResolveTextFace chooses the kind of face and keeps one for each font key. Each cache has its own
 * lock, ResolveTextFace has another, and neither is held while a run is shaped or a face is built.
 */
#include "platform/gfx/text_face.h"

#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <numeric>
#include <tuple>
#include <unordered_map>

#include "platform/base/utf.h"

namespace {

// ResolveTextFace fills this by position, so the fields must keep their order, and a new one has
// to join both sides of the comparison or fonts differing only in it would share a face.
struct TFontKey {
  int height;
  int weight;
  bool italic;
  bool underline;
  bool strikeout;
  BYTE quality;
  std::string face;
  bool operator<(const TFontKey& o) const {
    return std::tie(height, weight, italic, underline, strikeout, quality, face) <
           std::tie(o.height, o.weight, o.italic, o.underline, o.strikeout, o.quality, o.face);
  }
};

std::atomic<std::size_t> g_cache_entries{TShapedRunCacheLimits{}.entries};
std::atomic<std::size_t> g_cache_bytes{TShapedRunCacheLimits{}.bytes};

}  // namespace

// --- shaped runs ---

TShapedRun::TShapedRun(std::string text, std::vector<int> advances, bool divisible)
    : text_(std::move(text)),
      advances_(std::move(advances)),
      width_(std::accumulate(advances_.begin(), advances_.end(), 0)),
      divisible_(divisible) {}

// Sums from the start on each call. Advances {5, 5, 0} give 5 for end 1 and 10 for end 2 or 3; an
// end past the text gives the full width.
int TShapedRun::Offset(std::size_t end) const {
  end = std::min(end, advances_.size());
  return std::accumulate(advances_.begin(), advances_.begin() + static_cast<std::ptrdiff_t>(end), 0);
}

std::size_t TShapedRun::Bytes() const { return sizeof(*this) + text_.capacity() + advances_.capacity() * sizeof(int); }

// Evicts nothing itself: a face's cache shrinks to the new bound at its next Add, that is, after
// its next miss.
TShapedRunCacheLimits SetShapedRunCacheLimits(TShapedRunCacheLimits limits) {
  return {g_cache_entries.exchange(limits.entries), g_cache_bytes.exchange(limits.bytes)};
}

TShapedRunCacheLimits ShapedRunCacheLimits() { return {g_cache_entries.load(), g_cache_bytes.load()}; }

// --- the cache of a face: least recently used runs go first ---

class TTextFace::TCache {
 public:
  TShapedRunPtr Find(std::string_view text) {
    if (g_cache_entries.load(std::memory_order_relaxed) == 0) return nullptr;  // caching is off
    std::lock_guard guard(lock_);
    const auto it = index_.find(text);
    if (it == index_.end()) return nullptr;
    // Splicing moves the node without copying it, so the iterator kept in index_ stays valid.
    order_.splice(order_.begin(), order_, it->second);
    return it->second->run;
  }

  void Add(const TShapedRunPtr& run) {
    const std::size_t max_entries = g_cache_entries.load(std::memory_order_relaxed);
    const std::size_t max_bytes = g_cache_bytes.load(std::memory_order_relaxed);
    const std::size_t size = run->Bytes();
    std::lock_guard guard(lock_);
    // One run may take at most a quarter of the byte bound (1 MiB of the default 4 MiB), so that a
    // huge text can't push out all the others. The text may already be there when another thread
    // shaped it between this caller's Find and Add.
    if (max_entries == 0 || size > max_bytes / 4 || index_.count(run->Text()) != 0) {
      Trim(max_entries, max_bytes);
      return;
    }
    order_.push_front(TEntry{run, size});
    // The key must view the run's own text, which lives as long as the entry, and not the
    // caller's.
    index_.emplace(run->Text(), order_.begin());
    bytes_ += size;
    Trim(max_entries, max_bytes);
  }

  std::size_t Runs() const {
    std::lock_guard guard(lock_);
    return order_.size();
  }

  std::size_t Bytes() const {
    std::lock_guard guard(lock_);
    return bytes_;
  }

  void CountShaped(std::size_t bytes) { shaped_.fetch_add(bytes, std::memory_order_relaxed); }
  std::size_t Shaped() const { return shaped_.load(std::memory_order_relaxed); }

 private:
  struct TEntry {
    TShapedRunPtr run;
    std::size_t bytes;
  };

  void Trim(std::size_t max_entries, std::size_t max_bytes) {
    while (!order_.empty() && (order_.size() > max_entries || bytes_ > max_bytes)) {
      const TEntry& last = order_.back();
      // The index entry goes first, as its key points into the run that pop_back may free.
      index_.erase(std::string_view(last.run->Text()));
      bytes_ -= last.bytes;
      order_.pop_back();
    }
  }

  mutable std::mutex lock_;
  std::list<TEntry> order_;  // most recently used first
  std::unordered_map<std::string_view, std::list<TEntry>::iterator> index_;  // views of the runs' texts
  std::size_t bytes_ = 0;
  std::atomic<std::size_t> shaped_{0};
};

// The constructor and destructor are defined here because unique_ptr needs the complete TCache.
TTextFace::TTextFace() : cache_(std::make_unique<TCache>()) {}

TTextFace::~TTextFace() = default;

TShapedRunPtr TTextFace::Shape(std::string_view utf8) const {
  if (TShapedRunPtr found = cache_->Find(utf8)) return found;
  cache_->CountShaped(utf8.size());
  TShapedRunPtr run = ShapeText(TDrawableText(utf8));
  cache_->Add(run);
  return run;
}

void TTextFace::Draw(const TTextTarget& target, const TRegion& clip, int x, int baseline, const TShapedRun& run,
                     std::size_t from, std::size_t to, COLORREF color) const {
  to = std::min(to, run.Text().size());
  if (from >= to || target.surface == nullptr || target.surface->IsEmpty()) return;
  if (from == 0 && to == run.Text().size()) {
    DrawShaped(target, clip, x, baseline, run, from, to, color);
  } else if (run.Divisible()) {
    // DrawShaped wants the left end of the whole run: for a part 30 pixels in, drawn at x 100,
    // that is 70.
    DrawShaped(target, clip, x - run.Offset(from), baseline, run, from, to, color);
  } else {
    // The part may look different on its own than within the run, so it is shaped anew, cached
    // under its own text and drawn from its own byte 0.
    const TShapedRunPtr part = Shape(std::string_view(run.Text()).substr(from, to - from));
    DrawShaped(target, clip, x, baseline, *part, 0, part->Text().size(), color);
  }
}

void TTextFace::DrawRun(TSurface& surface, const TRegion& clip, int x, int baseline, std::string_view utf8,
                        COLORREF color) const {
  const TShapedRunPtr run = Shape(utf8);
  Draw(TTextTarget{&surface, nullptr}, clip, x, baseline, *run, 0, run->Text().size(), color);
}

std::size_t TTextFace::ShapedBytes() const { return cache_->Shaped(); }

std::size_t TTextFace::CachedRuns() const { return cache_->Runs(); }

std::size_t TTextFace::CachedBytes() const { return cache_->Bytes(); }

std::shared_ptr<const TTextFace> ResolveTextFace(const LOGFONT& font) {
  static std::mutex lock;
  static std::map<TFontKey, std::shared_ptr<const TTextFace>> cache;
  const TFontKey key{font.lfHeight,   font.lfWeight,  font.lfItalic,   font.lfUnderline,
                     font.lfStrikeOut, font.lfQuality, font.lfFaceName};
  {
    std::lock_guard guard(lock);
    const auto it = cache.find(key);
    if (it != cache.end()) return it->second;
  }
  std::shared_ptr<const TTextFace> face = SameText(font.lfFaceName, kFixedMetricsFaceName)
                                              ? MakeFixedMetricsFace(font)
                                              : MakePangoFace(font);
  std::lock_guard guard(lock);
  // If another thread added the same key meanwhile, emplace keeps that face and this one is
  // dropped, so both callers share one.
  return cache.emplace(key, std::move(face)).first->second;
}
