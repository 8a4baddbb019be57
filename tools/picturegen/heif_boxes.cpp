#include "tools/picturegen/heif_boxes.h"

#include <libheif/heif.h>
#include <libheif/heif_items.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

#include "tools/picturegen/heic_writer.h"

namespace {

void Put(TBytes& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void Append(TBytes& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

void PutType(TBytes& out, const std::string& type) {
  if (type.size() != 4) throw std::runtime_error("HEIF writer: a type of four letters: " + type);
  out.insert(out.end(), type.begin(), type.end());
}

// Bits of a parameter set, written back with their emulation prevention bytes.
class TBitWriter {
 public:
  void Bit(std::uint32_t bit) {
    current_ = static_cast<std::uint8_t>(current_ << 1 | (bit & 1));
    if (++count_ == 8) {
      bytes_.push_back(current_);
      current_ = 0;
      count_ = 0;
    }
  }
  void Bits(std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) Bit(static_cast<std::uint32_t>(value >> i) & 1);
  }
  void Ue(std::uint64_t value) {
    const std::uint64_t coded = value + 1;
    int length = 0;
    while ((coded >> length) > 1) ++length;
    Bits(0, length);
    Bits(coded, length + 1);
  }
  TBytes Finish() {
    while (count_ != 0) Bit(0);
    TBytes out;
    int zeros = 0;
    for (const std::uint8_t b : bytes_) {
      if (zeros >= 2 && b <= 3) {
        out.push_back(3);
        zeros = 0;
      }
      out.push_back(b);
      zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
  }

 private:
  TBytes bytes_;
  std::uint8_t current_ = 0;
  int count_ = 0;
};

class TBitReader {
 public:
  explicit TBitReader(TBytes bytes) : bytes_(std::move(bytes)) {}
  std::uint32_t Bit() {
    if (at_ >= bytes_.size() * 8) throw std::runtime_error("HEIF writer: a parameter set ends early");
    const std::uint32_t bit = bytes_[at_ / 8] >> (7 - at_ % 8) & 1;
    ++at_;
    return bit;
  }
  std::uint64_t Bits(int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 1 | Bit();
    return value;
  }
  std::uint64_t Ue() {
    int zeros = 0;
    while (Bit() == 0) ++zeros;
    return ((std::uint64_t{1} << zeros) - 1) + Bits(zeros);
  }
  bool More() const { return at_ < bytes_.size() * 8; }

 private:
  TBytes bytes_;
  std::size_t at_ = 0;
};

// A sequence parameter set (with its 2-byte header) saying width x height, the rest as it was.
TBytes SpsWithSize(std::span<const std::uint8_t> nal, int width, int height) {
  TBytes rbsp;
  int zeros = 0;
  for (const std::uint8_t b : nal.subspan(2)) {
    if (zeros >= 2 && b == 3) {
      zeros = 0;
      continue;
    }
    zeros = b == 0 ? zeros + 1 : 0;
    rbsp.push_back(b);
  }
  TBitReader in(rbsp);
  TBitWriter out;
  out.Bits(in.Bits(4), 4);
  const int sub_layers = static_cast<int>(in.Bits(3));
  out.Bits(static_cast<std::uint64_t>(sub_layers), 3);
  for (int i = 0; i < 97; ++i) out.Bit(in.Bit());  // nesting flag, general profile, tier and level
  if (sub_layers != 0) throw std::runtime_error("HEIF writer: a parameter set of sub-layers");
  out.Ue(in.Ue());  // sps_seq_parameter_set_id
  const std::uint64_t chroma = in.Ue();
  out.Ue(chroma);
  if (chroma == 3) out.Bit(in.Bit());
  in.Ue();
  in.Ue();
  out.Ue(static_cast<std::uint64_t>(width));
  out.Ue(static_cast<std::uint64_t>(height));
  // No conformance window: the whole coded size is the picture.
  if (in.Bit() != 0)
    for (int i = 0; i < 4; ++i) in.Ue();
  out.Bit(0);
  while (in.More()) out.Bit(in.Bit());
  TBytes result(nal.begin(), nal.begin() + 2);
  const TBytes body = out.Finish();
  result.insert(result.end(), body.begin(), body.end());
  return result;
}

std::uint32_t BigEndian32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

std::vector<std::uint8_t> NoiseRgb(int width, int height, std::uint32_t seed) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& b : rgb) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    b = static_cast<std::uint8_t>(state);
  }
  return rgb;
}

