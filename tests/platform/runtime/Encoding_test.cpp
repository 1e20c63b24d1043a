/*
 * Checks Base64 and hexadecimal coding against known texts, round trips and malformed input, and
 * that the cipher and digest contexts can be made. The decoders return an optional, so comparing
 * with a vector demands success as well as equal bytes, while bad text must give nullopt. The
 * tests share nothing but the Bytes helper and can run in any order.
 */
#include "platform/runtime/Encoding.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sandtray {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(EncodingTest, Base64FollowsTheStandardVectors) {
  // RFC 4648, section 10.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, coded] : vectors) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(Encoding::Base64Encode(std::string_view(plain)), coded);
    EXPECT_EQ(Encoding::Base64Decode(coded), Bytes(plain));
  }
  // Every byte value, and a text longer than one slice of the block coder.
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(Encoding::Base64Decode(Encoding::Base64Encode(all)), all);
  // 3145735 bytes leave a remainder of 1 after division by 3, so the coded text ends in padding
  // and is 4194316 characters long.
  std::vector<std::uint8_t> large((3u << 20) + 7, 0xA5);
  const std::string coded = Encoding::Base64Encode(large);
  EXPECT_EQ(coded.size(), Encoding::Base64Length(large.size()));
  EXPECT_EQ(Encoding::Base64Decode(coded), large);
}

TEST(EncodingTest, Base64DecodingIsStrict) {
  for (const char* bad : {"Zg=", "Zg", "Z===", "=Zg=", "Zg==Zg==", "Zm9v YmFy", " Zm9v", "Zm9v\n", "Zm*v", "Zm9v-_=="}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Encoding::Base64Decode(bad), std::nullopt);
  }
}

TEST(EncodingTest, HexInBothCasesAndBack) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(Encoding::HexLower(bytes), "000fa5ff");
  EXPECT_EQ(Encoding::HexUpper(bytes), "000FA5FF");
  EXPECT_EQ(Encoding::HexLower({}), "");
  EXPECT_EQ(Encoding::HexDecode("000fA5Ff"), bytes);
  EXPECT_EQ(Encoding::HexDecode(""), std::vector<std::uint8_t>{});
  for (const char* bad : {"0", "0g", "0x00", " 00", "00:11", "+1"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Encoding::HexDecode(bad), std::nullopt);
  }
  // The literal's own terminator is the fourth character. The length is therefore even, and only
  // the NUL characters can cause the refusal.
  EXPECT_EQ(Encoding::HexDecode(std::string("00\0", 4)), std::nullopt);
}

TEST(EncodingTest, ContextsAreMadeAndFreed) {
  EXPECT_NE(Encoding::NewCipherContext(), nullptr);
  EXPECT_NE(Encoding::NewDigestContext(), nullptr);
}

}  // namespace
}  // namespace sandtray
