/*
 * Scales a texture's pixels to a requested size. Run checks the source and the size, tries the
 * installed resampler and falls back to ResampleOnCpu when there is none or it fails. The CPU path
 * picks a fractional mipmap level from the size ratio, builds the chain with Halve only as deep as
 * needed, then takes one or two Bilinear samples per output pixel and blends them. Work is done in
 * floats and rounded to bytes once, at the end. The installed pointer is shared by the whole
 * process and has no lock.
 */
#include "platform/assets/ImageResampler.h"

#include <algorithm>
#include <cmath>

#include "platform/assets/Texture2D.h"
#include "platform/runtime/Debug.h"

namespace sandtray {
namespace {

ImageResampler* g_installed = nullptr;

// One level of the mipmap chain: 4 float channels a pixel in 0..255, rows bottom first.
struct Level {
  int width = 0, height = 0;
  std::vector<float> pixels;
  // Does no range check, so x and y must already lie inside the level; Bilinear clamps them first.
  const float* At(int x, int y) const { return &pixels[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// Averages `in` over each output cell's footprint along one axis (weights by overlap), so any
// size reduction is an exact box filter. `lines` is the size of the other axis.
void BoxAxis(const std::vector<float>& in, int in_size, std::vector<float>& out, int out_size, int lines,
             bool along_x) {
  // Input pixels per output cell. Reducing 5 pixels to 2 gives 2.5, so cell 0 covers 0 to 2.5 and
  // cell 1 covers 2.5 to 5.
  const double scale = static_cast<double>(in_size) / out_size;
  const int in_width = along_x ? in_size : lines;
  const int out_width = along_x ? out_size : lines;
  out.assign(static_cast<std::size_t>(out_size) * lines * 4, 0.0f);
  for (int o = 0; o < out_size; ++o) {
    const double begin = o * scale, end = (o + 1) * scale;
    for (int i = static_cast<int>(begin); i < in_size && i < end; ++i) {
      // The overlap divided by the cell size, so the weights of a cell add up to 1. In the 5 to 2
      // case, cell 0 takes 0.4, 0.4 and 0.2 of pixels 0, 1 and 2, and pixel 2 gives its other half
      // to cell 1.
      const double weight = (std::min<double>(end, i + 1) - std::max<double>(begin, i)) / scale;
      if (weight <= 0) continue;
      for (int line = 0; line < lines; ++line) {
        const std::size_t src = along_x ? (static_cast<std::size_t>(line) * in_width + i) * 4
                                        : (static_cast<std::size_t>(i) * in_width + line) * 4;
        const std::size_t dst = along_x ? (static_cast<std::size_t>(line) * out_width + o) * 4
                                        : (static_cast<std::size_t>(o) * out_width + line) * 4;
        for (int c = 0; c < 4; ++c) out[dst + c] += static_cast<float>(weight * in[src + c]);
      }
    }
  }
}

Level Halve(const Level& in) {
  Level out;
  out.width = std::max(1, in.width / 2);
  out.height = std::max(1, in.height / 2);
  // Two one-axis passes equal one box filter over the rectangle. The first shrinks only the width,
  // so the second must be given the new width as its number of lines.
  std::vector<float> columns;
  BoxAxis(in.pixels, in.width, columns, out.width, in.height, true);
  BoxAxis(columns, in.height, out.pixels, out.height, out.width, false);
  return out;
}

// Bilinear sample at texture coordinates (u, v) in 0..1, edges clamped.
void Bilinear(const Level& level, float u, float v, float* result) {
  // Pixel centres sit at half positions, hence the 0.5. In a level 4 wide, u = 0.125 gives x = 0,
  // which is exactly pixel 0.
  const float x = u * level.width - 0.5f, y = v * level.height - 0.5f;
  // Floor, not a plain cast, because x can be negative: at u = 0 it is -0.5, which gives -1 with
  // fraction 0.5. Both neighbours then clamp to pixel 0, so the edge colour is returned.
  const float fx0 = std::floor(x), fy0 = std::floor(y);
  const float fx = x - fx0, fy = y - fy0;
  const int x0 = std::clamp(static_cast<int>(fx0), 0, level.width - 1);
  const int x1 = std::clamp(static_cast<int>(fx0) + 1, 0, level.width - 1);
  const int y0 = std::clamp(static_cast<int>(fy0), 0, level.height - 1);
  const int y1 = std::clamp(static_cast<int>(fy0) + 1, 0, level.height - 1);
  const float *a = level.At(x0, y0), *b = level.At(x1, y0), *c = level.At(x0, y1), *d = level.At(x1, y1);
  for (int k = 0; k < 4; ++k) {
    const float bottom = a[k] + (b[k] - a[k]) * fx;
    const float top = c[k] + (d[k] - c[k]) * fx;
    result[k] = bottom + (top - bottom) * fy;
  }
}

}  // namespace

ImageResampler* ImageResampler::installed() { return g_installed; }

void ImageResampler::Install(ImageResampler* resampler) { g_installed = resampler; }

void ImageResampler::Uninstall(ImageResampler* resampler) {
  // The comparison keeps a resampler installed later in place when an earlier one is removed.
  if (g_installed == resampler) g_installed = nullptr;
}

bool ImageResampler::Run(const Texture2D& source, int width, int height, std::vector<std::uint8_t>& out) {
  if (source.width() == 0 || source.height() == 0) {
    Debug::LogError("ImageResampler: the source image " + std::string(source.name()) + " is empty");
    return false;
  }
  if (width < 1 || height < 1 || width > Texture2D::kMaxSize || height > Texture2D::kMaxSize) {
    Debug::LogError("ImageResampler: invalid size " + std::to_string(width) + " x " + std::to_string(height) +
                    " (each side must be 1.." + std::to_string(Texture2D::kMaxSize) + ")");
    return false;
  }
  if (g_installed) {
    std::string error;
    if (g_installed->Resample(source, width, height, out, error)) return true;
    Debug::LogError("ImageResampler: " + g_installed->name() + " failed (" + error + "); resampling on the CPU");
  }
  ResampleOnCpu(source, width, height, out);
  return true;
}

void ImageResampler::ResampleOnCpu(const Texture2D& source, int width, int height, std::vector<std::uint8_t>& out) {
  // The axis that shrinks more decides the level for both, so 400 x 100 to 100 x 100 gives rho 4
  // and lambda 2, and the height is blurred as well.
  const float rho = std::max(static_cast<float>(source.width()) / width, static_cast<float>(source.height()) / height);
  float lambda = std::log2(rho);
  // Levels 0..top exist; lambda beyond the last is clamped to it.
  const int top = static_cast<int>(std::floor(std::log2(static_cast<float>(std::max(source.width(), source.height())))));
  // For sides that are not powers of two, lambda can pass the last level: 5 x 5 to 1 x 1 gives
  // about 2.32, while the chain 5, 2, 1 ends at level 2.
  lambda = std::min(lambda, static_cast<float>(top));
  // Reducing 300 to 100 gives lambda about 1.58, so levels 1 and 2 are blended with about 0.58 of
  // level 2.
  const int first = lambda > 0 ? static_cast<int>(std::floor(lambda)) : 0;
  const int second = std::min(first + 1, top);
  const float blend = lambda > 0 ? lambda - first : 0.0f;

  std::vector<Level> levels(1);
  levels[0].width = source.width();
  levels[0].height = source.height();
  const auto raw = source.GetRawTextureData();
  levels[0].pixels.assign(raw.begin(), raw.end());
  // With a blend of 0 the second level is never sampled, so it isn't built.
  const int needed = blend > 0 ? second : first;
  while (static_cast<int>(levels.size()) <= needed) levels.push_back(Halve(levels.back()));

  out.resize(static_cast<std::size_t>(width) * height * 4);
  float a[4], b[4];
  for (int y = 0; y < height; ++y) {
    const float v = (y + 0.5f) / height;
    for (int x = 0; x < width; ++x) {
      const float u = (x + 0.5f) / width;
      Bilinear(levels[first], u, v, a);
      if (blend > 0) {
        Bilinear(levels[second], u, v, b);
        for (int k = 0; k < 4; ++k) a[k] += (b[k] - a[k]) * blend;
      }
      std::uint8_t* p = &out[(static_cast<std::size_t>(y) * width + x) * 4];
      // Clamping comes before the conversion because a value outside 0..255 would wrap in a byte.
      for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(std::lround(std::clamp(a[k], 0.0f, 255.0f)));
    }
  }
}

}  // namespace sandtray