// The region of `rgb` (width x height) at (x, y) of size w x h, its edges repeated past the picture.
std::vector<std::uint8_t> Region(std::span<const std::uint8_t> rgb, int width, int height, int x0, int y0, int w, int h) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx = std::min(x0 + x, width - 1);
      const int sy = std::min(y0 + y, height - 1);
      std::memcpy(&out[(static_cast<std::size_t>(y) * w + x) * 3], &rgb[(static_cast<std::size_t>(sy) * width + sx) * 3], 3);
    }
  return out;
}

// An item of the picture as it is (declaring the size it is coded at, cropped to its own).
THeifItemLayout HevcItem(std::uint32_t id, const THevcPicture& picture, bool hidden) {
  THeifItemLayout item;
  item.Id = id;
  item.Type = "hvc1";
  item.Data = picture.Data;
  item.Hidden = hidden;
  item.Properties = {HvcCBox(picture), IspeBox(static_cast<std::uint32_t>(picture.CodedWidth),
                                               static_cast<std::uint32_t>(picture.CodedHeight))};
  if (picture.CodedWidth != picture.Width || picture.CodedHeight != picture.Height)
    item.Properties.push_back(ClapBox(picture.Width, picture.Height, picture.CodedWidth, picture.CodedHeight));
  return item;
}

// An item of the picture that declares width x height, whatever it is coded at.
THeifItemLayout DeclaredItem(std::uint32_t id, const THevcPicture& picture, std::uint32_t width, std::uint32_t height,
                           bool hidden) {
  THeifItemLayout item = HevcItem(id, picture, hidden);
  item.Properties = {HvcCBox(picture), IspeBox(width, height)};
  return item;
}

TBytes ExifData(std::uint32_t offset) {
  TBytes out;
  Put(out, offset, 4);  // where the TIFF header begins, after these 4 bytes
  for (const char c : std::string("MM\0*", 4)) out.push_back(static_cast<std::uint8_t>(c));
  Put(out, 8, 4);  // the first directory
  Put(out, 1, 2);  // one entry: the orientation, upright
  Put(out, 0x0112, 2);
  Put(out, 3, 2);
  Put(out, 1, 4);
  Put(out, 1, 2);
  Put(out, 0, 2);
  Put(out, 0, 4);  // no next directory
  return out;
}

// The gain map's metadata: one channel, a headroom of one stop.
TBytes ToneMapData() {
  TBytes out;
  out.push_back(0);  // version
  Put(out, 0, 2);    // minimum version
  Put(out, 0, 2);    // writer version
  out.push_back(0x40);  // one channel, in the base picture's colours
  for (const std::uint32_t v : {0u, 1u, 1u, 1u}) Put(out, v, 4);  // base and alternate headroom
  for (const std::uint32_t v : {0u, 1u, 1u, 1u, 1u, 1u, 1u, 64u, 1u, 64u}) Put(out, v, 4);
  return out;
}

}  // namespace

