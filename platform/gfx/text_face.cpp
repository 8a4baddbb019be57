#include "platform/gfx/text_face.h"

#include <map>
#include <mutex>
#include <numeric>
#include <tuple>

#include "platform/base/utf.h"

namespace {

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

}  // namespace

int TTextFace::TextWidth(std::string_view utf8) const {
  const std::vector<int> advances = CharAdvances(utf8);
  return std::accumulate(advances.begin(), advances.end(), 0);
}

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
  return cache.emplace(key, std::move(face)).first->second;
}
