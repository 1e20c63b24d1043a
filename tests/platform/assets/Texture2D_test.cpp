/*
 * Checks the pixel storage of a texture and its way out to PNG or JPEG bytes and back. Gradient
 * builds pictures in which shifted or flipped pixels show up, and the round-trip tests encode them
 * and load the bytes into another texture. Rows run from the bottom up in the texture but from the
 * top down in image files, so encoding and decoding must both turn them over. The remaining tests
 * cover sizes and data that have to be refused.
 */
#include "platform/assets/Texture2D.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using TextureTest = testing::EngineTest;

// A picture whose every pixel differs: red grows along x, green along y, blue and alpha vary.
Texture2D* Gradient(int width, int height) {
  // Width and height must be at least 2, since the ramps divide by width - 1 and height - 1. At a
  // width of 17, x = 8 gives a red of 8 * 255 / 16 = 127, rounded down. Alpha stays between 192
  // and 255.
  auto* texture = Object::New<Texture2D>(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      texture->SetPixel32(x, y, {static_cast<std::uint8_t>(x * 255 / (width - 1)),
                                 static_cast<std::uint8_t>(y * 255 / (height - 1)),
                                 static_cast<std::uint8_t>((x * 7 + y * 13) % 256),
                                 static_cast<std::uint8_t>(255 - (x + y) % 64)});
  texture->Apply();
  return texture;
}

TEST_F(TextureTest, NewTextureIsTransparentBlackOfItsSize) {
  Texture2D texture(3, 2);
  EXPECT_EQ(texture.width(), 3);
  EXPECT_EQ(texture.height(), 2);
  // Four bytes a pixel, 24 in all.
  EXPECT_EQ(texture.GetRawTextureData().size(), 3u * 2u * 4u);
  EXPECT_EQ(texture.GetPixel32(2, 1), (Color32{0, 0, 0, 0}));
}

TEST_F(TextureTest, PixelsRoundTripThroughColourAndClampAtTheEdge) {
  Texture2D texture(4, 4);
  texture.SetPixel(1, 2, Color{1.0f, 0.5f, 0.0f, 0.25f});
  // Channels are scaled by 255 and rounded to the nearest step: 0.5 is 127.5 and becomes 128, 0.25
  // is 63.75 and becomes 64.
  EXPECT_EQ(texture.GetPixel32(1, 2), (Color32{255, 128, 0, 64}));
  Color c = texture.GetPixel(1, 2);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  // The stored 128 reads back as 128 / 255, about 0.502, so one step of 1 / 255 is allowed.
  EXPECT_NEAR(c.g, 0.5f, 1.0f / 255);
  texture.SetPixel32(3, 3, {9, 8, 7, 6});
  EXPECT_EQ(texture.GetPixel32(10, 10), (Color32{9, 8, 7, 6}));  // clamped to (3, 3)
  texture.SetPixel32(-1, 0, {1, 1, 1, 1});                       // ignored
  // Reads clamp but writes do not: a clamped write at x = -1 would have landed on this pixel.
  EXPECT_EQ(texture.GetPixel32(0, 0), (Color32{0, 0, 0, 0}));
}

TEST_F(TextureTest, SetPixelsNeedsOnePixelEach) {
  Texture2D texture(2, 2);
  std::vector<Color32> three(3);
  EXPECT_FALSE(texture.SetPixels32(three));
  EXPECT_TRUE(Logged(LogType::Error, "needs 4 pixels, got 3"));
  std::vector<Color32> four{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  EXPECT_TRUE(texture.SetPixels32(four));
  EXPECT_EQ(texture.GetPixels32(), four);
  EXPECT_EQ(texture.GetPixel32(1, 0), (Color32{5, 6, 7, 8}));  // rows bottom first
}

TEST_F(TextureTest, PngRoundTripIsExact) {
  Texture2D* source = Gradient(17, 9);
  std::vector<std::uint8_t> png = source->EncodeToPNG();
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  EXPECT_EQ(png[2], 'N');
  // Starts empty; LoadImage gives it the size found in the file.
  Texture2D decoded;
  ASSERT_TRUE(decoded.LoadImage(png, "gradient.png"));
  EXPECT_EQ(decoded.width(), 17);
  EXPECT_EQ(decoded.height(), 9);
  // PNG is lossless and the gradient varies in alpha too, so the exact comparison covers colour
  // and transparency alike.
  EXPECT_EQ(decoded.GetPixels32(), source->GetPixels32());
}

TEST_F(TextureTest, JpegRoundTripIsClose) {
  Texture2D* source = Gradient(32, 24);
  std::vector<std::uint8_t> jpg = source->EncodeToJPG(95);
  ASSERT_GT(jpg.size(), 2u);
  // FF D8 is the marker that opens a JPEG stream.
  EXPECT_EQ(jpg[0], 0xFF);
  EXPECT_EQ(jpg[1], 0xD8);
  Texture2D decoded;
  ASSERT_TRUE(decoded.LoadImage(jpg));
  ASSERT_EQ(decoded.width(), 32);
  ASSERT_EQ(decoded.height(), 24);
  // The smooth red and green ramps survive closely; JPEG has no alpha, so it comes back opaque.
  double error = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) {
      Color32 a = source->GetPixel32(x, y), b = decoded.GetPixel32(x, y);
      // Blue is left out: it steps by 7 along x and 13 along y and wraps at 256, and such jumps
      // survive JPEG less well than smooth ramps.
      error += std::abs(a.r - b.r) + std::abs(a.g - b.g);
      EXPECT_EQ(b.a, 255);
    }
  // The sum covers two channels of 32 x 24 pixels, 1536 values, so the mean difference must stay
  // below 6 of 255 levels.
  EXPECT_LT(error / (32 * 24 * 2), 6.0);
  // Bottom-left stays bottom-left: red is low at x = 0, green low at y = 0.
  EXPECT_LT(decoded.GetPixel32(0, 0).r, 30);
  EXPECT_LT(decoded.GetPixel32(0, 0).g, 30);
  EXPECT_GT(decoded.GetPixel32(31, 23).r, 225);
  EXPECT_GT(decoded.GetPixel32(31, 23).g, 225);
}

TEST_F(TextureTest, LowerJpegQualityGivesSmallerFiles) {
  Texture2D* source = Gradient(64, 64);
  EXPECT_LT(source->EncodeToJPG(10).size(), source->EncodeToJPG(100).size());
  // Quality defaults to 75.
  EXPECT_EQ(source->EncodeToJPG(), source->EncodeToJPG(75));
  EXPECT_EQ(source->EncodeToJPG(0), source->EncodeToJPG(1));  // clamped
}

TEST_F(TextureTest, ImageFilesAreStoredTopRowFirst) {
  // A 1 x 2 texture: bottom pixel red, top pixel blue. Read by the image library directly, the
  // file's first row is the top one.
  Texture2D texture(1, 2);
  texture.SetPixel32(0, 0, {255, 0, 0, 255});
  texture.SetPixel32(0, 1, {0, 0, 255, 255});
  std::vector<std::uint8_t> png = texture.EncodeToPNG();
  int w = 0, h = 0, n = 0;
  // The last argument asks for four channels, so a pixel takes four bytes and the second row of
  // this image, one pixel wide, starts at rows[4]. The buffer belongs to the caller until
  // stbi_image_free.
  stbi_uc* rows = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n, 4);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ((Color32{rows[0], rows[1], rows[2], rows[3]}), (Color32{0, 0, 255, 255}));
  EXPECT_EQ((Color32{rows[4], rows[5], rows[6], rows[7]}), (Color32{255, 0, 0, 255}));
  stbi_image_free(rows);
  Texture2D decoded;
  ASSERT_TRUE(decoded.LoadImage(png));
  EXPECT_EQ(decoded.GetPixel32(0, 0), (Color32{255, 0, 0, 255}));
  EXPECT_EQ(decoded.GetPixel32(0, 1), (Color32{0, 0, 255, 255}));
}