THevcPicture CodeHevcPicture(int width, int height, std::span<const std::uint8_t> rgb, int quality) {
  const TBytes file = EncodeHeic(width, height, rgb, THeicOptions{0, false, quality});
  THevcPicture picture;
  picture.Width = width;
  picture.Height = height;
  // The writer's file holds one configuration; the item's data comes through libheif.
  for (std::size_t at = 4; at + 4 <= file.size(); ++at) {
    if (std::memcmp(&file[at], "hvcC", 4) != 0) continue;
    const std::uint32_t size = BigEndian32(file, at - 4);
    picture.Configuration.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                 file.begin() + static_cast<std::ptrdiff_t>(at - 4 + size));
    break;
  }
  heif_context* context = heif_context_alloc();
  const std::unique_ptr<heif_context, void (*)(heif_context*)> held(context, heif_context_free);
  if (heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr).code != heif_error_Ok)
    throw std::runtime_error("HEIF writer: libheif's own file cannot be read");
  heif_item_id id = 0;
  heif_context_get_primary_image_ID(context, &id);
  heif_image_handle* handle = nullptr;
  if (heif_context_get_image_handle(context, id, &handle).code != heif_error_Ok)
    throw std::runtime_error("HEIF writer: no picture");
  picture.CodedWidth = heif_image_handle_get_ispe_width(handle);
  picture.CodedHeight = heif_image_handle_get_ispe_height(handle);
  heif_image_handle_release(handle);
  if (heif_item_get_item_type(context, id) != heif_fourcc('h', 'v', 'c', '1'))
    throw std::runtime_error("HEIF writer: libheif wrote no single HEVC picture");
  std::uint8_t* data = nullptr;
  std::size_t length = 0;
  if (heif_item_get_item_data(context, id, nullptr, &data, &length).code != heif_error_Ok)
    throw std::runtime_error("HEIF writer: no coded data");
  picture.Data.assign(data, data + length);
  heif_release_item_data(context, &data);
  if (picture.Configuration.size() < 23) throw std::runtime_error("HEIF writer: no configuration");
  return picture;
}

