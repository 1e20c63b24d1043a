#include "platform/assets/ImageResampler.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include "platform/assets/RenderTexture.h"
#include "platform/assets/Texture2D.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

// Tests run without the off-screen renderer, so the CPU resampler is the one that runs.
class ResamplerTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(ImageResampler::installed(), nullptr);
  }

  // Channel `c` of pixel (x, y) in an RGBA8 buffer of `width` pixels a row.
  static int At(const std::vector<std::uint8_t>& rgba, int width, int x, int y, int c = 0) {
    return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + c];
  }
};

// Squares of `cell` pixels alternating between two colours that differ in every channel.
Texture2D* Checkerboard(int width, int height, int cell) {
  auto* texture = Object::New<Texture2D>(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      texture->SetPixel32(x, y, ((x / cell + y / cell) % 2) ? Color32{250, 10, 200, 255} : Color32{10, 250, 40, 0});
  return texture;
}

// Red rises by 3 a pixel along x, green by 5 a pixel along y: linear, so every filter that
// averages symmetrically gives the ramp's value at the sample's position.
Texture2D* Ramp(int width, int height) {
  auto* texture = Object::New<Texture2D>(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      texture->SetPixel32(x, y, {static_cast<std::uint8_t>(3 * x), static_cast<std::uint8_t>(5 * y), 77, 255});
  return texture;
}

// The mean of the source pixels in each factor x factor block: what a reduction by a power of two
// must give.
std::vector<std::uint8_t> BoxAverage(const Texture2D& source, int factor) {
  const int width = source.width() / factor, height = source.height() / factor;
  std::vector<std::uint8_t> out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int j = 0; j < factor; ++j)
          for (int i = 0; i < factor; ++i) {
            const Color32 p = source.GetPixel32(x * factor + i, y * factor + j);
            sum += c == 0 ? p.r : c == 1 ? p.g : c == 2 ? p.b : p.a;
          }
        out.push_back(static_cast<std::uint8_t>((2 * sum + factor * factor) / (2 * factor * factor)));
      }
  return out;
}

TEST_F(ResamplerTest, ReductionsByPowersOfTwoGiveTheBoxAverage) {
  struct Case {
    const char* picture;
    Texture2D* source;
    int factor;
  } cases[] = {
      {"1-pixel checkerboard", Checkerboard(16, 8, 1), 2}, {"1-pixel checkerboard", Checkerboard(16, 8, 1), 4},
      {"3-pixel checkerboard", Checkerboard(24, 12, 3), 2}, {"3-pixel checkerboard", Checkerboard(24, 24, 3), 4},
      {"ramp", Ramp(32, 16), 2},                            {"ramp", Ramp(32, 16), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " reduced by " + std::to_string(c.factor));
    std::vector<std::uint8_t> out;
    ImageResampler::ResampleOnCpu(*c.source, c.source->width() / c.factor, c.source->height() / c.factor, out);
    const auto expected = BoxAverage(*c.source, c.factor);
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], expected[i], 1) << "byte " << i;
  }
}

TEST_F(ResamplerTest, EnlargingInterpolatesBetweenPixelCentresAndClampsAtTheEdges) {
  Texture2D source(2, 1);
  source.SetPixel32(0, 0, {0, 255, 0, 255});
  source.SetPixel32(1, 0, {255, 0, 0, 255});
  std::vector<std::uint8_t> out;
  ImageResampler::ResampleOnCpu(source, 4, 1, out);
  // Centres at source x = -0.25, 0.25, 0.75, 1.25: the outer two clamp to the edge pixels.
  const int red[] = {0, 64, 191, 255};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(At(out, 4, x, 0, 0), red[x]) << "x " << x;
    EXPECT_EQ(At(out, 4, x, 0, 1), 255 - red[x]) << "x " << x;
  }
}

TEST_F(ResamplerTest, AnySizeOfARampKeepsTheRampInside) {
  // Between mip levels (lambda not an integer) and with different factors on the two axes, both
  // levels of a linear picture give the same value, so the blend must too.
  Texture2D* source = Ramp(64, 48);
  const int sizes[][2] = {{24, 24}, {37, 11}, {50, 40}, {64, 17}, {100, 60}};
  for (const auto& size : sizes) {
    const int width = size[0], height = size[1];
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    std::vector<std::uint8_t> out;
    ImageResampler::ResampleOnCpu(*source, width, height, out);
    // Pixels away from the edges, where clamping does not reach.
    for (int y = height / 4; y < height * 3 / 4; ++y)
      for (int x = width / 4; x < width * 3 / 4; ++x) {
        const float sx = (x + 0.5f) * 64 / width - 0.5f, sy = (y + 0.5f) * 48 / height - 0.5f;
        ASSERT_NEAR(At(out, width, x, y, 0), 3 * sx, 1.0) << x << ", " << y;
        ASSERT_NEAR(At(out, width, x, y, 1), 5 * sy, 1.0) << x << ", " << y;
        ASSERT_EQ(At(out, width, x, y, 2), 77);
      }
  }
}

