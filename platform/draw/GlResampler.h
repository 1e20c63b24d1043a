#pragma once

#include <memory>
#include <string>

#include "platform/assets/ImageResampler.h"

namespace sandtray {

class GlContext;

// Resamples images on OpenGL: the source is uploaded with a mipmap chain (GL_LINEAR_MIPMAP_LINEAR
// minification, GL_LINEAR magnification, edges clamped), drawn over the whole of an RGBA8 target
// of the new size without blending, and read back. Uses `context` (made current for each call),
// which must outlive it. The Renderer makes one and installs it as the engine's resampler.
class GlResampler final : public ImageResampler {
 public:
  // Null with `error` when the shaders cannot be built.
  static std::unique_ptr<GlResampler> Create(GlContext& context, std::string& error);
  ~GlResampler() override;

  bool Resample(const Texture2D& source, int width, int height, std::vector<std::uint8_t>& out,
                std::string& error) override;
  std::string name() const override;

 private:
  explicit GlResampler(GlContext& context) : m_context(context) {}
  GlContext& m_context;
  unsigned m_program = 0;
  unsigned m_vao = 0;
  int m_max_size = 0;
};

}  // namespace sandtray
