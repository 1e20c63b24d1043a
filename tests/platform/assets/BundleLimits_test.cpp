// Declared sizes are checked against the limits before anything is allocated or written, and
// the header checksum before the version is believed; each case is a small crafted file.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleCreateRequest.h"
#include "platform/assets/AssetBundleRecompressOperation.h"
#include "platform/assets/BundleArchive.h"
#include "tests/platform/assets/BundleFixture.h"

namespace sandtray {
namespace {

class BundleLimitsTest : public testing::BundleTest {
 protected:
  // A small genuine bundle whose header is then rewritten by `edit` (with a valid checksum).
  static std::vector<std::uint8_t> Crafted(BundleForm form, const std::function<void(BundleHeader&)>& edit) {
    AssetBundleWriter writer = Sample();
    std::vector<std::uint8_t> bytes = writer.ToBytes(form);
    BundleHeader header;
    BundleArchive::Error error;
    EXPECT_TRUE(BundleArchive::DecodeHeader(bytes, header, error)) << error.message;
    edit(header);
    const auto head = BundleArchive::EncodeHeader(header);
    std::copy(head.begin(), head.end(), bytes.begin());
    return bytes;
  }

  // Opens `bytes` from memory, from a file and through a conversion; each must refuse with
  // `code` and a message holding `fragment`, and the conversion must leave nothing behind.
  void ExpectRefusedEverywhere(const std::vector<std::uint8_t>& bytes, BundleResult code, const std::string& fragment,
                               std::uint64_t max_body_size = BundleArchive::kDefaultMaxBodySize) {
    BundleArchive::Error error;
    EXPECT_EQ(BundleArchive::OpenMemory(bytes, "<crafted>", error, max_body_size), nullptr);
    EXPECT_EQ(error.code, code) << error.message;
    EXPECT_NE(error.message.find(fragment), std::string::npos) << error.message;

    const auto dir = m_root / "limits";
    std::filesystem::create_directories(dir);
    const auto input = dir / "crafted.bundle";
    WriteBytes(input, bytes);
    error = {};
    EXPECT_EQ(BundleArchive::OpenFile(input.string(), error, {}, max_body_size), nullptr);
    EXPECT_EQ(error.code, code) << error.message;
    EXPECT_NE(error.message.find(fragment), std::string::npos) << error.message;

    RecompressOptions options;
    options.max_body_size = max_body_size;
    auto op = AssetBundle::RecompressAssetBundleAsync(input.string(), (dir / "out.bundle").string(), options);
    ASSERT_TRUE(RunUntil([&] { return op->isDone(); }));
    EXPECT_EQ(op->result(), code) << op->error();
    EXPECT_NE(op->error().find(fragment), std::string::npos) << op->error();
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"crafted.bundle"}) << "nothing is written";
    std::filesystem::remove_all(dir);
  }
};

TEST_F(BundleLimitsTest, ADeclaredBodyBeyondTheCapIsRefusedBeforeAllocating) {
  // 8 TiB announced by a file of a few hundred bytes, in either form.
  for (BundleForm form : {BundleForm::Download, BundleForm::Runtime}) {
    SCOPED_TRACE(form == BundleForm::Download ? "download form" : "run-time form");
    ExpectRefusedEverywhere(Crafted(form,
                                    [](BundleHeader& h) {
                                      h.payload_size = std::uint64_t{8} << 40;
                                      if (h.form() == BundleForm::Runtime) h.stored_size = h.bodySize();
                                    }),
                            BundleResult::TooLarge, "more than the limit of 2147483648 bytes");
  }
  // A table that asks for more than any bundle needs.
  ExpectRefusedEverywhere(Crafted(BundleForm::Download,
                                  [](BundleHeader& h) {
                                    h.asset_count = 4000;
                                    h.table_size = BundleArchive::kMaxTableSize + 1;
                                  }),
                          BundleResult::TooLarge, "asset table");
  // Entry counts the table cannot hold, either way.
  ExpectRefusedEverywhere(Crafted(BundleForm::Download, [](BundleHeader& h) { h.asset_count = 0xFFFFFFFF; }),
                          BundleResult::Damaged, "cannot fill a table");
  ExpectRefusedEverywhere(Crafted(BundleForm::Download,
                                  [](BundleHeader& h) {
                                    h.asset_count = 2;
                                    h.table_size = 2 * (BundleArchive::kEntryFixedSize + 0xFFFF) + 1;
                                  }),
                          BundleResult::Damaged, "cannot fill a table");
}

