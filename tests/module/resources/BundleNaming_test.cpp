/*
 * Pins down how an asset path becomes a bundle file name and which names pass as plain file names,
 * by comparing results with fixed expected values.
 */
#include "module/resources/BundleNaming.h"

#include <string>

#include <gtest/gtest.h>

namespace sandtray {
namespace {

TEST(BundleNamingTest, FullNameIsLowerHexSha1OfTheLowerCasedPathWithAbSuffix) {
  // sha1("art/ui/icon.png"), as sha1sum prints it.
  EXPECT_EQ(BundleFullName("Art/UI/Icon.png"), "348d49c5fde57a60c614498b08027a072815f631.ab");
  EXPECT_EQ(BundleFullName("ART/ui/icon.PNG"), BundleFullName("Art/UI/Icon.png"));
  EXPECT_NE(BundleFullName("Art/UI/Icon.png"), BundleFullName("Art/UI/Icon2.png"));
  // An empty path is hashed like any other: 40 hex digits plus the three characters of ".ab" make
  // 43.
  EXPECT_EQ(BundleFullName("").size(), 43u);
}

TEST(BundleNamingTest, OnlyPlainNamesMayBeFileNames) {
  struct Case {
    // A std::string rather than a const char*, because the last case holds a NUL inside its five
    // characters and a C string would end there.
    std::string name;
    bool plain;
  } cases[] = {
      {"348d49c5fde57a60c614498b08027a072815f631.ab", true},
      {"my bundle.ab", true},
      {"a.b.c", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../x.ab", false},
      {"x..ab", false},
      {"/etc/passwd", false},
      {"dir/x.ab", false},
      {"dir\\x.ab", false},
      {"C:x.ab", false},
      {std::string("x\0.ab", 5), false},
  };
  for (auto& c : cases) EXPECT_EQ(IsPlainBundleFileName(c.name), c.plain) << c.name;
}

}  // namespace
}  // namespace sandtray
