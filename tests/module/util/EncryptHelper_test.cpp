/*
 * Checks AES, DES and repeating-key XOR results against references computed separately: the
 * `openssl` command for the two ciphers and a plain byte loop for the XOR. Fixed keys and
 * repeatable pattern texts go through EncryptHelper, and the same input goes to the reference, so
 * a difference in padding, key handling or Base64 shows as unequal strings. The failure tests
 * start from valid cipher text, damage it or change the key, and then look into the CryptoError
 * message both for the expected reason and for the absence of the key. The peer tests and the
 * byte-flipping helper need the `openssl` and `base64` tools on the path.
 */
#include "module/util/EncryptHelper.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <unistd.h>

#include "module/util/CryptoError.h"
#include "module/util/HashUtil.h"
#include "module/util/MD5Utils.h"
#include "tests/module/util/CryptoPeers.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using testing::HexOf;
using testing::PatternBytes;
using testing::Quote;
using testing::RunPeer;

// Test-only keys of each accepted length.
constexpr const char* kAes128 = "k16charsAESkey01";
constexpr const char* kAes192 = "k24charsAESkey0123456789";
constexpr const char* kAes256 = "k32charsAESkey0123456789abcdefgh";
// Key and vector are eight bytes each; the length cases further down show that seven and nine are
// refused.
constexpr const char* kDesKey = "desKey08";
constexpr const char* kDesIv = "desIV123";

// Plain texts around the block sizes, with UTF-8 and with every byte value.
std::vector<std::string> PlainTexts() {
  // With 16-byte blocks, 15 bytes are padded to 16, while 16 bytes get a whole extra padding block
  // and grow to 32, as do 17. With the 8-byte blocks of DES the same three texts grow to 16, 24
  // and 24.
  return {"",
          "a",
          "fifteen bytes!!",
          "sixteen bytes!!!",
          "seventeen bytes!!",
          "\xE6\xB2\x99\xE7\x9B\x98 sand tray \xE2\x9C\x93",
          PatternBytes(1000, 1),
          // Long texts go through the cipher in steps; odd sizes around powers of two.
          PatternBytes(12 * 1024 - 1, 2),
          PatternBytes(16 * 1024 + 1, 3),
          PatternBytes(100003, 4)};
}

// Gives each test a directory for the files handed to the tool. Both helpers reuse a fixed file
// name in it and overwrite it on every call, so they must run one after another, not from several
// threads.
class CipherPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's files.
    m_dir = std::filesystem::temp_directory_path() / ("sandtray-cipher-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  // `openssl enc` over `plain`, Base64 on one line (wrapped at 64 columns when `wrapped`).
  std::string OpensslEnc(const std::string& options, const std::string& plain, bool wrapped = false) {
    // The text travels in a file because it may hold NUL bytes, which a command line cannot carry.
    const auto input = m_dir / "plain.bin";
    testing::WriteBytes(input, plain);
    auto result = RunPeer("openssl enc " + options + " -base64" + (wrapped ? "" : " -A") + " -in " + Quote(input));
    EXPECT_EQ(result.status, 0) << options;
    // Without `-A` the tool breaks its Base64 into lines; with it, removing any line break left at
    // the end allows a direct comparison with the output of EncryptHelper, which is one line.
    if (!wrapped) result.out.erase(std::remove(result.out.begin(), result.out.end(), '\n'), result.out.end());
    return result.out;
  }

  std::string OpensslDec(const std::string& options, const std::string& base64) {
    const auto input = m_dir / "sealed.b64";
    testing::WriteBytes(input, base64 + "\n");
    // `-A` makes the tool take the Base64 as a single line, however long; the longest text here
    // gives more than 130,000 characters.
    auto result = RunPeer("openssl enc -d " + options + " -base64 -A -in " + Quote(input));
    EXPECT_EQ(result.status, 0) << options;
    return result.out;
  }

  std::filesystem::path m_dir;
};

