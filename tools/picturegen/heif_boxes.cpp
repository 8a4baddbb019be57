/*
 * Builds HEIF files box by box around HEVC pictures that libheif codes. CodeHevcPicture encodes
 * pixels through EncodeHeic and takes the configuration and the coded data out of the result;
 * WithCodedSize can then rewrite the size its parameter sets state. The box functions return
 * finished bytes that serve as item properties, and HevcItem and DeclaredItem bundle such
 * properties with the data. WriteHeifFile lays the items out as ftyp, meta and mdat, building meta
 * twice because it holds offsets into the mdat that follows it.
 */
#include "tools/picturegen/heif_boxes.h"

#include <libheif/heif.h>
#include <libheif/heif_items.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

#include "tools/picturegen/heic_writer.h"

// Writes the low bytes of value, highest first, and drops whatever does not fit: 0x12345 in 2
// bytes becomes 23 45. Callers keep ids, counts and sizes within the field they choose.
void PutBigEndian(TBytes& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void AppendBytes(TBytes& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

void PutFourCC(TBytes& out, const std::string& type) {
  // A type of another length would shift the fields after it, so it is refused before anything is
  // written.
  if (type.size() != 4) throw std::runtime_error("HEIF writer: a type of four letters: " + type);
  out.insert(out.end(), type.begin(), type.end());
}


namespace {

// Bits of a parameter set, written back with their emulation prevention bytes.
class TBitWriter {
 public:
  void Bit(std::uint32_t bit) {
    // Bits enter from the right, so the first one written ends up as the highest bit of its byte.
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
    // Exp-Golomb code: value + 1 in binary, after as many zeros as it has bits beyond the first. 5
    // becomes 6, binary 110, and is written 00110.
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
      // Two zero bytes followed by a byte of 3 or less would look like a start code or an escape,
      // so a 3 goes between: 00 00 01 becomes 00 00 03 01. The count restarts after the 3.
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
    // Running out of bits throws, which also ends the zero-counting loop in Ue when the data holds
    // no further 1.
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
    // The loop has already taken the leading 1, so only the bits after it are read. For 00110
    // zeros is 2 and the rest is 2, giving 3 + 2 = 5, the reverse of TBitWriter::Ue.
    return ((std::uint64_t{1} << zeros) - 1) + Bits(zeros);
  }
  bool More() const { return at_ < bytes_.size() * 8; }

 private:
  TBytes bytes_;
  std::size_t at_ = 0;
};

// A sequence parameter set (with its 2-byte header) saying width x height, the rest as it was.
TBytes SpsWithSize(std::span<const std::uint8_t> nal, int width, int height) {
  // The emulation prevention bytes come out first, since they are no part of the fields and would
  // put the bit positions off. TBitWriter::Finish puts them back where the new bytes need them.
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
  // From here the reader and the writer go through the fields in step: what is read is written
  // back at once, except the size and the window.
  out.Bits(in.Bits(4), 4);
  const int sub_layers = static_cast<int>(in.Bits(3));
  out.Bits(static_cast<std::uint64_t>(sub_layers), 3);
  for (int i = 0; i < 97; ++i) out.Bit(in.Bit());  // nesting flag, general profile, tier and level
  // With sub-layers, more profile and level fields would stand before the id, and the reads below
  // would land on the wrong bits.
  if (sub_layers != 0) throw std::runtime_error("HEIF writer: a parameter set of sub-layers");
  out.Ue(in.Ue());  // sps_seq_parameter_set_id
  const std::uint64_t chroma = in.Ue();
  out.Ue(chroma);
  // Only chroma format 3 (4:4:4) carries this extra flag, the one for separate colour planes.
  if (chroma == 3) out.Bit(in.Bit());
  // The old width and height are read only to move past them; the new ones may take a different
  // number of bits, so the fields after them can shift.
  in.Ue();
  in.Ue();
  out.Ue(static_cast<std::uint64_t>(width));
  out.Ue(static_cast<std::uint64_t>(height));
  // No conformance window: the whole coded size is the picture.
  if (in.Bit() != 0)
    for (int i = 0; i < 4; ++i) in.Ue();
  // The flag is written as 0 whatever it was, and the four offsets read above are dropped with it.
  out.Bit(0);
  while (in.More()) out.Bit(in.Bit());
  // The two header bytes are copied as they stand, outside the bit reader and writer.
  TBytes result(nal.begin(), nal.begin() + 2);
  const TBytes body = out.Finish();
  result.insert(result.end(), body.begin(), body.end());
  return result;
}

std::uint32_t BigEndian32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}


}  // namespace


THevcPicture CodeHevcPicture(int width, int height, std::span<const std::uint8_t> rgb, int quality) {
  const TBytes file = EncodeHeic(width, height, rgb, THeicOptions{0, false, quality});
  THevcPicture picture;
  picture.Width = width;
  picture.Height = height;
  // The writer's file holds one configuration; the item's data comes through libheif.
  for (std::size_t at = 4; at + 4 <= file.size(); ++at) {
    // The match is on the type, which follows the 4-byte size, so the box starts at at - 4. For a
    // type found at 200 with a size of 100, the content runs from 204 up to 296.
    if (std::memcmp(&file[at], "hvcC", 4) != 0) continue;
    const std::uint32_t size = BigEndian32(file, at - 4);
    picture.Configuration.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                 file.begin() + static_cast<std::ptrdiff_t>(at - 4 + size));
    break;
  }
  // The context reads from file without copying it, so file must outlive it. It does: held is
  // declared later and is therefore destroyed first.
  heif_context* context = heif_context_alloc();
  const std::unique_ptr<heif_context, void (*)(heif_context*)> held(context, heif_context_free);
  if (heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr).code != heif_error_Ok)
    throw std::runtime_error("HEIF writer: libheif's own file cannot be read");
  heif_item_id id = 0;
  heif_context_get_primary_image_ID(context, &id);
  heif_image_handle* handle = nullptr;
  if (heif_context_get_image_handle(context, id, &handle).code != heif_error_Ok)
    throw std::runtime_error("HEIF writer: no picture");
  // The coded size can be larger than the size asked for, as the encoder works in whole blocks.
  // HevcItem compares the two to decide whether a crop is needed.
  picture.CodedWidth = heif_image_handle_get_ispe_width(handle);
  picture.CodedHeight = heif_image_handle_get_ispe_height(handle);
  heif_image_handle_release(handle);
  if (heif_item_get_item_type(context, id) != heif_fourcc('h', 'v', 'c', '1'))
    throw std::runtime_error("HEIF writer: libheif wrote no single HEVC picture");
  std::uint8_t* data = nullptr;
  std::size_t length = 0;
  if (heif_item_get_item_data(context, id, nullptr, &data, &length).code != heif_error_Ok)
    throw std::runtime_error("HEIF writer: no coded data");
  // The bytes are copied before libheif's buffer is released, so the picture owns its data after
  // the context is gone.
  picture.Data.assign(data, data + length);
  heif_release_item_data(context, &data);
  // The fixed part of the configuration is 23 bytes, the last being the number of arrays, which
  // WithCodedSize reads at index 22. A search that found no hvcC box leaves the configuration
  // empty and ends here too.
  if (picture.Configuration.size() < 23) throw std::runtime_error("HEIF writer: no configuration");
  return picture;
}