THevcPicture WithCodedSize(THevcPicture picture, int width, int height) {
  TBytes& c = picture.Configuration;
  std::size_t at = 23;
  for (int array = 0, arrays = c[22]; array < arrays; ++array) {
    const int type = c[at] & 0x3F;
    const int count = c[at + 1] << 8 | c[at + 2];
    at += 3;
    for (int n = 0; n < count; ++n) {
      const std::size_t length = static_cast<std::size_t>(c[at] << 8 | c[at + 1]);
      if (type != 33) {
        at += 2 + length;
        continue;
      }
      const TBytes sps = SpsWithSize(std::span<const std::uint8_t>(c).subspan(at + 2, length), width, height);
      c[at] = static_cast<std::uint8_t>(sps.size() >> 8);
      c[at + 1] = static_cast<std::uint8_t>(sps.size());
      c.erase(c.begin() + static_cast<std::ptrdiff_t>(at + 2), c.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
      c.insert(c.begin() + static_cast<std::ptrdiff_t>(at + 2), sps.begin(), sps.end());
      at += 2 + sps.size();
    }
  }
  picture.Width = picture.CodedWidth = width;
  picture.Height = picture.CodedHeight = height;
  return picture;
}

TBytes Box(const char* type, std::span<const std::uint8_t> content) {
  TBytes out;
  Put(out, 8 + content.size(), 4);
  PutType(out, type);
  Append(out, content);
  return out;
}

TBytes FullBox(const char* type, int version, std::uint32_t flags, std::span<const std::uint8_t> content) {
  TBytes body;
  body.push_back(static_cast<std::uint8_t>(version));
  Put(body, flags, 3);
  Append(body, content);
  return Box(type, body);
}

TBytes IspeBox(std::uint32_t width, std::uint32_t height) {
  TBytes content;
  Put(content, width, 4);
  Put(content, height, 4);
  return FullBox("ispe", 0, 0, content);
}

TBytes HvcCBox(const THevcPicture& picture) { return Box("hvcC", picture.Configuration); }

TBytes AuxCBox(const std::string& type) {
  TBytes content(type.begin(), type.end());
  content.push_back(0);
  return FullBox("auxC", 0, 0, content);
}

TBytes IrotBox(int quarter_turns_anticlockwise) {
  const std::uint8_t angle = static_cast<std::uint8_t>(quarter_turns_anticlockwise & 3);
  return Box("irot", std::span<const std::uint8_t>(&angle, 1));
}

TBytes ImirBox(int axis) {
  const std::uint8_t value = static_cast<std::uint8_t>(axis & 1);
  return Box("imir", std::span<const std::uint8_t>(&value, 1));
}

TBytes ClapBoxAt(int width, int height, int left, int top, int full_width, int full_height) {
  TBytes content;
  // The middle of the part kept, from the middle of the whole, in halves.
  for (const std::int64_t v : {std::int64_t{width}, std::int64_t{1}, std::int64_t{height}, std::int64_t{1},
                               std::int64_t{2} * left + width - full_width, std::int64_t{2},
                               std::int64_t{2} * top + height - full_height, std::int64_t{2}})
    Put(content, static_cast<std::uint32_t>(v), 4);
  return Box("clap", content);
}

TBytes ClapBox(int width, int height, int coded_width, int coded_height) {
  TBytes content;
  // Width and height, then the offsets of the middle from the coded picture's middle, each a
  // fraction.
  for (const std::int64_t v : {std::int64_t{width}, std::int64_t{1}, std::int64_t{height}, std::int64_t{1},
                               std::int64_t{width - coded_width}, std::int64_t{2}, std::int64_t{height - coded_height},
                               std::int64_t{2}})
    Put(content, static_cast<std::uint32_t>(v), 4);
  return Box("clap", content);
}

TBytes GridData(int rows, int columns, std::uint32_t width, std::uint32_t height) {
  const bool wide = width > 0xFFFF || height > 0xFFFF;
  TBytes out{0, static_cast<std::uint8_t>(wide ? 1 : 0), static_cast<std::uint8_t>(rows - 1),
             static_cast<std::uint8_t>(columns - 1)};
  Put(out, width, wide ? 4 : 2);
  Put(out, height, wide ? 4 : 2);
  return out;
}

TBytes WriteHeifFile(const THeifFileLayout& layout) {
  TBytes ftyp_content;
  PutType(ftyp_content, layout.Brands.front());
  Put(ftyp_content, 0, 4);
  for (const std::string& brand : layout.Brands) PutType(ftyp_content, brand);
  const TBytes ftyp = Box("ftyp", ftyp_content);

  // The properties in the order the items first name them, each written once (the tiles of a
  // grid share theirs, as a camera writes them).
  TBytes ipco_content, ipma_content;
  Put(ipma_content, layout.Items.size(), 4);
  std::map<TBytes, std::uint32_t> written;
  for (const THeifItemLayout& item : layout.Items) {
    Put(ipma_content, item.Id, 2);
    ipma_content.push_back(static_cast<std::uint8_t>(item.Properties.size()));
    for (const TBytes& property : item.Properties) {
      const auto [at, added] = written.try_emplace(property, static_cast<std::uint32_t>(written.size() + 1));
      if (added) Append(ipco_content, property);
      Put(ipma_content, 0x8000 | at->second, 2);
    }
  }
  TBytes iprp_content = Box("ipco", ipco_content);
  Append(iprp_content, FullBox("ipma", 0, 1, ipma_content));

  TBytes iinf_content;
  Put(iinf_content, layout.Items.size(), 2);
  for (const THeifItemLayout& item : layout.Items) {
    TBytes infe;
    Put(infe, item.Id, 2);
    Put(infe, 0, 2);
    PutType(infe, item.Type);
    infe.push_back(0);
    Append(iinf_content, FullBox("infe", 2, item.Hidden ? 1 : 0, infe));
  }

  TBytes iref_content;
  for (const THeifReference& reference : layout.References) {
    TBytes content;
    Put(content, reference.From, 2);
    Put(content, reference.To.size(), 2);
    for (const std::uint32_t to : reference.To) Put(content, to, 2);
    Append(iref_content, Box(reference.Type.c_str(), content));
  }

  TBytes idat_content, mdat_content;
  std::vector<std::pair<std::uint64_t, bool>> offsets;  // each item's data: where, in 'idat'
  for (const THeifItemLayout& item : layout.Items) {
    TBytes& into = item.InIdat ? idat_content : mdat_content;
    offsets.emplace_back(into.size(), item.InIdat);
    Append(into, item.Data);
  }

  TBytes hdlr_content(4, 0);
  PutType(hdlr_content, "pict");
  hdlr_content.resize(hdlr_content.size() + 12, 0);
  hdlr_content.push_back(0);
  TBytes pitm_content;
  Put(pitm_content, layout.Primary, 2);

  const auto meta = [&](std::uint64_t mdat_data_at) {
    TBytes iloc_content{0x44, 0x00};  // offsets and lengths of 4 bytes, no base offset or index
    Put(iloc_content, layout.Items.size(), 2);
    for (std::size_t i = 0; i < layout.Items.size(); ++i) {
      const THeifItemLayout& item = layout.Items[i];
      Put(iloc_content, item.Id, 2);
      Put(iloc_content, offsets[i].second ? 1 : 0, 2);  // construction method: the file, or 'idat'
      Put(iloc_content, 0, 2);
      Put(iloc_content, 1, 2);
      const std::uint64_t at = offsets[i].second ? offsets[i].first : mdat_data_at + offsets[i].first;
      Put(iloc_content, at + layout.DataOffsetShift, 4);
      Put(iloc_content, item.Data.size(), 4);
    }
    TBytes content = FullBox("hdlr", 0, 0, hdlr_content);
    Append(content, FullBox("pitm", 0, 0, pitm_content));
    Append(content, FullBox("iloc", 1, 0, iloc_content));
    Append(content, FullBox("iinf", 0, 0, iinf_content));
    if (!layout.References.empty()) Append(content, FullBox("iref", 0, 0, iref_content));
    Append(content, Box("iprp", iprp_content));
    if (!idat_content.empty()) Append(content, Box("idat", idat_content));
    if (!layout.Alternatives.empty()) {
      TBytes grpl;
      std::uint32_t group = 1000;
      for (const auto& ids : layout.Alternatives) {
        TBytes altr;
        Put(altr, group++, 4);
        Put(altr, ids.size(), 4);
        for (const std::uint32_t id : ids) Put(altr, id, 4);
        Append(grpl, FullBox("altr", 0, 0, altr));
      }
      Append(content, Box("grpl", grpl));
    }
    return FullBox("meta", 0, 0, content);
  };
  const std::size_t meta_size = meta(0).size();
  TBytes out = ftyp;
  Append(out, meta(ftyp.size() + meta_size + 8));
  Append(out, Box("mdat", mdat_content));
  return out;
}

namespace {

// The parts of an iOS 18 photo, numbered as below.
constexpr std::uint32_t kPrimary = 1, kThumbnail = 2, kDepth = 3, kGainMap = 4, kToneMap = 5, kExif = 6, kFirstTile = 10;

THeifFileLayout Ios18Layout(int width, int height, int thumbnail, std::span<const std::uint8_t> rgb) {
  THeifFileLayout layout;
  layout.Brands = {"heic", "mif1", "MiHB", "MiHE", "MiPr", "miaf", "heic", "tmap"};
  layout.Primary = kPrimary;
  const int columns = (width + 63) / 64;
  const int rows = (height + 63) / 64;
  THeifItemLayout grid;
  grid.Id = kPrimary;
  grid.Type = "grid";
  grid.Data = GridData(rows, columns, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  grid.InIdat = true;
  grid.Properties = {IspeBox(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height))};
  layout.Items.push_back(grid);
  THeifReference tiles{"dimg", kPrimary, {}};
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      const std::uint32_t id = kFirstTile + static_cast<std::uint32_t>(y * columns + x);
      const THevcPicture tile = CodeHevcPicture(64, 64, Region(rgb, width, height, x * 64, y * 64, 64, 64));
      layout.Items.push_back(HevcItem(id, tile, true));
      tiles.To.push_back(id);
    }
  layout.References.push_back(tiles);
  if (thumbnail > 0) {
    const int tw = width >= height ? thumbnail : std::max(1, thumbnail * width / height);
    const int th = width >= height ? std::max(1, thumbnail * height / width) : thumbnail;
    // Sides of whole coding blocks of 8, as a camera writes them.
    const int cw = (tw + 7) / 8 * 8, ch = (th + 7) / 8 * 8;
    // The picture made smaller, one pixel of it for each of the thumbnail's.
    std::vector<std::uint8_t> small(static_cast<std::size_t>(cw) * ch * 3);
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x)
        std::memcpy(&small[(static_cast<std::size_t>(y) * cw + x) * 3],
                    &rgb[(static_cast<std::size_t>(std::min(height - 1, y * height / ch)) * width +
                          static_cast<std::size_t>(std::min(width - 1, x * width / cw))) * 3], 3);
    layout.Items.push_back(HevcItem(kThumbnail, CodeHevcPicture(cw, ch, small), false));
    layout.References.push_back({"thmb", kThumbnail, {kPrimary}});
  }
  // A depth map and a gain map of a quarter of the picture's size, both grey.
  const int aw = std::max(8, (width / 4 + 7) / 8 * 8), ah = std::max(8, (height / 4 + 7) / 8 * 8);
  const std::vector<std::uint8_t> grey(static_cast<std::size_t>(aw) * ah * 3, 0x80);
  THeifItemLayout depth = HevcItem(kDepth, CodeHevcPicture(aw, ah, grey), true);
  depth.Properties.push_back(AuxCBox("urn:mpeg:hevc:2015:auxid:2"));
  layout.Items.push_back(depth);
  layout.References.push_back({"auxl", kDepth, {kPrimary}});
  layout.Items.push_back(HevcItem(kGainMap, CodeHevcPicture(aw, ah, grey), true));
  THeifItemLayout tone_map;
  tone_map.Id = kToneMap;
  tone_map.Type = "tmap";
  tone_map.Data = ToneMapData();
  tone_map.Properties = {IspeBox(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height))};
  layout.Items.push_back(tone_map);
  layout.References.push_back({"dimg", kToneMap, {kPrimary, kGainMap}});
  layout.Alternatives.push_back({kToneMap, kPrimary});
  THeifItemLayout exif;
  exif.Id = kExif;
  exif.Type = "Exif";
  exif.Data = ExifData(0);
  layout.Items.push_back(exif);
  layout.References.push_back({"cdsc", kExif, {kPrimary}});
  return layout;
}