// The cipher name follows from the key length: 16 bytes times 8 gives `-aes-128-ecb`, 24 gives 192
// and 32 gives 256. `-K` takes the raw key in hex, so no password derivation takes part.
std::string AesOptions(const std::string& key) {
  return "-aes-" + std::to_string(key.size() * 8) + "-ecb -nosalt -K " + HexOf(key);
}

// OpenSSL 3 keeps DES in its legacy provider. Naming any provider stops the default one from
// loading by itself, so both are listed.
const std::string kDesOptions =
    std::string("-des-cbc -K ") + HexOf(kDesKey) + " -iv " + HexOf(kDesIv) + " -provider legacy -provider default";

// Three checks for each key and text: both sides produce the same cipher text, the tool can read
// ours, and we can read the tool's. The last one uses wrapped output, so it also covers line
// breaks inside the Base64.
TEST_F(CipherPeerTest, AesMatchesOpensslEncInBothDirections) {
  for (const std::string key : {kAes128, kAes192, kAes256}) {
    for (const auto& plain : PlainTexts()) {
      SCOPED_TRACE("key of " + std::to_string(key.size()) + " bytes, plain text of " + std::to_string(plain.size()));
      const std::string sealed = EncryptHelper::AESEncrypt(plain, key);
      EXPECT_EQ(sealed, OpensslEnc(AesOptions(key), plain));
      EXPECT_EQ(OpensslDec(AesOptions(key), sealed), plain);
      // The peer's own output, also wrapped into lines, decrypts here.
      EXPECT_EQ(EncryptHelper::AESDecrypt(OpensslEnc(AesOptions(key), plain, true), key), plain);
    }
  }
}

TEST_F(CipherPeerTest, AesOfEmptyTextIsOnePaddingBlockAndEmptyCipherTextIsNone) {
  const std::string sealed = EncryptHelper::AESEncrypt("", kAes128);
  // One padding block of 16 bytes becomes 24 Base64 characters, four for every started group of
  // three bytes.
  EXPECT_EQ(sealed.size(), 24u);
  EXPECT_EQ(sealed, OpensslEnc(AesOptions(kAes128), ""));
  EXPECT_EQ(EncryptHelper::AESDecrypt(sealed, kAes128), std::optional<std::string>(""));
  // Empty cipher text is none at once, whatever the key.
  EXPECT_EQ(EncryptHelper::AESDecrypt("", kAes128), std::nullopt);
  // A five-byte key would be refused for real cipher text, so this shows that the empty text is
  // answered before the key is looked at. Text made only of whitespace is different: it throws, as
  // the "no cipher text at all" case expects.
  EXPECT_EQ(EncryptHelper::AESDecrypt("", "short"), std::nullopt);
}

TEST_F(CipherPeerTest, DesCbcMatchesOpensslEncWithTheLegacyProvider) {
  for (const auto& plain : PlainTexts()) {
    SCOPED_TRACE("plain text of " + std::to_string(plain.size()));
    // CBC mixes the vector into the first block and each cipher block into the next, so a mistake
    // in either would spoil the comparison with the tool.
    const std::string sealed = EncryptHelper::DESEncrypt(plain, kDesKey, kDesIv);
    EXPECT_EQ(sealed, OpensslEnc(kDesOptions, plain));
    EXPECT_EQ(OpensslDec(kDesOptions, sealed), plain);
    EXPECT_EQ(EncryptHelper::DESDecrypt(OpensslEnc(kDesOptions, plain, true), kDesKey, kDesIv), plain);
  }
  // The vector matters: another one gives other cipher text.
  EXPECT_NE(EncryptHelper::DESEncrypt("same text", kDesKey, "otherIV8"),
            EncryptHelper::DESEncrypt("same text", kDesKey, kDesIv));
}

TEST(EncryptHelperProviderTest, DesLeavesTheProcessDefaultContextWithoutTheLegacyProvider) {
  // Encrypting first matters: had DES loaded the legacy provider into the default library context,
  // the checks that follow would find it there.
  EXPECT_FALSE(EncryptHelper::DESEncrypt("text", kDesKey, kDesIv).empty());
  EXPECT_FALSE(OSSL_PROVIDER_available(nullptr, "legacy"));
  // A null context means the process-wide default one. The fetch is expected to fail, and freeing
  // the null result does nothing.
  EVP_CIPHER* des = EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
  EXPECT_EQ(des, nullptr);
  EVP_CIPHER_free(des);
  // The failed fetch leaves an entry in OpenSSL's error queue for this thread, which later tests
  // should not find.
  ERR_clear_error();
}