THevcPicture WithCodedSize(THevcPicture picture, int width, int height) {
  // The picture came by value, so the caller's own stays as it was. Only the configuration and the
  // size fields change; the coded data still holds the old picture.
  TBytes& c = picture.Configuration;
  std::size_t at = 23;
  for (int array = 0, arrays = c[22]; array < arrays; ++array) {
    // An array starts with its unit type in the low 6 bits and a 2-byte count; its units follow,
    // with a 2-byte length before the bytes. Type 33 is the sequence parameter set.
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
      // The new set may be longer or shorter than the old, so its length is rewritten, and at then
      // moves on by the new length rather than the old one.
      c[at] = static_cast<std::uint8_t>(sps.size() >> 8);
      c[at + 1] = static_cast<std::uint8_t>(sps.size());
      c.erase(c.begin() + static_cast<std::ptrdiff_t>(at + 2), c.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
      c.insert(c.begin() + static_cast<std::ptrdiff_t>(at + 2), sps.begin(), sps.end());
      at += 2 + sps.size();
    }
  }
  // Making both sizes equal means that HevcItem adds no crop for the result.
  picture.Width = picture.CodedWidth = width;
  picture.Height = picture.CodedHeight = height;
  return picture;
}

TBytes Box(const char* type, std::span<const std::uint8_t> content) {
  TBytes out;
  // The size counts its own 4 bytes and the type's 4, so a box without content says 8. It is a
  // 32-bit field, which bounds the content.
  PutBigEndian(out, 8 + content.size(), 4);
  PutFourCC(out, type);
  AppendBytes(out, content);
  return out;
}