TEST_F(TextureTest, NonImageIsRefusedWithAnErrorNamingTheSource) {
  Texture2D texture(2, 2);
  texture.SetPixel32(0, 0, {1, 2, 3, 4});
  std::string text = "this is not a picture";
  EXPECT_FALSE(texture.LoadImage({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, "notes.png"));
  EXPECT_TRUE(Logged(LogType::Error, "notes.png"));
  // Left as it was.
  EXPECT_EQ(texture.width(), 2);
  EXPECT_EQ(texture.GetPixel32(0, 0), (Color32{1, 2, 3, 4}));
  EXPECT_FALSE(texture.LoadImage({}, "empty.png"));
  EXPECT_TRUE(Logged(LogType::Error, "empty.png"));
}

TEST_F(TextureTest, TruncatedPngIsRefused) {
  std::vector<std::uint8_t> png = Gradient(8, 8)->EncodeToPNG();
  // The first half still has the PNG signature, so the data passes for a PNG and fails only while
  // its content is read.
  png.resize(png.size() / 2);
  Texture2D texture;
  texture.SetName("half");
  EXPECT_FALSE(texture.LoadImage(png));
  // No source name was passed to LoadImage, so the error falls back on the texture's own name.
  EXPECT_TRUE(Logged(LogType::Error, "half"));
}

TEST_F(TextureTest, EmptyTextureDoesNotEncode) {
  Texture2D texture;
  EXPECT_TRUE(texture.EncodeToPNG().empty());
  EXPECT_TRUE(texture.EncodeToJPG().empty());
  EXPECT_TRUE(Logged(LogType::Error, "is empty"));
}

TEST_F(TextureTest, InvalidSizeIsRefused) {
  Texture2D texture(-1, 5);
  // One bad side makes the whole size invalid: the height of 5 is not kept either.
  EXPECT_EQ(texture.width(), 0);
  EXPECT_EQ(texture.height(), 0);
  // One pixel over the limit on one side is enough, even though the area is small.
  EXPECT_FALSE(texture.Reinitialize(Texture2D::kMaxSize + 1, 1));
  EXPECT_TRUE(Logged(LogType::Error, "invalid size"));
}

TEST_F(TextureTest, RawDataMustMatchTheSize) {
  Texture2D texture(1, 1);
  std::vector<std::uint8_t> raw{10, 20, 30, 40};
  EXPECT_TRUE(texture.LoadRawTextureData(raw));
  EXPECT_EQ(texture.GetPixel32(0, 0), (Color32{10, 20, 30, 40}));
  // Now five bytes, where a 1 x 1 texture takes exactly four.
  raw.push_back(0);
  EXPECT_FALSE(texture.LoadRawTextureData(raw));
}

TEST_F(TextureTest, IsARegisteredAsset) {
  const TypeInfo* type = TypeRegistry::Find("Texture2D");
  ASSERT_NE(type, nullptr);
  // The registry returns the same object as StaticType, so the types can be compared by address.
  EXPECT_EQ(type, &Texture2D::StaticType());
  EXPECT_EQ(type->base, nullptr);
  EXPECT_FALSE(type->is_component);
}

}  // namespace
}  // namespace sandtray