TEST(EncryptHelperBase64Test, WhitespaceAnywhereIsSkipped) {
  const std::string plain = PatternBytes(100, 2);
  const std::string sealed = EncryptHelper::AESEncrypt(plain, kAes128);
  std::string spaced;
  // Puts four whitespace characters before positions 0, 7, 14 and so on. Seven is not a multiple
  // of four, so the gaps fall at changing places within the four-character Base64 groups.
  for (std::size_t i = 0; i < sealed.size(); ++i) spaced += std::string(i % 7 == 0 ? " \r\n\t" : "") + sealed[i];
  EXPECT_EQ(EncryptHelper::AESDecrypt(spaced + "\r\n", kAes128), plain);
  EXPECT_EQ(EncryptHelper::DESDecrypt(" " + EncryptHelper::DESEncrypt(plain, kDesKey, kDesIv) + "\n", kDesKey, kDesIv),
            plain);
}

// Cipher text damaged on purpose: `mutate` gets valid Base64 cipher text of a 60,000-byte text.
struct DecryptFailure {
  const char* name;
  std::string (*mutate)(std::string sealed);
  // Each fragment is a part of the message expected from that cipher; null leaves the cipher out
  // of the case.
  const char* aes_fragment;
  const char* des_fragment;
};

// Alters two bytes of the decoded cipher text and keeps its length, so the result passes the
// alphabet, length and block checks and can fail only at the padding. `block` is the block size of
// the cipher in use, and the decoded text must be longer than that.
std::string FlipLastBlockByte(std::string sealed, std::size_t block) {
  // Decoded and encoded again by the Base64 tool, so the text stays valid Base64.
  const auto tmp = std::filesystem::temp_directory_path() / ("sandtray-flip-" + std::to_string(::getpid()));
  testing::WriteBytes(tmp, sealed + "\n");
  std::string bytes = RunPeer("base64 -d " + Quote(tmp)).out;
  // This is the last byte of the block before the last. For AES, 60,000 bytes of text become
  // 60,016 of cipher text, and 60,016 - 16 - 1 gives index 59,999, just before the final block at
  // 60,000.
  bytes[bytes.size() - block - 1] ^= 0x01;  // in CBC this flips the last padding byte
  bytes[bytes.size() - 1] ^= 0x55;          // in ECB this scrambles the last block
  testing::WriteBytes(tmp, bytes);
  std::string out = RunPeer("base64 -w0 " + Quote(tmp)).out;
  std::filesystem::remove(tmp);
  return out;
}