TBytes FullBox(const char* type, int version, std::uint32_t flags, std::span<const std::uint8_t> content) {
  TBytes body;
  // One byte of version and three of flags come before the content, so an ispe box is 8 + 4 + 8 =
  // 20 bytes.
  body.push_back(static_cast<std::uint8_t>(version));
  PutBigEndian(body, flags, 3);
  AppendBytes(body, content);
  return Box(type, body);
}

TBytes IspeBox(std::uint32_t width, std::uint32_t height) {
  TBytes content;
  PutBigEndian(content, width, 4);
  PutBigEndian(content, height, 4);
  return FullBox("ispe", 0, 0, content);
}

TBytes HvcCBox(const THevcPicture& picture) { return Box("hvcC", picture.Configuration); }

TBytes AuxCBox(const std::string& type) {
  TBytes content(type.begin(), type.end());
  // The type is a C string in the file and needs its closing zero.
  content.push_back(0);
  return FullBox("auxC", 0, 0, content);
}

TBytes IrotBox(int quarter_turns_anticlockwise) {
  // Only the low two bits count, so 4 turns become 0 and -1 becomes 3.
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
    PutBigEndian(content, static_cast<std::uint32_t>(v), 4);
  return Box("clap", content);
}

TBytes ClapBox(int width, int height, int coded_width, int coded_height) {
  // This keeps the top left corner, as ClapBoxAt does with left and top at 0. For 60 of 64 columns
  // the offset is -4 over 2, the middle at 30 instead of 32.
  TBytes content;
  // Width and height, then the offsets of the middle from the coded picture's middle, each a
  // fraction.
  for (const std::int64_t v : {std::int64_t{width}, std::int64_t{1}, std::int64_t{height}, std::int64_t{1},
                               std::int64_t{width - coded_width}, std::int64_t{2}, std::int64_t{height - coded_height},
                               std::int64_t{2}})
    PutBigEndian(content, static_cast<std::uint32_t>(v), 4);
  return Box("clap", content);
}

TBytes GridData(int rows, int columns, std::uint32_t width, std::uint32_t height) {
  // One side above 65535 switches both to 4 bytes, which the flag in the second byte announces.
  // Rows and columns are stored less one, so each must lie between 1 and 256: 2 rows of 3 tiles
  // for 1000 x 800 give 00 00 01 02 03 E8 03 20.
  const bool wide = width > 0xFFFF || height > 0xFFFF;
  TBytes out{0, static_cast<std::uint8_t>(wide ? 1 : 0), static_cast<std::uint8_t>(rows - 1),
             static_cast<std::uint8_t>(columns - 1)};
  PutBigEndian(out, width, wide ? 4 : 2);
  PutBigEndian(out, height, wide ? 4 : 2);
  return out;
}

