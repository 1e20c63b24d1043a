/*
 * Checks that the texture helpers deliver exactly the bytes of Texture2D's own PNG and JPG
 * encoders, whether as Base64 text, as a stream or as a saved file. Tests draw one small gradient,
 * run a helper on it and compare the result with a direct encoder call, so they rely on encoding
 * the same pixels twice giving the same bytes. The saving tests also look at the directory
 * afterwards for leftovers, and the last test covers missing and empty textures.
 */
#include "module/util/ExtendTexture2D.h"

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "platform/assets/Texture2D.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using ExtendTexture2DTest = testing::EngineTest;

// The largest channel values are 11 * 20 = 220 and 6 * 30 = 180, so nothing wraps in the casts to
// a byte. Neighbouring pixels differ, so a picture read back shifted or flipped would not compare
// equal.
Texture2D* Pattern() {
  auto* texture = Object::New<Texture2D>(12, 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 12; ++x)
      texture->SetPixel32(x, y, {static_cast<std::uint8_t>(x * 20), static_cast<std::uint8_t>(y * 30), 90, 255});
  return texture;
}

std::string Bytes(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

// Standard Base64 decoding (EVP_DecodeBlock pads its result with zero bytes for "=").
std::string FromBase64(const std::string& text) {
  // Four characters carry three bytes, so this is the full size before padding is taken off.
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return "<invalid>";
  // The count from EVP_DecodeBlock includes the padding bytes: "TQ==" gives 3, of which 2 are
  // dropped, leaving one byte.
  std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

std::string ReadAll(std::istream& in) { return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}; }

TEST_F(ExtendTexture2DTest, PngBase64DecodesToThePngBytes) {
  Texture2D* texture = Pattern();
  std::string text = ExtendTexture2D::EncodeToPNGBase64(texture);
  EXPECT_TRUE(text.starts_with("iVBORw0KGgo"));  // "\x89PNG\r\n\x1a\n"
  // The alphabet has no line break, so wrapped output would fail here.
  EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  EXPECT_EQ(text.size() % 4, 0u);
  EXPECT_EQ(FromBase64(text), Bytes(texture->EncodeToPNG()));
}

TEST_F(ExtendTexture2DTest, JpgBase64UsesQuality75ByDefault) {
  Texture2D* texture = Pattern();
  std::string text = ExtendTexture2D::EncodeToJPGBase64(texture);
  EXPECT_EQ(FromBase64(text), Bytes(texture->EncodeToJPG(75)));
  EXPECT_EQ(FromBase64(ExtendTexture2D::EncodeToJPGBase64(texture, 20)), Bytes(texture->EncodeToJPG(20)));
  // Would catch a quality argument that is accepted but ignored.
  EXPECT_NE(ExtendTexture2D::EncodeToJPGBase64(texture, 20), text);
}

TEST_F(ExtendTexture2DTest, StreamsReadTheEncodedBytes) {
  Texture2D* texture = Pattern();
  auto png = ExtendTexture2D::EncodeToPNGStream(texture);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(ReadAll(*png), Bytes(texture->EncodeToPNG()));
  auto jpg = ExtendTexture2D::EncodeToJPGStream(texture, 50);
  ASSERT_NE(jpg, nullptr);
  EXPECT_EQ(ReadAll(*jpg), Bytes(texture->EncodeToJPG(50)));
}

TEST_F(ExtendTexture2DTest, SavesReplacingTheFileAndLeavesNoTemporary) {
  Texture2D* texture = Pattern();
  const auto dir = m_root / "shots";
  std::filesystem::create_directories(dir);
  const auto png_path = (dir / "shot.png").string();
  // An existing file makes the save prove that it replaces the contents instead of appending or
  // refusing.
  testing::WriteFile(png_path, "old contents");
  ASSERT_TRUE(ExtendTexture2D::SaveToPNG(texture, png_path));
  EXPECT_EQ(testing::ReadFile(png_path), Bytes(texture->EncodeToPNG()));
  const auto jpg_path = (dir / "shot.jpg").string();
  ASSERT_TRUE(ExtendTexture2D::SaveToJPG(texture, jpg_path));
  EXPECT_EQ(testing::ReadFile(jpg_path), Bytes(texture->EncodeToJPG(75)));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // Just the two pictures: a leftover temporary file would raise the count.
  EXPECT_EQ(names.size(), 2u);
  // What was saved reads back as the picture.
  Texture2D decoded;
  // The span passed to LoadImage points into this buffer, so it has to stay alive during the call.
  // PNG is lossless, which is why exact pixel equality can be asked of this file and not of the
  // JPG.
  auto bytes = testing::ReadFile(png_path);
  ASSERT_TRUE(decoded.LoadImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
  EXPECT_EQ(decoded.GetPixels32(), texture->GetPixels32());
}

TEST_F(ExtendTexture2DTest, FailedSaveIsReportedAndLeavesNothing) {
  Texture2D* texture = Pattern();
  const auto missing = (m_root / "no-such-dir" / "shot.png").string();
  EXPECT_FALSE(ExtendTexture2D::SaveToPNG(texture, missing));
  EXPECT_TRUE(Logged(LogType::Error, missing));
  // Saving does not create missing parent directories.
  EXPECT_FALSE(std::filesystem::exists(m_root / "no-such-dir"));
  // A directory in the way: the rename fails, the temporary file is removed.
  const auto dir = m_root / "busy";
  std::filesystem::create_directories(dir / "shot.jpg");
  EXPECT_FALSE(ExtendTexture2D::SaveToJPG(texture, (dir / "shot.jpg").string()));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++entries;
  // The one entry is the blocking directory itself.
  EXPECT_EQ(entries, 1u);
}

TEST_F(ExtendTexture2DTest, MissingOrEmptyTextureIsReported) {
  EXPECT_EQ(ExtendTexture2D::EncodeToPNGBase64(nullptr), "");
  EXPECT_TRUE(Logged(LogType::Error, "EncodeToPNGBase64: no texture"));
  EXPECT_EQ(ExtendTexture2D::EncodeToJPGBase64(nullptr, 80), "");
  auto stream = ExtendTexture2D::EncodeToPNGStream(nullptr);
  // Even without a texture the caller gets a stream, which simply reads as empty.
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadAll(*stream), "");
  Texture2D empty;
  const auto path = (m_root / "empty.png").string();
  // Saving a default-constructed texture must return false and leave no file at the path.
  EXPECT_FALSE(ExtendTexture2D::SaveToPNG(&empty, path));
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace sandtray
