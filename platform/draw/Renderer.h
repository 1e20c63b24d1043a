#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sandtray {

class FontAtlas;
class GlContext;
class GlResampler;
struct RendererState;

// Draws what the running engine shows into an off-screen picture of the screen's size: the main
// camera's view of the scene (its clear colour; the active terrains, their height maps coloured
// by up to four texture layers blended by the weight map as the terrain last flushed it; every
// enabled MeshRenderer, with the material's colour and main texture; all on layers the camera
// sees and lit by the ambient light and up to four directional lights), then the screen-space root canvases in their sorting order,
// each graphic in hierarchy order (images and sprites with their textures, raw images, texts
// through FreeType, other graphics in their colour), faded by their canvas groups.
//
// Without an object tagged MainCamera the first enabled camera draws; with no camera the scene
// part is black. Nested canvases draw in place in their parent's order; world-space canvases are
// not drawn. Pictures are opaque. Main thread only (the GL context is current there).
//
// While a Renderer exists, image resampling (Graphics::Blit, Texture2D::Resample) runs on its
// GL context (GlResampler, installed as the ImageResampler); without one it runs on the CPU.
class Renderer {
 public:
  // Null with `error` naming what was missing (a GL context, a font covering Chinese).
  static std::unique_ptr<Renderer> Create(std::string& error);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The picture of the current frame at Screen's size: RGBA8, rows bottom first (as Texture2D
  // holds pixels). False with `error` on a GL failure.
  bool Render(std::vector<std::uint8_t>& rgba, int& width, int& height, std::string& error);
  // Render, then write a PNG file to `path` (whole or not at all; directories are made).
  bool WriteSnapshot(const std::filesystem::path& path, std::string& error);

  // Only clears a picture of the size and reads it back: the least any picture costs.
  void ClearAndReadBack(int width, int height, std::vector<std::uint8_t>& rgba);

  // The GL renderer's name ("llvmpipe ...") and how the context was made.
  std::string description() const;

 private:
  Renderer() = default;
  std::unique_ptr<GlContext> m_context;
  std::unique_ptr<FontAtlas> m_font;
  std::unique_ptr<RendererState> m_state;
  std::unique_ptr<GlResampler> m_resampler;
};

}  // namespace sandtray