TBytes WriteHeifFile(const THeifFileLayout& layout) {
  TBytes ftyp_content;
  // The first brand is the major one and is listed again among the compatible brands, so Brands
  // must not be empty.
  PutFourCC(ftyp_content, layout.Brands.front());
  PutBigEndian(ftyp_content, 0, 4);
  for (const std::string& brand : layout.Brands) PutFourCC(ftyp_content, brand);
  const TBytes ftyp = Box("ftyp", ftyp_content);

  // The properties in the order the items first name them, each written once (the tiles of a
  // grid share theirs, as a camera writes them).
  TBytes ipco_content, ipma_content;
  PutBigEndian(ipma_content, layout.Items.size(), 4);
  std::map<std::string, std::uint32_t> written;  // a property's bytes -> its index
  for (const THeifItemLayout& item : layout.Items) {
    PutBigEndian(ipma_content, item.Id, 2);
    ipma_content.push_back(static_cast<std::uint8_t>(item.Properties.size()));
    for (const TBytes& property : item.Properties) {
      // The size is taken before the insertion, so indices start at 1, as ipma needs: 0 there
      // means no property. Bytes seen before keep their first index and are not appended to ipco
      // again.
      const auto [at, added] = written.try_emplace(std::string(property.begin(), property.end()),
                                                   static_cast<std::uint32_t>(written.size() + 1));
      if (added) AppendBytes(ipco_content, property);
      // The top bit marks the property as essential and the other 15 hold the index, so the third
      // one is 0x8003. The flag 1 given to ipma below is what makes these entries two bytes wide.
      PutBigEndian(ipma_content, 0x8000 | at->second, 2);
    }
  }
  TBytes iprp_content = Box("ipco", ipco_content);
  AppendBytes(iprp_content, FullBox("ipma", 0, 1, ipma_content));

  TBytes iinf_content;
  PutBigEndian(iinf_content, layout.Items.size(), 2);
  for (const THeifItemLayout& item : layout.Items) {
    TBytes infe;
    PutBigEndian(infe, item.Id, 2);
    PutBigEndian(infe, 0, 2);
    PutFourCC(infe, item.Type);
    // An empty name, just its closing zero. The flag 1 in the infe box is what marks the item as
    // hidden.
    infe.push_back(0);
    AppendBytes(iinf_content, FullBox("infe", 2, item.Hidden ? 1 : 0, infe));
  }

  TBytes iref_content;
  for (const THeifReference& reference : layout.References) {
    TBytes content;
    PutBigEndian(content, reference.From, 2);
    PutBigEndian(content, reference.To.size(), 2);
    for (const std::uint32_t to : reference.To) PutBigEndian(content, to, 2);
    AppendBytes(iref_content, Box(reference.Type.c_str(), content));
  }

  TBytes idat_content, mdat_content;
  std::vector<std::pair<std::uint64_t, bool>> offsets;  // each item's data: where, in 'idat'
  std::vector<std::uint64_t> lengths;
  std::map<std::uint32_t, std::size_t> placed;  // an item's id -> its place in the layout
  for (const THeifItemLayout& item : layout.Items) {
    // Sharing works only with an item earlier in the layout, as placed holds no others yet. With
    // DataOf at 0 or naming an id not placed so far, the item's own Data is stored.
    const auto shared = item.DataOf != 0 ? placed.find(item.DataOf) : placed.end();
    if (shared != placed.end()) {
      // The copied pair also says whether the data lies in idat, so the sharing item's own InIdat
      // has no effect.
      offsets.push_back(offsets[shared->second]);
      lengths.push_back(lengths[shared->second]);
    } else {
      TBytes& into = item.InIdat ? idat_content : mdat_content;
      offsets.emplace_back(into.size(), item.InIdat);
      lengths.push_back(item.Data.size());
      AppendBytes(into, item.Data);
    }
    placed.emplace(item.Id, offsets.size() - 1);
  }

  TBytes hdlr_content(4, 0);
  PutFourCC(hdlr_content, "pict");
  hdlr_content.resize(hdlr_content.size() + 12, 0);
  hdlr_content.push_back(0);
  TBytes pitm_content;
  PutBigEndian(pitm_content, layout.Primary, 2);

  // Takes the file position of the first byte inside mdat. That position is written in fields of
  // fixed width, so the size of the result does not depend on it.
  const auto meta = [&](std::uint64_t mdat_data_at) {
    TBytes iloc_content{0x44, 0x00};  // offsets and lengths of 4 bytes, no base offset or index
    PutBigEndian(iloc_content, layout.Items.size(), 2);
    for (std::size_t i = 0; i < layout.Items.size(); ++i) {
      const THeifItemLayout& item = layout.Items[i];
      PutBigEndian(iloc_content, item.Id, 2);
      PutBigEndian(iloc_content, offsets[i].second ? 1 : 0, 2);  // construction method: the file, or 'idat'
      PutBigEndian(iloc_content, 0, 2);
      PutBigEndian(iloc_content, 1, 2);
      // Offsets into idat count from the start of its content and need no file position; those
      // into mdat do.
      const std::uint64_t at = offsets[i].second ? offsets[i].first : mdat_data_at + offsets[i].first;
      // The shift moves offsets of both kinds alike; with 0 they point at the data itself.
      PutBigEndian(iloc_content, at + layout.DataOffsetShift, 4);
      PutBigEndian(iloc_content, lengths[i], 4);
    }
    TBytes content = FullBox("hdlr", 0, 0, hdlr_content);
    AppendBytes(content, FullBox("pitm", 0, 0, pitm_content));
    AppendBytes(content, FullBox("iloc", 1, 0, iloc_content));
    AppendBytes(content, FullBox("iinf", 0, 0, iinf_content));
    if (!layout.References.empty()) AppendBytes(content, FullBox("iref", 0, 0, iref_content));
    AppendBytes(content, Box("iprp", iprp_content));
    if (!idat_content.empty()) AppendBytes(content, Box("idat", idat_content));
    if (!layout.Alternatives.empty()) {
      TBytes grpl;
      // Groups are numbered upwards from 1000, so two of them get 1000 and 1001 and never share an
      // id.
      std::uint32_t group = 1000;
      for (const auto& ids : layout.Alternatives) {
        TBytes altr;
        PutBigEndian(altr, group++, 4);
        PutBigEndian(altr, ids.size(), 4);
        for (const std::uint32_t id : ids) PutBigEndian(altr, id, 4);
        AppendBytes(grpl, FullBox("altr", 0, 0, altr));
      }
      AppendBytes(content, Box("grpl", grpl));
    }
    return FullBox("meta", 0, 0, content);
  };
  // The first pass only measures. With an ftyp of 24 bytes and a meta of 300, the data starts at
  // 24 + 300 + 8 = 332, the 8 being mdat's own header, so nothing may come between these boxes.
  const std::size_t meta_size = meta(0).size();
  TBytes out = ftyp;
  AppendBytes(out, meta(ftyp.size() + meta_size + 8));
  AppendBytes(out, Box("mdat", mdat_content));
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
  // The crop follows the configuration and the declared size, and is left out when the picture
  // fills its coded size.
  if (picture.CodedWidth != picture.Width || picture.CodedHeight != picture.Height)
    item.Properties.push_back(ClapBox(picture.Width, picture.Height, picture.CodedWidth, picture.CodedHeight));
  return item;
}

// An item of the picture that declares width x height, whatever it is coded at.
THeifItemLayout DeclaredItem(std::uint32_t id, const THevcPicture& picture, std::uint32_t width, std::uint32_t height,
                           bool hidden) {
  THeifItemLayout item = HevcItem(id, picture, hidden);
  // Replacing the whole list also drops the crop HevcItem may have added, which was worked out for
  // the real coded size.
  item.Properties = {HvcCBox(picture), IspeBox(width, height)};
  return item;
}