TEST_F(ResamplerTest, AReductionToOnePixelIsTheMeanOfThePicture) {
  Texture2D* source = Checkerboard(7, 5, 1);  // odd sizes: 18 of one colour, 17 of the other
  std::vector<std::uint8_t> out;
  ImageResampler::ResampleOnCpu(*source, 1, 1, out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_NEAR(out[0], (18 * 10 + 17 * 250) / 35.0, 1.0);
  EXPECT_NEAR(out[1], (18 * 250 + 17 * 10) / 35.0, 1.0);
}

TEST_F(ResamplerTest, ResampleReplacesSizeAndPictureOrRefusesBadInput) {
  Texture2D* texture = Checkerboard(8, 8, 1);
  ASSERT_TRUE(texture->Resample(4, 2));
  EXPECT_EQ(texture->width(), 4);
  EXPECT_EQ(texture->height(), 2);
  EXPECT_EQ(texture->GetPixel32(1, 1), (Color32{130, 130, 120, 128}));

  struct Case {
    int width, height;
    const char* logged;
  } bad[] = {{0, 4, "invalid size 0 x 4"}, {4, -1, "invalid size 4 x -1"}, {Texture2D::kMaxSize + 1, 2, "invalid size"}};
  for (const Case& c : bad) {
    logs.clear();
    EXPECT_FALSE(texture->Resample(c.width, c.height));
    EXPECT_TRUE(Logged(LogType::Error, c.logged)) << c.logged;
    EXPECT_EQ(texture->width(), 4);
  }
  Texture2D empty;
  empty.SetName("blank");
  EXPECT_FALSE(empty.Resample(2, 2));
  EXPECT_TRUE(Logged(LogType::Error, "source image blank is empty"));
}

TEST_F(ResamplerTest, BlitDrawsIntoTheTargetAndReadPixelsCopiesARectangle) {
  Texture2D* source = Ramp(32, 32);
  auto* target = Object::New<RenderTexture>(16, 8);
  ASSERT_TRUE(Graphics::Blit(source, target));
  EXPECT_EQ(RenderTexture::active(), target);
  std::vector<std::uint8_t> direct;
  ImageResampler::ResampleOnCpu(*source, 16, 8, direct);
  ASSERT_TRUE(std::equal(direct.begin(), direct.end(), target->colorPixels().begin()));

  // A 5 x 3 window from (4, 2) of the target lands at (1, 6) of a 10 x 10 texture; the rest of
  // the texture keeps its pixels.
  Texture2D copy(10, 10);
  ASSERT_TRUE(copy.ReadPixels(Rect{4, 2, 5, 3}, 1, 6));
  copy.Apply();
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 1 && x < 6 && y >= 6 && y < 9;
      const Color32 p = copy.GetPixel32(x, y);
      if (!inside) {
        ASSERT_EQ(p, (Color32{0, 0, 0, 0})) << x << ", " << y;
        continue;
      }
      const int tx = x - 1 + 4, ty = y - 6 + 2;
      ASSERT_EQ(p.r, At(direct, 16, tx, ty, 0)) << x << ", " << y;
      ASSERT_EQ(p.g, At(direct, 16, tx, ty, 1)) << x << ", " << y;
    }
}

TEST_F(ResamplerTest, ReadPixelsAndBlitRefuseWhatDoesNotFit) {
  auto* target = Object::New<RenderTexture>(8, 8);
  target->SetName("brush target");
  Texture2D* source = Ramp(4, 4);
  ASSERT_TRUE(Graphics::Blit(source, target));
  Texture2D into(4, 4);
  const auto before = std::vector<std::uint8_t>(into.GetRawTextureData().begin(), into.GetRawTextureData().end());
  struct Case {
    Rect rect;
    int x, y;
    const char* logged;
  } cases[] = {
      {{6, 0, 4, 4}, 0, 0, "leaves the render target brush target of 8 x 8"},
      {{-1, 0, 2, 2}, 0, 0, "leaves the render target"},
      {{0, 0, 0, 2}, 0, 0, "is empty"},
      {{0, 0, 4, 4}, 1, 0, "placed at (1, 0) leaves"},
      {{0, 0, 2, 2}, 0, -1, "placed at (0, -1) leaves"},
  };
  for (const Case& c : cases) {
    logs.clear();
    EXPECT_FALSE(into.ReadPixels(c.rect, c.x, c.y));
    EXPECT_TRUE(Logged(LogType::Error, c.logged)) << c.logged;
  }
  EXPECT_TRUE(std::equal(before.begin(), before.end(), into.GetRawTextureData().begin()));

  logs.clear();
  EXPECT_FALSE(Graphics::Blit(nullptr, target));
  EXPECT_TRUE(Logged(LogType::Error, "Graphics.Blit: no source"));
  EXPECT_FALSE(Graphics::Blit(source, nullptr));
  EXPECT_TRUE(Logged(LogType::Error, "Graphics.Blit: no target"));
  auto* bad = Object::New<RenderTexture>(0, 5);
  EXPECT_TRUE(Logged(LogType::Error, "RenderTexture: invalid size 0 x 5"));
  EXPECT_FALSE(Graphics::Blit(source, bad));

  // A destroyed target is no longer active: nothing is read from it.
  Object::DestroyImmediate(target);
  EXPECT_EQ(RenderTexture::active(), nullptr);
  logs.clear();
  EXPECT_FALSE(into.ReadPixels(Rect{0, 0, 2, 2}, 0, 0));
  EXPECT_TRUE(Logged(LogType::Error, "no render target is active"));
}

TEST_F(ResamplerTest, AResampledImageSurvivesAPngRoundTrip) {
  Texture2D* texture = Checkerboard(40, 30, 3);
  ASSERT_TRUE(texture->Resample(17, 23));
  const auto png = texture->EncodeToPNG();
  ASSERT_FALSE(png.empty());
  int width = 0, height = 0, channels = 0;
  stbi_uc* decoded = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 4);
  ASSERT_NE(decoded, nullptr);
  ASSERT_EQ(width, 17);
  ASSERT_EQ(height, 23);
  // The file is top row first.
  bool same = true;
  for (int y = 0; y < height && same; ++y)
    for (int x = 0; x < width && same; ++x) {
      const stbi_uc* p = decoded + (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
      same = texture->GetPixel32(x, y) == Color32{p[0], p[1], p[2], p[3]};
    }
  stbi_image_free(decoded);
  EXPECT_TRUE(same);
}

}  // namespace
}  // namespace sandtray
