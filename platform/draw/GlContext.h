#pragma once

#include <memory>
#include <string>

namespace sandtray {

// An OpenGL 3.3 core context made through EGL without any display or window: on an EGL device
// (a GPU, or Mesa's software device) or Mesa's surfaceless platform, whichever gives a context
// first. Drawing goes to framebuffer objects. One per thread that draws; the context is current
// on the thread that made it.
class GlContext {
 public:
  // Null with `error` naming what was missing (the EGL library, a platform, a 3.3 core context).
  static std::unique_ptr<GlContext> Create(std::string& error);
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  // Makes the context current on the calling thread again.
  bool MakeCurrent();
  // "llvmpipe (LLVM 15.0.6, 256 bits)": the GL_RENDERER string.
  const std::string& renderer() const { return m_renderer; }
  // How the display was found: "EGL device", "surfaceless".
  const std::string& platform() const { return m_platform; }

 private:
  GlContext() = default;
  void* m_display = nullptr;
  void* m_context = nullptr;
  std::string m_renderer;
  std::string m_platform;
};

}  // namespace sandtray