// Runs each kind of damage through both ciphers where it applies. Positions near the start are
// checked exactly; those in the middle or at the end depend on the cipher text length, which
// differs between AES and DES, so their fragments leave the number out.
TEST(EncryptHelperFailureTest, MalformedOrDamagedCipherTextThrowsANamedError) {
  const DecryptFailure cases[] = {
      {"character outside the alphabet", [](std::string s) { return s.replace(5, 1, "*"); }, "0x2A at position 5",
       "0x2A at position 5"},
      {"URL-safe alphabet", [](std::string s) { return s.replace(3, 1, "-"); }, "0x2D at position 3",
       "0x2D at position 3"},
      {"dash at the end", [](std::string s) { return s.substr(0, s.size() - 4) + "QUJ-"; }, "0x2D at position",
       "0x2D at position"},
      {"a group of dashes at the end", [](std::string s) { return s + "----"; }, "0x2D at position",
       "0x2D at position"},
      {"length not a multiple of 4", [](std::string s) { return s.substr(0, s.size() - 1); }, "not a multiple of 4",
       "not a multiple of 4"},
      {"padding inside", [](std::string s) { return s.replace(6, 1, "="); }, "padding '=' before the end",
       "padding '=' before the end"},
      {"character far into the text", [](std::string s) { return s.replace(s.size() / 2, 1, "!"); },
       "0x21 at position", "0x21 at position"},
      {"padding far into the text", [](std::string s) { return s.replace(s.size() / 2, 1, "="); },
       "padding '=' before the end", "padding '=' before the end"},
      {"line break far into the text", [](std::string s) { return s.insert(s.size() / 2 + 1, "\n").replace(7, 1, "~"); },
       "0x7E at position 7", "0x7E at position 7"},
      {"three padding characters", [](std::string s) { return s.substr(0, s.size() - 4) + "Q==="; },
       "padding '=' before the end", "padding '=' before the end"},
      {"not whole blocks", [](std::string) { return std::string("QUJDREVGR0hJSktMTU5PUFE="); },
       "17 bytes, not a whole non-zero number of 16-byte blocks", "17 bytes, not a whole non-zero number of 8-byte"},
      {"no cipher text at all", [](std::string) { return std::string("  \n"); }, "0 bytes", "0 bytes"},
      {"damaged last block", [](std::string s) { return FlipLastBlockByte(s, 16); }, "wrong key or damaged", nullptr},
      {"damaged padding byte", [](std::string s) { return FlipLastBlockByte(s, 8); }, nullptr,
       "wrong key or damaged"},
  };
  // Long enough to put damage far from both ends. It is also a multiple of 16 and of 8, so both
  // ciphers add a whole block of padding.
  const std::string plain = PatternBytes(60000, 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.aes_fragment) {
      const std::string damaged = c.mutate(EncryptHelper::AESEncrypt(plain, kAes128));
      try {
        EncryptHelper::AESDecrypt(damaged, kAes128);
        // Reached only if nothing was thrown. An exception of another type is not caught here and
        // fails the test as well.
        ADD_FAILURE() << "AESDecrypt accepted the damaged text";
      } catch (const CryptoError& e) {
        EXPECT_NE(std::string(e.what()).find(c.aes_fragment), std::string::npos) << e.what();
        // Error messages may end up in logs, so they must not carry the key.
        EXPECT_EQ(std::string(e.what()).find(kAes128), std::string::npos) << e.what();
      }
    }
    if (c.des_fragment) {
      const std::string damaged = c.mutate(EncryptHelper::DESEncrypt(plain, kDesKey, kDesIv));
      try {
        EncryptHelper::DESDecrypt(damaged, kDesKey, kDesIv);
        ADD_FAILURE() << "DESDecrypt accepted the damaged text";
      } catch (const CryptoError& e) {
        EXPECT_NE(std::string(e.what()).find(c.des_fragment), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find(kDesKey), std::string::npos) << e.what();
      }
    }
  }
}