// A file of one picture declaring width x height.
THeifFileLayout OnePicture(std::uint32_t width, std::uint32_t height, const THevcPicture& picture) {
  THeifFileLayout layout;
  layout.Items.push_back(DeclaredItem(1, picture, width, height, false));
  return layout;
}

// A file of one picture as it is.
THeifFileLayout OnePicture(const THevcPicture& picture) {
  THeifFileLayout layout;
  layout.Items.push_back(HevcItem(1, picture, false));
  return layout;
}

TBytes WithMetaSize(TBytes file, std::uint64_t size) {
  // The 'meta' box (after 'ftyp') says `size`, as a 64-bit size past 32 bits.
  const std::size_t at = BigEndian32(file, 0);
  if (size <= 0xFFFFFFFF) {
    for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    return file;
  }
  TBytes large{0, 0, 0, 1, 'm', 'e', 't', 'a'};
  Put(large, size, 8);
  file.erase(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 8));
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), large.begin(), large.end());
  return file;
}

}  // namespace

TBytes MakeDeclaredHeic(std::uint32_t width, std::uint32_t height, const THevcPicture& picture) {
  return WriteHeifFile(OnePicture(width, height, picture));
}

TBytes MakeOneTileGridHeic(std::uint32_t canvas_width, std::uint32_t canvas_height, std::uint32_t width,
                           std::uint32_t height, const THevcPicture& tile) {
  THeifFileLayout layout;
  // The tile declares the canvas's size (so that it covers it), whatever it is coded at.
  layout.Items = {{1, "grid", GridData(1, 1, canvas_width, canvas_height), true, false, {IspeBox(width, height)}},
                DeclaredItem(2, tile, canvas_width, canvas_height, true)};
  layout.References.push_back({"dimg", 1, {2}});
  return WriteHeifFile(layout);
}

