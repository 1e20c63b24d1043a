#include "platform/draw/GlResampler.h"

#include <algorithm>

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include "platform/assets/Texture2D.h"
#include "platform/draw/GlContext.h"
#include "platform/draw/GlShaders.h"

namespace sandtray {
namespace {

// A quad over the whole target from the vertex index alone (no vertex buffer): texture
// coordinate (0, 0) at the bottom-left, where row 0 of both images is.
const char* kBlitVertex = R"(#version 330 core
out vec2 v_uv;
void main() {
  vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
  v_uv = corner;
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kBlitFragment = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_source;
out vec4 o_color;
void main() { o_color = texture(u_source, v_uv); }
)";

}  // namespace

std::unique_ptr<GlResampler> GlResampler::Create(GlContext& context, std::string& error) {
  if (!context.MakeCurrent()) {
    error = "the GL context could not be made current";
    return nullptr;
  }
  std::unique_ptr<GlResampler> made(new GlResampler(context));
  made->m_program = LinkProgram(kBlitVertex, kBlitFragment, error);
  if (!made->m_program) return nullptr;
  glGenVertexArrays(1, &made->m_vao);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &made->m_max_size);
  return made;
}

GlResampler::~GlResampler() {
  if (!m_context.MakeCurrent()) return;
  glDeleteVertexArrays(1, &m_vao);
  glDeleteProgram(m_program);
}

std::string GlResampler::name() const { return "OpenGL (" + m_context.renderer() + ")"; }

bool GlResampler::Resample(const Texture2D& source, int width, int height, std::vector<std::uint8_t>& out,
                           std::string& error) {
  const int largest = std::max({source.width(), source.height(), width, height});
  if (largest > m_max_size) {
    error = "an image of " + std::to_string(largest) + " pixels on a side exceeds GL_MAX_TEXTURE_SIZE " +
            std::to_string(m_max_size);
    return false;
  }
  if (!m_context.MakeCurrent()) {
    error = "the GL context could not be made current";
    return false;
  }
  GLuint textures[2] = {};
  glGenTextures(2, textures);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, textures[0]);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, source.width(), source.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               source.GetRawTextureData().data());
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  glBindTexture(GL_TEXTURE_2D, textures[1]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    glViewport(0, 0, width, height);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(m_program);
    glUniform1i(glGetUniformLocation(m_program, "u_source"), 0);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glBindVertexArray(m_vao);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    out.resize(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  }
  const GLenum gl_error = glGetError();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(2, textures);
  if (!complete) {
    error = "the " + std::to_string(width) + " x " + std::to_string(height) + " render target is incomplete";
    return false;
  }
  if (gl_error != GL_NO_ERROR) {
    error = "GL error " + std::to_string(gl_error);
    return false;
  }
  return true;
}

}  // namespace sandtray