// A wrong key of the right length is noticed only through the padding, and by chance about one key
// in 256 would leave a valid last byte. Fixed texts and keys make the outcome the same on every
// run.
TEST(EncryptHelperFailureTest, WrongKeysAndKeyLengthsThrowWithoutShowingTheKey) {
  const std::string aes_sealed = EncryptHelper::AESEncrypt("a secret text of the module", kAes128);
  const std::string des_sealed = EncryptHelper::DESEncrypt("a secret text of the module", kDesKey, kDesIv);
  struct Case {
    const char* name;
    // Each call receives both cipher texts and uses the one it needs. The lambdas capture nothing,
    // which lets them convert to this plain function pointer.
    void (*call)(const std::string& aes, const std::string& des);
    const char* fragment;
    const char* key_text;  // must not appear in the message
  };
  const Case cases[] = {
      {"AES wrong key", [](auto& a, auto&) { EncryptHelper::AESDecrypt(a, "WRONGwrongWRONG1"); },
       "wrong key or damaged cipher text", "WRONGwrongWRONG1"},
      {"DES wrong key", [](auto&, auto& d) { EncryptHelper::DESDecrypt(d, "wrongKey", kDesIv); },
       "wrong key or damaged cipher text", "wrongKey"},
      {"AES key of 15", [](auto& a, auto&) { EncryptHelper::AESDecrypt(a, "fifteenCharKey!"); }, "not 15",
       "fifteenCharKey!"},
      {"AES key of 17 (encrypt)", [](auto&, auto&) { EncryptHelper::AESEncrypt("x", "seventeenCharKey!"); },
       "16, 24 or 32 bytes of UTF-8, not 17", "seventeenCharKey!"},
      {"AES empty key", [](auto&, auto&) { EncryptHelper::AESEncrypt("x", ""); }, "not 0", nullptr},
      // Eight characters, but sixteen bytes of UTF-8.
      {"AES key counted in bytes", [](auto&, auto&) { EncryptHelper::AESEncrypt("x", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"); },
       "not 8", nullptr},
      {"DES key of 7", [](auto&, auto& d) { EncryptHelper::DESDecrypt(d, "sevenKy", kDesIv); },
       "DES key must be 8 bytes of UTF-8, not 7", "sevenKy"},
      {"DES key of 9 (encrypt)", [](auto&, auto&) { EncryptHelper::DESEncrypt("x", "nineKey99", kDesIv); }, "not 9",
       "nineKey99"},
      {"DES vector of 7", [](auto&, auto& d) { EncryptHelper::DESDecrypt(d, kDesKey, "sevenIV"); },
       "initialisation vector must be 8 bytes of UTF-8, not 7", "sevenIV"},
      {"DES vector of 9 (encrypt)", [](auto&, auto&) { EncryptHelper::DESEncrypt("x", kDesKey, "nineIV999"); },
       "not 9", "nineIV999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call(aes_sealed, des_sealed);
      ADD_FAILURE() << "no error";
    } catch (const CryptoError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.fragment), std::string::npos) << message;
      // A null key_text skips the search for cases without a key text to look for.
      if (c.key_text) {
        EXPECT_EQ(message.find(c.key_text), std::string::npos) << message;
      }
    }
  }
}

// The XOR as the definition states it, byte by byte.
std::vector<std::uint8_t> NaiveXor(const std::vector<std::uint8_t>& in, const std::string& key) {
  // The key must not be empty, since the index is taken modulo its length. With a three-byte key,
  // input byte 4 is combined with key byte 1.
  std::vector<std::uint8_t> out(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) out[i] = in[i] ^ static_cast<std::uint8_t>(key[i % key.size()]);
  return out;
}

TEST(EncryptHelperPhdTest, EightByteKeyOverTwentyBytesRepeatsTheKey) {
  // XOR with zero leaves the key byte unchanged, so the output shows directly which key byte was
  // used at each position.
  const std::vector<std::uint8_t> zeros(20, 0);
  const std::string expected = "ABCDEFGHABCDEFGHABCD";  // key bytes 0-7, 0-7, 0-3
  EXPECT_EQ(EncryptHelper::PHDEncrypt(zeros, "ABCDEFGH"), testing::ToBytes(expected));
  // UTF-8 key bytes: a 3-byte character is a key of three bytes.
  EXPECT_EQ(EncryptHelper::PHDEncrypt(std::vector<std::uint8_t>(4, 0), "\xE9\x92\xA5"),
            (std::vector<std::uint8_t>{0xE9, 0x92, 0xA5, 0xE9}));
}

