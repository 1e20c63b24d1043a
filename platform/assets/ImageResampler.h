#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sandtray {

class Texture2D;

// Resamples an RGBA8 image to another size with trilinear filtering: the source gets a mipmap
// chain (each level half the size of the one before, rounded down, at least 1, by box
// averaging), and every destination pixel centre samples the two levels around
// lambda = log2(max(source width / width, source height / height)) bilinearly and blends them
// (lambda <= 0, an enlargement, samples the full-size image bilinearly). Edges are clamped, never
// wrapped. Channels are filtered independently (alpha is not premultiplied).
//
// Which implementation runs:
// - the GPU one, when the off-screen renderer (the draw library) is running: it installs its
//   resampler when it is created and removes it when it goes, so a program started with a
//   snapshot resamples on OpenGL (GL_LINEAR_MIPMAP_LINEAR into a render target, read back);
// - otherwise, and whenever the installed one fails (logged once per failure), the CPU
//   implementation below. Headless runs and tests without a GL context use it. Both give the
//   same picture within a couple of steps of 255 per channel (GPUs round filter weights
//   differently; the CPU version is exact for power-of-two reductions: halving gives the 2 x 2
//   average, quartering the 4 x 4 average).
//
// Main thread only, as the renderer is.
class ImageResampler {
 public:
  virtual ~ImageResampler() = default;

  // `out` receives width*height*4 bytes, rows bottom first (as Texture2D holds pixels). False
  // with `error` when the resampling could not be done.
  virtual bool Resample(const Texture2D& source, int width, int height, std::vector<std::uint8_t>& out,
                        std::string& error) = 0;
  // Says which implementation this is ("OpenGL (llvmpipe ...)").
  virtual std::string name() const = 0;

  // The installed resampler, or null when the CPU implementation runs.
  static ImageResampler* installed();
  // Installs `resampler` (not owned; null returns to the CPU implementation).
  static void Install(ImageResampler* resampler);
  // Removes `resampler` if it is the installed one (what its owner calls when it goes).
  static void Uninstall(ImageResampler* resampler);

  // Resamples through the installed resampler, falling back to the CPU on its failure. False
  // (with an error logged, `out` untouched) only for an empty source or a size outside
  // 1..Texture2D::kMaxSize.
  static bool Run(const Texture2D& source, int width, int height, std::vector<std::uint8_t>& out);
  // The CPU implementation. The source must not be empty and the size must be valid.
  static void ResampleOnCpu(const Texture2D& source, int width, int height, std::vector<std::uint8_t>& out);
};

}  // namespace sandtray