TBytes MakeGridHeic(const TGridHeicShape& shape, std::span<const std::uint8_t> rgb) {
  const int width = shape.Width, height = shape.Height, side = shape.Tile;
  std::vector<std::uint8_t> quarters;
  if (rgb.empty()) {
    quarters = QuarterColoursRgb(width, height);
    rgb = quarters;
  }
  if (rgb.size() != static_cast<std::size_t>(width) * height * 3) throw std::runtime_error("HEIF writer: the pixels do not match the size");
  const int columns = (width + side - 1) / side;
  const int rows = (height + side - 1) / side;
  THeifFileLayout layout;
  THeifItemLayout grid{1, "grid", GridData(rows, columns, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)),
                       true, false, {IspeBox(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height))}};
  if (shape.Crop > 0)
    grid.Properties.push_back(ClapBoxAt(width - 3 * shape.Crop, height - 3 * shape.Crop, shape.Crop, shape.Crop, width, height));
  if ((shape.QuarterTurns & 3) != 0) grid.Properties.push_back(IrotBox(shape.QuarterTurns));
  if (shape.MirrorAxis >= 0) grid.Properties.push_back(ImirBox(shape.MirrorAxis));
  layout.Items.push_back(grid);
  // The tiles of a grid of the picture's layout, from `pixels`, numbered on from `first`.
  const auto add_grid = [&](std::uint32_t id, std::uint32_t first, std::span<const std::uint8_t> pixels) {
    THeifReference tiles{"dimg", id, {}};
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < columns; ++x) {
        const std::uint32_t tile = first + static_cast<std::uint32_t>(y * columns + x);
        layout.Items.push_back(
            HevcItem(tile, CodeHevcPicture(side, side, Region(pixels, width, height, x * side, y * side, side, side)), true));
        tiles.To.push_back(tile);
      }
    layout.References.push_back(tiles);
  };
  add_grid(1, 10, rgb);
  if (shape.Alpha) {
    // Opaque at the top, clear at the bottom.
    std::vector<std::uint8_t> alpha(rgb.size());
    for (int y = 0; y < height; ++y)
      std::fill_n(alpha.begin() + static_cast<std::ptrdiff_t>(y) * width * 3, width * 3,
                  static_cast<std::uint8_t>(255 - y * 255 / std::max(1, height - 1)));
    const std::uint32_t alpha_id = 2;
    THeifItemLayout alpha_grid = grid;
    alpha_grid.Id = alpha_id;
    alpha_grid.Hidden = true;
    alpha_grid.Properties = {grid.Properties.front(), AuxCBox("urn:mpeg:hevc:2015:auxid:1")};
    layout.Items.push_back(alpha_grid);
    add_grid(alpha_id, 10 + static_cast<std::uint32_t>(rows * columns), alpha);
    layout.References.push_back({"auxl", alpha_id, {1}});
  }
  return WriteHeifFile(layout);
}

