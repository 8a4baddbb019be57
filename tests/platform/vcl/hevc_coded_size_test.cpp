// The size an HEVC picture is coded at, read from its parameter sets (in its configuration or in
// its data) before anything is decoded, whatever its HEIF item declares; and the 'hvcC'
// properties of a file's items read from its boxes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/vcl/heif_item_properties.h"
#include "platform/vcl/hevc_coded_size.h"
#include "tools/picturegen/heic_writer.h"
#include "tools/picturegen/heif_shapes.h"

namespace {

THevcCodedSize Read(const THevcPicture& picture, bool& ok) {
  THevcCodedSize size;
  int length_bytes = 0;
  ok = ReadHvcCCodedSize(picture.Configuration, size, length_bytes);
  EXPECT_EQ(length_bytes, 4);
  return size;
}

// The data with the configuration's parameter sets put in front of it, as units of the data.
TBytes WithParameterSetsInData(const THevcPicture& picture) {
  TBytes data;
  const TBytes& c = picture.Configuration;
  std::size_t at = 23;
  for (int array = 0; array < c[22]; ++array) {
    const int count = c[at + 1] << 8 | c[at + 2];
    at += 3;
    for (int n = 0; n < count; ++n) {
      const std::size_t length = static_cast<std::size_t>(c[at] << 8 | c[at + 1]);
      data.insert(data.end(), {0, 0, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
      data.insert(data.end(), c.begin() + static_cast<std::ptrdiff_t>(at + 2),
                  c.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
      at += 2 + length;
    }
  }
  data.insert(data.end(), picture.Data.begin(), picture.Data.end());
  return data;
}

}  // namespace

TEST(HevcCodedSize, TheSizeIsReadFromTheParameterSetsOfTheConfigurationAndOfTheData) {
  const THevcPicture picture = CodeHevcPicture(64, 48, QuarterColoursRgb(64, 48));
  struct {
    const char* what;
    THevcPicture picture;
    int width, height;
  } const cases[] = {
      {"as coded (whole blocks)", picture, picture.CodedWidth, picture.CodedHeight},
      {"a parameter set that says 8192 x 8192", WithCodedSize(picture, 8192, 8192), 8192, 8192},
      {"one that says 65535 x 17", WithCodedSize(picture, 65535, 17), 65535, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool ok = false;
    const THevcCodedSize size = Read(c.picture, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(size.Width, c.width);
    EXPECT_EQ(size.Height, c.height);
    EXPECT_GE(size.QuarterBytesPerPixel, 4);
    // The same parameter set among the units of the data counts as well.
    THevcCodedSize in_data;
    ASSERT_TRUE(ReadNalUnitsCodedSize(WithParameterSetsInData(c.picture), 4, in_data));
    EXPECT_EQ(in_data.Width, c.width);
    EXPECT_EQ(in_data.Height, c.height);
  }
  // The data alone holds no parameter set.
  THevcCodedSize none;
  EXPECT_TRUE(ReadNalUnitsCodedSize(picture.Data, 4, none));
  EXPECT_EQ(none.Width, 0);
}

TEST(HevcCodedSize, ConfigurationsAndParameterSetsThatCannotBeReadAreSaidSo) {
  const THevcPicture picture = CodeHevcPicture(64, 48, QuarterColoursRgb(64, 48));
  for (std::size_t cut = 0; cut < picture.Configuration.size(); ++cut) {
    SCOPED_TRACE(cut);
    THevcCodedSize size;
    int length_bytes = 0;
    const TBytes part(picture.Configuration.begin(), picture.Configuration.begin() + static_cast<std::ptrdiff_t>(cut));
    // Cut anywhere: refused, or read as far as it holds whole parameter sets (never past it).
    if (ReadHvcCCodedSize(part, size, length_bytes)) EXPECT_TRUE(size.Width == 0 || size.Width == 64);
  }
  // A parameter set of nothing but its header, or of ones (a code that never ends).
  THevcCodedSize size;
  EXPECT_FALSE(ReadSpsCodedSize(std::vector<std::uint8_t>{0x42, 0x01}, size));
  EXPECT_FALSE(ReadSpsCodedSize(std::vector<std::uint8_t>(40, 0x00), size));
  std::vector<std::uint8_t> zeros{0x42, 0x01};
  zeros.resize(200, 0x00);
  EXPECT_FALSE(ReadSpsCodedSize(zeros, size));
  EXPECT_FALSE(ReadNalUnitsCodedSize(std::vector<std::uint8_t>{0, 0, 0, 2, 0x42, 0x01}, 4, size));
}

TEST(HeifItemProperties, EachItemsConfigurationIsFoundByItsAssociations) {
  THvcCOfItems items;
  const TBytes file = MakeIos18Heic(160, 120, 64);
  ASSERT_TRUE(ReadHvcCOfItems(file, items));
  // Six tiles, the thumbnail, the depth map and the gain map; the grid, the tone map and the
  // Exif block have none.
  EXPECT_EQ(items.size(), 9u);
  for (const std::uint32_t id : {2u, 3u, 4u, 10u, 15u}) EXPECT_EQ(items.count(id), 1u) << id;
  for (const std::uint32_t id : {1u, 5u, 6u}) EXPECT_EQ(items.count(id), 0u) << id;
  // A file cut before its associations, or with none.
  for (const std::size_t keep : {std::size_t{30}, std::size_t{200}}) {
    EXPECT_FALSE(ReadHvcCOfItems(TBytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep)), items)) << keep;
  }
}
