// The shape check in front of the property-list parser: lists nested past the limit (binary
// and XML), lists whose shared objects expand beyond the node limit and lists that refer to
// themselves are refused; real-looking lists pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/plist_nesting.h"
#include "tests/support/hostile_files.h"


TEST(PlistNesting, ListsPastTheLimitsAreRefusedAndOthersPass) {
  // Each level doubles the tree the parser would build from two references to one object.
  std::vector<std::vector<std::uint32_t>> doubling(40);
  for (std::uint32_t i = 0; i + 1 < doubling.size(); ++i) doubling[i] = {i + 1, i + 1};
  // A wide but flat list: one array of 100,000 empty arrays.
  std::vector<std::vector<std::uint32_t>> wide(100001);
  for (std::uint32_t i = 1; i < wide.size(); ++i) wide[0].push_back(i);

  struct Case {
    const char* name;
    std::string bytes;
    const char* refused;  // nullptr: accepted
  };
  const Case cases[] = {
      {"binary at the limit", NestedPropertyList(kMaxPlistNesting, true), nullptr},
      {"binary past the limit", NestedPropertyList(kMaxPlistNesting + 1, true), "nested deeper than 256 levels"},
      {"binary 100,000 deep", NestedPropertyList(100000, true), "nested deeper than"},
      {"binary referring to itself", BinaryPropertyListOfArrays({{0}}), "nested deeper than"},
      {"binary expanding without end", BinaryPropertyListOfArrays(doubling), "more than"},
      {"binary wide and flat", BinaryPropertyListOfArrays(wide), nullptr},
      {"binary reference out of range", BinaryPropertyListOfArrays({{5}}), "out of range"},
      {"binary trailer cut", "bplist00\xA0", "too short"},
      {"XML at the limit", NestedPropertyList(kMaxPlistNesting, false), nullptr},
      {"XML past the limit", NestedPropertyList(kMaxPlistNesting + 1, false), "nested deeper than"},
      {"XML 200,000 deep", NestedPropertyList(200000, false), "nested deeper than"},
      {"XML of empty elements", "<plist><array>" + std::string(1000, ' ') + "<array/><true/><dict/></array></plist>",
       nullptr},
      {"XML nesting inside a comment", "<plist><!--" + NestedPropertyList(1000, false) + "--><true/></plist>", nullptr},
      {"not a list at all", "just some text", nullptr},
  };
  for (const Case& c : cases) {
    const std::string refused = CheckPlistNesting(c.bytes);
    if (c.refused == nullptr) {
      EXPECT_EQ(refused, "") << c.name;
    } else {
      EXPECT_NE(refused.find(c.refused), std::string::npos) << c.name << ": " << refused;
    }
  }
}