// Compares the returning forms, the form that writes into a given buffer and the in-place form
// with NaiveXor, for every pairing of key length and data size.
TEST(EncryptHelperPhdTest, EveryFormMatchesTheByteByByteDefinition) {
  // Lengths on and beside 16 and 64, and one far longer than many of the inputs. The key of 63
  // equal letters and a different last one reveals a repeat that is off by one, which equal
  // letters alone would hide.
  const std::string keys[] = {"k", "abc", "scrKey08", "sixteen-byte-key", "seventeen-bytekey", std::string(63, 'q') + "Z",
                              PatternBytes(64, 9), PatternBytes(65, 10), PatternBytes(1500, 11)};
  // Sizes just below, at and above 16, 64 and 128 show mistakes in handling leftover bytes; zero
  // must work too.
  const std::size_t sizes[] = {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 1000, 16 * 1024 + 5, 70000};
  for (const auto& key : keys) {
    for (std::size_t size : sizes) {
      SCOPED_TRACE("key of " + std::to_string(key.size()) + ", " + std::to_string(size) + " bytes");
      // The 16 spare bytes leave room for the shifted view, which ends at most at size + 3.
      const auto plain = testing::ToBytes(PatternBytes(size + 16, static_cast<std::uint32_t>(size)));
      for (std::size_t shift : {0u, 3u}) {  // unaligned input and output too
        const std::vector<std::uint8_t> in(plain.begin() + shift, plain.begin() + shift + size);
        const auto expected = NaiveXor(in, key);
        const std::span<const std::uint8_t> view(plain.data() + shift, size);
        EXPECT_EQ(EncryptHelper::PHDEncrypt(view, key), expected);
        // XOR with the same key twice restores the input, so decrypting is the same operation as
        // encrypting.
        EXPECT_EQ(EncryptHelper::PHDDecrypt(expected, key), in);

        // The output starts one byte further in than the input, so the two have different offsets.
        // The filler value 0xEE on both sides of the written range shows any write outside it; the
        // furthest byte looked at is size + 4, still inside the buffer.
        std::vector<std::uint8_t> out(size + 16, 0xEE);
        EncryptHelper::PHDApply(view, std::span(out).subspan(shift + 1, size), key);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + shift + 1));
        EXPECT_EQ(out[shift], 0xEE);  // nothing written outside
        EXPECT_EQ(out[shift + 1 + size], 0xEE);

        // Input and output may be exactly the same range, because each byte depends only on itself
        // and the key. A partial overlap is refused, as a later test checks.
        std::vector<std::uint8_t> in_place = in;
        EncryptHelper::PHDApply(in_place, in_place, key);
        EXPECT_EQ(in_place, expected);
      }
    }
  }
}

TEST(EncryptHelperPhdTest, LargeBuffersMatchTheDefinition) {
  // Large outputs take the path that writes around the cache; its start is aligned by hand.
  const std::size_t size = (5u << 20) + 37;
  const auto source = testing::ToBytes(PatternBytes(size + 8, 12));
  // Eight divides the block sizes evenly, but 3 and 19 do not: after 16 bytes a three-byte key
  // continues at its second byte. A lost key position would therefore show here.
  for (const std::string key : {"scrKey08", "abc", "a-key-of-19-bytes!!"}) {
    for (std::size_t shift : {0u, 5u}) {
      SCOPED_TRACE("key of " + std::to_string(key.size()) + ", shift " + std::to_string(shift));
      const std::vector<std::uint8_t> in(source.begin() + shift, source.begin() + shift + size);
      const auto expected = NaiveXor(in, key);
      std::vector<std::uint8_t> out(size + 8, 0);
      EncryptHelper::PHDApply(in, std::span(out).subspan(shift, size), key);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + shift));
      // Decrypting plain data gives the same bytes as encrypting it, so `expected` serves here
      // too.
      EXPECT_EQ(EncryptHelper::PHDDecrypt(in, key), expected);
    }
  }
}

TEST(EncryptHelperPhdTest, RefusesAnEmptyKeyAndBadBuffersBeforeWriting) {
  const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<std::uint8_t> empty;
  // The empty input shows that the key is checked even when there is nothing to process.
  for (const auto* input : {&data, &empty}) {
    EXPECT_THROW(EncryptHelper::PHDEncrypt(*input, ""), CryptoError);
    EXPECT_THROW(EncryptHelper::PHDDecrypt(*input, ""), CryptoError);
  }
  std::vector<std::uint8_t> out(8, 0xEE);
  try {
    EncryptHelper::PHDApply(data, out, "");
    ADD_FAILURE() << "empty key accepted";
  } catch (const CryptoError& e) {
    EXPECT_NE(std::string(e.what()).find("key must not be empty"), std::string::npos) << e.what();
  }
  // Seven bytes of room for eight of input. The key is valid, so only the size can be the reason.
  EXPECT_THROW(EncryptHelper::PHDApply(data, std::span(out).first(7), "key"), CryptoError);
  // Neither refused call touched the output, so the checks come before the first write.
  EXPECT_EQ(out, std::vector<std::uint8_t>(8, 0xEE));

  // Overlapping by part of the buffer would read bytes already written.
  std::vector<std::uint8_t> buffer = data;
  // Input covers bytes 0 to 7 and output bytes 2 to 9, so they share bytes 2 to 7. The buffer
  // grows to 12 to keep both ranges inside it.
  buffer.resize(12, 0);
  const std::vector<std::uint8_t> before = buffer;
  EXPECT_THROW(EncryptHelper::PHDApply(std::span(buffer).first(8), std::span(buffer).subspan(2, 8), "key"),
               CryptoError);
  EXPECT_EQ(buffer, before);
  EXPECT_TRUE(EncryptHelper::PHDEncrypt(empty, "key").empty());
}