TBytes MakeIos18Heic(int width, int height, int thumbnail, std::span<const std::uint8_t> rgb) {
  if (rgb.empty()) return WriteHeifFile(Ios18Layout(width, height, thumbnail, QuarterColoursRgb(width, height)));
  if (rgb.size() != static_cast<std::size_t>(width) * height * 3) throw std::runtime_error("HEIF writer: the pixels do not match the size");
  return WriteHeifFile(Ios18Layout(width, height, thumbnail, rgb));
}

std::vector<THostileHeic> MakeHostileHeics() {
  std::vector<THostileHeic> out;
  const THevcPicture flat = CodeHevcPicture(64, 64, QuarterColoursRgb(64, 64));
  const THevcPicture honest = CodeHevcPicture(320, 240, QuarterColoursRgb(320, 240));
  out.push_back({"declares_65535_square", WriteHeifFile(OnePicture(65535, 65535, flat))});
  {
    THeifFileLayout layout;
    THeifItemLayout grid{1, "grid", GridData(100, 100, 6400, 6400), true, false, {IspeBox(6400, 6400)}};
    layout.Items = {grid, HevcItem(2, flat, true)};
    layout.References.push_back({"dimg", 1, std::vector<std::uint32_t>(10000, 2)});
    out.push_back({"one_tile_named_10000_times", WriteHeifFile(layout)});
  }
  {
    THeifFileLayout layout;
    layout.Items.push_back({1, "grid", GridData(40, 40, 2560, 2560), true, false, {IspeBox(2560, 2560)}});
    THeifReference tiles{"dimg", 1, {}};
    std::vector<THevcPicture> noise;
    for (std::uint32_t seed = 1; seed <= 4; ++seed) noise.push_back(CodeHevcPicture(64, 64, NoiseRgb(64, 64, seed), 90));
    for (std::uint32_t i = 0; i < 1600; ++i) {
      layout.Items.push_back(HevcItem(10 + i, noise[i % 4], true));
      tiles.To.push_back(10 + i);
    }
    layout.References.push_back(tiles);
    out.push_back({"noise_grid_40_by_40", WriteHeifFile(layout)});
  }
  out.push_back({"grid_of_64_on_canvas_of_8192", MakeOneTileGridHeic(8192, 8192, 64, 64, flat)});
  {
    THeifFileLayout layout;
    layout.Items = {{1, "grid", GridData(1, 1, 64, 64), true, false, {IspeBox(64, 64)}},
                  {2, "grid", GridData(1, 1, 64, 64), true, true, {IspeBox(64, 64)}}};
    layout.References = {{"dimg", 1, {2}}, {"dimg", 2, {1}}};
    out.push_back({"dimg_cycle", WriteHeifFile(layout)});
  }
  {
    THeifFileLayout layout;
    layout.Items = {HevcItem(1, flat, false), HevcItem(2, flat, false)};
    layout.References = {{"thmb", 1, {2}}, {"thmb", 2, {1}}};
    out.push_back({"thumbnail_cycle", WriteHeifFile(layout)});
  }
  {
    THeifFileLayout layout = OnePicture(honest);
    layout.Items.push_back(DeclaredItem(2, WithCodedSize(flat, 8192, 8192), 160, 120, false));
    layout.References.push_back({"thmb", 2, {1}});
    out.push_back({"thumbnail_declares_160x120_holds_8192", WriteHeifFile(layout)});
  }
  out.push_back({"picture_declares_160x120_holds_8192", WriteHeifFile(OnePicture(160, 120, WithCodedSize(flat, 8192, 8192)))});
  const TBytes plain = WriteHeifFile(OnePicture(honest));
  out.push_back({"box_past_the_file", WithMetaSize(plain, plain.size() + 1000)});
  out.push_back({"box_of_4_GB", WithMetaSize(plain, std::uint64_t{1} << 32)});
  out.push_back({"box_of_2_to_the_62", WithMetaSize(plain, std::uint64_t{1} << 62)});
  {
    THeifFileLayout layout = OnePicture(honest);
    layout.DataOffsetShift = 1u << 30;
    out.push_back({"iloc_past_the_file", WriteHeifFile(layout)});
  }
  {
    // 100,000 'meta' boxes, each in the one before, first in the file's 'meta'.
    constexpr int kDepth = 100000;
    TBytes nest(static_cast<std::size_t>(kDepth) * 12);
    for (int i = 0; i < kDepth; ++i) {
      const std::uint32_t size = static_cast<std::uint32_t>((kDepth - i) * 12);
      TBytes header;
      Put(header, size, 4);
      PutType(header, "meta");
      Put(header, 0, 4);
      std::copy(header.begin(), header.end(), nest.begin() + static_cast<std::ptrdiff_t>(i) * 12);
    }
    // The data moved on by the nest: every offset of 'iloc' with it.
    THeifFileLayout layout = OnePicture(honest);
    layout.DataOffsetShift = static_cast<std::uint32_t>(nest.size());
    TBytes shifted = WriteHeifFile(layout);
    const std::size_t at = BigEndian32(shifted, 0);
    const std::uint64_t meta = BigEndian32(shifted, at) + nest.size();
    shifted.insert(shifted.begin() + static_cast<std::ptrdiff_t>(at + 12), nest.begin(), nest.end());
    for (int i = 0; i < 4; ++i) shifted[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(meta >> (24 - 8 * i));
    out.push_back({"meta_nested_100000_deep", shifted});
  }
  out.push_back({"cut_mdat", TBytes(plain.begin(), plain.end() - static_cast<std::ptrdiff_t>(honest.Data.size() / 2))});
  {
    THeifFileLayout layout = OnePicture(honest);
    THeifItemLayout exif;
    exif.Id = 2;
    exif.Type = "Exif";
    exif.Data = ExifData(0xFFFFFFF0);
    layout.Items.push_back(exif);
    layout.References.push_back({"cdsc", 2, {1}});
    out.push_back({"lying_exif", WriteHeifFile(layout)});
  }
  return out;
}
