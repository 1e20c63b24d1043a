#include "platform/draw/GlResampler.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/assets/RenderTexture.h"
#include "platform/assets/Texture2D.h"
#include "platform/draw/GlContext.h"
#include "platform/draw/Renderer.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

// GPUs round filter weights and estimate the mip level in their own way; the two implementations
// agree to within this many steps of 255 in every channel (llvmpipe: 1 or 2 for equal factors on
// both axes, 4 for the unequal ones below).
constexpr int kTolerance = 4;

// Compares the OpenGL resampler with the CPU one. Skipped where no GL context can be made (the
// message says what was missing); on a machine with Mesa's software rasteriser it runs.
class GlResamplerTest : public testing::EngineTest {
 protected:
  // One context for the suite: making one costs more than the tests themselves.
  static void SetUpTestSuite() { s_context = GlContext::Create(s_missing).release(); }
  static void TearDownTestSuite() {
    delete s_resampler;
    delete s_context;
    s_resampler = nullptr;
    s_context = nullptr;
  }
  void SetUp() override {
    EngineTest::SetUp();
    if (s_context == nullptr) GTEST_SKIP() << "no GL context on this machine: " << s_missing;
    if (s_resampler == nullptr) s_resampler = GlResampler::Create(*s_context, s_missing).release();
    ASSERT_NE(s_resampler, nullptr) << s_missing;
  }

  // The largest difference of any channel between two RGBA8 buffers of the same size.
  static int LargestDifference(const std::vector<std::uint8_t>& a, std::span<const std::uint8_t> b) {
    EXPECT_EQ(a.size(), b.size());
    int largest = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
  }

  static inline GlContext* s_context = nullptr;
  static inline GlResampler* s_resampler = nullptr;
  static inline std::string s_missing;
};

// Squares of `cell` pixels in two colours, with a diagonal ramp in blue and alpha.
Texture2D* Picture(int width, int height, int cell) {
  auto* texture = Object::New<Texture2D>(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool odd = (x / cell + y / cell) % 2;
      texture->SetPixel32(x, y, {static_cast<std::uint8_t>(odd ? 240 : 20), static_cast<std::uint8_t>(odd ? 30 : 220),
                                 static_cast<std::uint8_t>((x + y) * 255 / (width + height - 2)),
                                 static_cast<std::uint8_t>(255 - x * 255 / (width - 1))});
    }
  return texture;
}

TEST_F(GlResamplerTest, DrawsTheSamePictureAsTheCpu) {
  struct Case {
    int source_width, source_height, cell, width, height;
  } cases[] = {
      {64, 64, 4, 32, 32},   // halved: level 1
      {64, 64, 4, 16, 16},   // quartered: level 2
      {64, 64, 8, 24, 24},   // between levels 1 and 2
      {128, 64, 4, 20, 40},  // different factors on the two axes
      {64, 64, 8, 1, 1},     // down to the last level
      {8, 8, 2, 29, 13},     // enlarged: level 0 only
      {96, 80, 2, 33, 17},   // sizes that are not powers of two
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source_width) + " x " + std::to_string(c.source_height) + " to " +
                 std::to_string(c.width) + " x " + std::to_string(c.height));
    Texture2D* source = Picture(c.source_width, c.source_height, c.cell);
    std::vector<std::uint8_t> gl, cpu;
    std::string error;
    ASSERT_TRUE(s_resampler->Resample(*source, c.width, c.height, gl, error)) << error;
    ImageResampler::ResampleOnCpu(*source, c.width, c.height, cpu);
    EXPECT_LE(LargestDifference(cpu, gl), kTolerance);
  }
}

TEST_F(GlResamplerTest, RefusesImagesLargerThanTheContextTakes) {
  Texture2D source(4, 4);
  std::vector<std::uint8_t> out;
  std::string error;
  // Texture2D's own limit is no larger than what llvmpipe and GPUs take, so ask for more directly.
  EXPECT_FALSE(s_resampler->Resample(source, 1 << 20, 1, out, error));
  EXPECT_NE(error.find("exceeds GL_MAX_TEXTURE_SIZE"), std::string::npos) << error;
}

// The Renderer installs its resampler while it lives: a blit then runs on GL, and after the
// renderer has gone on the CPU again.
class InstalledResamplerTest : public testing::EngineTest {};

TEST_F(InstalledResamplerTest, TheRendererInstallsItsResamplerWhileItLives) {
  ASSERT_EQ(ImageResampler::installed(), nullptr);
  std::string error;
  auto renderer = Renderer::Create(error);
  if (!renderer) GTEST_SKIP() << "no off-screen renderer on this machine: " << error;
  ImageResampler* installed = ImageResampler::installed();
  ASSERT_NE(installed, nullptr);
  EXPECT_NE(installed->name().find("OpenGL"), std::string::npos) << installed->name();

  Texture2D* source = Picture(64, 48, 4);
  auto* target = Object::New<RenderTexture>(24, 20);
  ASSERT_TRUE(Graphics::Blit(source, target));
  std::vector<std::uint8_t> gl, cpu;
  ASSERT_TRUE(installed->Resample(*source, 24, 20, gl, error)) << error;
  EXPECT_TRUE(std::equal(gl.begin(), gl.end(), target->colorPixels().begin()));

  // ReadPixels of the blit gives the target's pixels.
  Texture2D copy(24, 20);
  ASSERT_TRUE(copy.ReadPixels(Rect{0, 0, 24, 20}, 0, 0));
  copy.Apply();
  EXPECT_TRUE(std::equal(gl.begin(), gl.end(), copy.GetRawTextureData().begin()));

  // A picture drawn after the blit is not disturbed by it.
  std::vector<std::uint8_t> picture;
  int width = 0, height = 0;
  EXPECT_TRUE(renderer->Render(picture, width, height, error)) << error;

  renderer.reset();
  EXPECT_EQ(ImageResampler::installed(), nullptr);
  ASSERT_TRUE(Graphics::Blit(source, target));
  ImageResampler::ResampleOnCpu(*source, 24, 20, cpu);
  EXPECT_TRUE(std::equal(cpu.begin(), cpu.end(), target->colorPixels().begin()));
}

}  // namespace
}  // namespace sandtray