TEST_F(BundleLimitsTest, TheCompressedFrameMustAnnounceTheBodyTheHeaderGives) {
  ExpectRefusedEverywhere(Crafted(BundleForm::Download, [](BundleHeader& h) { h.payload_size += 1000; }),
                          BundleResult::Damaged, "its frame announces");
}

TEST_F(BundleLimitsTest, ACallersCapRefusesAHighlyCompressibleBundle) {
  // 8 MiB of zeros squeeze into a few hundred bytes: the cap, not the file size, stops it.
  AssetBundleWriter writer;
  ASSERT_TRUE(writer.Add("zeros", AssetFormat::Bytes, std::string(8 << 20, '\0')));
  const auto bytes = writer.ToBytes(BundleForm::Download);
  ASSERT_LT(bytes.size(), 4096u);
  ExpectRefusedEverywhere(bytes, BundleResult::TooLarge, "more than the limit of 1048576 bytes", 1 << 20);
}

TEST_F(BundleLimitsTest, TheHeaderChecksumIsCheckedBeforeTheVersion) {
  std::vector<std::uint8_t> flipped = Sample().ToBytes(BundleForm::Runtime);
  flipped[8] ^= 0x04;  // the version field, checksum not updated
  BundleArchive::Error error;
  EXPECT_EQ(BundleArchive::OpenMemory(flipped, "<crafted>", error), nullptr);
  EXPECT_EQ(error.code, BundleResult::Damaged) << error.message;
  EXPECT_NE(error.message.find("damaged header (checksum mismatch)"), std::string::npos) << error.message;

  // A later version with an intact header is named as such.
  error = {};
  EXPECT_EQ(BundleArchive::OpenMemory(Crafted(BundleForm::Runtime, [](BundleHeader& h) { h.version = 2; }),
                                      "<crafted>", error),
            nullptr);
  EXPECT_EQ(error.code, BundleResult::UnsupportedVersion) << error.message;
  EXPECT_NE(error.message.find("version 2"), std::string::npos) << error.message;
}

TEST_F(BundleLimitsTest, AConversionInsistingOnASceneRefusesABundleWithoutItAndWritesNothing) {
  const std::string input = WriteSample("sample.bundle", BundleForm::Download);
  const std::string output = (m_root / "converted.bundle").string();
  RecompressOptions options;
  options.required_scene = "Elsewhere";
  auto refused = AssetBundle::RecompressAssetBundleAsync(input, output, options);
  ASSERT_TRUE(RunUntil([&] { return refused->isDone(); }));
  EXPECT_EQ(refused->result(), BundleResult::ChecksumMismatch);
  EXPECT_NE(refused->error().find("does not hold the scene \"Elsewhere\""), std::string::npos) << refused->error();
  EXPECT_FALSE(std::filesystem::exists(output));

  options.required_scene = "Main";  // "Scenes/Main", by its last part
  auto accepted = AssetBundle::RecompressAssetBundleAsync(input, output, options);
  ASSERT_TRUE(RunUntil([&] { return accepted->isDone(); }));
  EXPECT_TRUE(accepted->success()) << accepted->error();
}

TEST_F(BundleLimitsTest, AVerifiedOpenRefusesADamagedAssetThatAPlainOpenAccepts) {
  AssetBundleWriter writer = Sample();
  std::vector<std::uint8_t> bytes = writer.ToBytes(BundleForm::Runtime);
  bytes[bytes.size() - 1] ^= 0x01;  // the last asset's last byte
  const auto path = m_root / "damaged.bundle";
  WriteBytes(path, bytes);

  auto plain = AssetBundle::LoadFromFileAsync(path.string());
  ASSERT_TRUE(RunUntil([&] { return plain->isDone(); }));
  ASSERT_NE(plain->assetBundle(), nullptr);
  plain->assetBundle()->Unload(true);

  auto verified = AssetBundle::LoadFromFileAsync(path.string(), true);
  ASSERT_TRUE(RunUntil([&] { return verified->isDone(); }));
  EXPECT_EQ(verified->assetBundle(), nullptr);
  EXPECT_EQ(verified->result(), BundleResult::Damaged);
  EXPECT_NE(verified->error().find("'" + path.string() + "' is damaged: asset"), std::string::npos) << verified->error();
}

}  // namespace
}  // namespace sandtray