// Reference results are computed before any thread starts; afterwards every thread repeats the
// calls on the same inputs and compares.
TEST(EncryptHelperThreadTest, ConcurrentCallsGiveTheSingleThreadedResults) {
  const std::string plain = PatternBytes(3000, 4);
  const std::string aes = EncryptHelper::AESEncrypt(plain, kAes256);
  const std::string des = EncryptHelper::DESEncrypt(plain, kDesKey, kDesIv);
  const std::string md5 = MD5Utils::GetMD5FromContent(plain);
  const std::string sha1 = HashUtil::Get(plain);
  // Each thread counts in its own element, so no lock is needed, and the counts are read only
  // after all threads have been joined.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // The surrounding lambda takes `t` by value because the loop goes on changing it while the
      // threads run.
      for (int i = 0; i < 100; ++i) {
        if (EncryptHelper::AESEncrypt(plain, kAes256) != aes) ++mismatches[t];
        if (EncryptHelper::DESDecrypt(des, kDesKey, kDesIv) != plain) ++mismatches[t];
        if (MD5Utils::GetMD5FromContent(plain) != md5 || HashUtil::Get(plain) != sha1) ++mismatches[t];
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

// The built-in keys come from the settings document.
class EncryptHelperKeysTest : public testing::EngineTest {
 protected:
  // Supplies the demo settings document, so the built-in keys read below are the ones it defines.
  void Configure(EngineSettings& settings) override {
    settings.settings_json = testing::ReadFile(std::filesystem::path(SANDTRAY_SOURCE_DIR) / "content/settings/demo.json");
  }
};

bool IsAlphanumeric(const std::string& text) {
  // The cast is needed because passing a negative char to std::isalnum is undefined. An empty text
  // would count as alphanumeric, which is why the lengths are checked separately.
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

TEST_F(EncryptHelperKeysTest, DemoSettingsGiveKeysOfTheirFormThatWorkAndAreNotLogged) {
  const std::string aes_key = EncryptHelper::AESKey();
  const std::string des_key = EncryptHelper::DESKey();
  const std::string des_iv = EncryptHelper::DESIVs();
  EXPECT_EQ(aes_key.size(), 16u);
  EXPECT_EQ(des_key.size(), 8u);
  EXPECT_EQ(des_iv.size(), 8u);
  EXPECT_TRUE(IsAlphanumeric(aes_key) && IsAlphanumeric(des_key) && IsAlphanumeric(des_iv));
  EXPECT_EQ(EncryptHelper::AESDecrypt(EncryptHelper::AESEncrypt("text", aes_key), aes_key), "text");
  EXPECT_EQ(EncryptHelper::DESDecrypt(EncryptHelper::DESEncrypt("text", des_key, des_iv), des_key, des_iv), "text");
  EXPECT_THROW(EncryptHelper::AESDecrypt(EncryptHelper::AESEncrypt("text", aes_key), "0000000000000000"), CryptoError);
  // Searches every captured log message for each of the three values, after the keys have been
  // read and used.
  for (const auto& line : logs)
    for (const auto& key : {aes_key, des_key, des_iv}) EXPECT_EQ(line.message.find(key), std::string::npos);
}

}  // namespace
}  // namespace sandtray
