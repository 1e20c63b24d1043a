#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/scene/Object.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

class Texture2D;

// A drawing target of a fixed size with one RGBA8 colour image, transparent black when made.
//
// Its colour image lives in memory, rows bottom first as Texture2D's pixels: what is drawn into
// it (Graphics::Blit) is drawn by the installed image resampler, on OpenGL when the off-screen
// renderer is running, else on the CPU (see ImageResampler), and read back here at once. So a
// target stays readable after the GL context has gone, and a run without GL uses targets the
// same way. Sizes are 1..Texture2D::kMaxSize on each side.
class RenderTexture final : public Object {
  SANDTRAY_TYPE(RenderTexture, Object)

 public:
  RenderTexture() = default;
  // A size outside 1..kMaxSize logs an error and gives an empty (0 x 0) target, which Blit and
  // ReadPixels refuse.
  RenderTexture(int width, int height);

  int width() const { return m_width; }
  int height() const { return m_height; }
  // The colour image: width*height*4 bytes, r g b a, rows bottom first.
  std::span<const std::uint8_t> colorPixels() const { return m_pixels; }

  // The target that Texture2D::ReadPixels reads; null (the screen) unless set. A destroyed
  // target reads as null.
  static RenderTexture* active();
  static void SetActive(RenderTexture* target);

 private:
  friend class Graphics;
  int m_width = 0;
  int m_height = 0;
  std::vector<std::uint8_t> m_pixels;
};

class Graphics {
 public:
  // Draws `source` over the whole of `target` (stretched to its size, trilinear filtering with
  // mipmaps, edges clamped), replacing its contents, and makes `target` the active render target.
  // False, with an error naming what was wrong and `target` unchanged, for a missing or empty
  // source or target.
  static bool Blit(const Texture2D* source, RenderTexture* target);
};

}  // namespace sandtray
