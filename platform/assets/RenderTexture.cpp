/*
 * Manages in-memory drawing targets and the one that is currently active. Blit checks both ends,
 * has ImageResampler produce an image of the target's size, stores it and makes the target active.
 */
#include "platform/assets/RenderTexture.h"

#include <string>

#include "platform/assets/ImageResampler.h"
#include "platform/assets/Texture2D.h"
#include "platform/runtime/Debug.h"

namespace sandtray {
namespace {

Ref<RenderTexture>& ActiveTarget() {
  // Created on first use, so it doesn't depend on the order in which static objects are
  // initialised.
  static Ref<RenderTexture> active;
  return active;
}

}  // namespace

RenderTexture::RenderTexture(int width, int height) {
  if (width < 1 || height < 1 || width > Texture2D::kMaxSize || height > Texture2D::kMaxSize) {
    Debug::LogError("RenderTexture: invalid size " + std::to_string(width) + " x " + std::to_string(height) +
                    " (each side must be 1.." + std::to_string(Texture2D::kMaxSize) + ")");
    return;
  }
  m_width = width;
  m_height = height;
  m_pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
}

RenderTexture* RenderTexture::active() { return ActiveTarget().get(); }

void RenderTexture::SetActive(RenderTexture* target) { ActiveTarget() = target; }

bool Graphics::Blit(const Texture2D* source, RenderTexture* target) {
  if (source == nullptr || target == nullptr) {
    Debug::LogError(std::string("Graphics.Blit: no ") + (source ? "target" : "source"));
    return false;
  }
  // Checking the width is enough: the constructor sets both sides or leaves both at 0.
  if (target->width() == 0) {
    Debug::LogError("Graphics.Blit: the target " + target->name() + " is empty");
    return false;
  }
  // Resampling into a local buffer leaves the target's pixels and the active target as they were
  // when Run fails.
  std::vector<std::uint8_t> pixels;
  if (!ImageResampler::Run(*source, target->width(), target->height(), pixels)) return false;
  target->m_pixels = std::move(pixels);
  RenderTexture::SetActive(target);
  return true;
}

SANDTRAY_REGISTER(RenderTexture) {}

}  // namespace sandtray
