/*
 * Checks that version data is read from the running program's own executable, and that files or
 * bytes without such data give an empty result.
 */
#include <gtest/gtest.h>

#include "build_version.h"
#include "platform/base/files.h"
#include "platform/base/version_resource.h"

TEST(VersionResource, ReadsTheBlockOfThisProgram) {
  const auto resource = ReadVersionResource(GetExecutablePath());
  ASSERT_TRUE(resource);
  EXPECT_EQ(resource->fixed[0], 0xFEEF04BDu);
  // The upper 16 bits of this word hold the major version.
  EXPECT_EQ(resource->fixed[2] >> 16, static_cast<unsigned>(TOVALIN_VERSION_MAJOR));
  EXPECT_EQ(resource->strings.at("ProductName"), "Tovalin");
}

TEST(VersionResource, FilesWithoutABlock) {
  EXPECT_FALSE(ReadVersionResource("/bin/sh"));
  EXPECT_FALSE(ReadVersionResource("/nonexistent"));
  const std::uint8_t junk[] = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(ParseVersionResource(junk));
}
