#include "platform/draw/Renderer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <string_view>

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include <stb/stb_image_write.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

#include "platform/assets/Material.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/Texture2D.h"
#include "platform/draw/FontAtlas.h"
#include "platform/draw/GlContext.h"
#include "platform/draw/GlResampler.h"
#include "platform/draw/GlShaders.h"
#include "platform/render/Camera.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/runtime/AtomicFile.h"
#include "platform/scene/GameObject.h"
#include "platform/terrain/Terrain.h"
#include "platform/terrain/TerrainData.h"
#include "platform/terrain/TerrainLayer.h"
#include "platform/scene/RectTransform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/GraphicRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

namespace sandtray {
namespace {

constexpr int kSamples = 4;
constexpr int kMaxLights = 4;
constexpr int kTerrainCells = 256;

const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_model;
uniform mat4 u_view_projection;
uniform mat3 u_normal_matrix;
out vec3 v_normal;
out vec2 v_uv;
void main() {
  v_normal = u_normal_matrix * a_normal;
  v_uv = a_uv;
  gl_Position = u_view_projection * u_model * vec4(a_position, 1.0);
}
)";

// What the lit shaders share: the ambient light plus up to four directional lights on a normal.
#define SANDTRAY_LIGHTING \
  "uniform vec3 u_ambient;\n" \
  "uniform int u_light_count;\n" \
  "uniform vec3 u_light_direction[4];\n" \
  "uniform vec3 u_light_color[4];\n" \
  "vec3 Lighting(vec3 normal) {\n" \
  "  vec3 n = normalize(normal);\n" \
  "  vec3 light = u_ambient;\n" \
  "  for (int i = 0; i < u_light_count; ++i) light += u_light_color[i] * max(dot(n, -u_light_direction[i]), 0.0);\n" \
  "  return light;\n" \
  "}\n"

const char* kMeshFragment = "#version 330 core\n" SANDTRAY_LIGHTING R"(
in vec3 v_normal;
in vec2 v_uv;
uniform vec4 u_color;
uniform sampler2D u_texture;
out vec4 o_color;
void main() {
  vec4 base = u_color * texture(u_texture, v_uv);
  o_color = vec4(base.rgb * Lighting(v_normal), base.a);
}
)";

// The terrain: its height grid in the terrain's own space (the corner at the origin), coloured by
// up to four layers blended by the weight map, lit as meshes are.
const char* kTerrainVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
uniform vec3 u_origin;
uniform mat4 u_view_projection;
out vec3 v_normal;
out vec2 v_uv;
out vec2 v_local;
void main() {
  v_normal = a_normal;
  v_uv = a_uv;
  v_local = a_position.xz;
  gl_Position = u_view_projection * vec4(a_position + u_origin, 1.0);
}
)";

const char* kTerrainFragment = "#version 330 core\n" SANDTRAY_LIGHTING R"(
in vec3 v_normal;
in vec2 v_uv;
in vec2 v_local;
uniform sampler2D u_weights;
uniform sampler2D u_layer0;
uniform sampler2D u_layer1;
uniform sampler2D u_layer2;
uniform sampler2D u_layer3;
uniform vec4 u_tiling[4];  // tile size x, z; offset x, z
uniform int u_layer_count;
out vec4 o_color;
vec3 Layer(sampler2D t, vec4 tiling) { return texture(t, (v_local + tiling.zw) / tiling.xy).rgb; }
void main() {
  vec4 w = texture(u_weights, v_uv);
  vec3 base = vec3(0.8);
  if (u_layer_count > 0) {
    base = w.r * Layer(u_layer0, u_tiling[0]);
    if (u_layer_count > 1) base += w.g * Layer(u_layer1, u_tiling[1]);
    if (u_layer_count > 2) base += w.b * Layer(u_layer2, u_tiling[2]);
    if (u_layer_count > 3) base += w.a * Layer(u_layer3, u_tiling[3]);
  }
  o_color = vec4(base * Lighting(v_normal), 1.0);
}
)";

const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_uv_clamp;
uniform mat4 u_projection;
out vec4 v_color;
out vec2 v_uv;
out vec4 v_uv_clamp;
void main() {
  v_color = a_color;
  v_uv = a_uv;
  v_uv_clamp = a_uv_clamp;
  gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
}
)";

const char* kUiFragment = R"(#version 330 core
in vec4 v_color;
in vec2 v_uv;
in vec4 v_uv_clamp;
uniform sampler2D u_texture;
uniform int u_coverage;
out vec4 o_color;
void main() {
  // A sprite samples only its own part of an atlas, never its neighbours' edge texels.
  vec4 t = texture(u_texture, clamp(v_uv, v_uv_clamp.xy, v_uv_clamp.zw));
  o_color = u_coverage == 1 ? vec4(v_color.rgb, v_color.a * t.r) : v_color * t;
}
)";

// UTF-8 to code points; a malformed byte becomes U+FFFD.
std::u32string Decode(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    char32_t code = length == 1 ? c : c & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(code);
    i += length;
  }
  return out;
}

// Position, normal and texture coordinate, 8 floats a vertex, for the bound vertex array.
void LitVertexLayout() {
  for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(6 * sizeof(float)));
}

struct UiVertex {
  float x, y;
  float r, g, b, a;
  float u, v;
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;  // where u, v are clamped
};

struct TerrainBuffers {
  Ref<TerrainData> data;
  std::uint64_t heights = ~0ull, weights = ~0ull;
  int resolution = 0;
  glm::vec3 size{0.0f};
  GLuint vao = 0, vbo = 0, ibo = 0, weight_texture = 0;
  GLsizei indices = 0;
};

struct MeshBuffers {
  Ref<Mesh> mesh;
  std::uint64_t version = ~0ull;
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei indices = 0;
};

}  // namespace

struct RendererState {
  FontAtlas* font = nullptr;
  GLuint mesh_program = 0, ui_program = 0;
  GLuint ui_vao = 0, ui_vbo = 0;
  GLuint white = 0, glyphs = 0;
  std::uint64_t glyph_version = ~0ull;
  // Multisampled target and the plain one it resolves to.
  GLuint fbo = 0, color = 0, depth = 0, resolve_fbo = 0, resolve_color = 0;
  int width = 0, height = 0;
  GLuint terrain_program = 0;
  std::map<const Mesh*, MeshBuffers> meshes;
  std::map<const TerrainData*, TerrainBuffers> terrains;
  // Textures uploaded for the current picture only (a texture may change between pictures).
  std::map<const Texture2D*, GLuint> textures;

  // The batch of UI quads waiting for one draw call.
  std::vector<UiVertex> batch;
  GLuint batch_texture = 0;
  bool batch_coverage = false;

  ~RendererState() {
    for (auto& [mesh, b] : meshes) {
      glDeleteVertexArrays(1, &b.vao);
      glDeleteBuffers(1, &b.vbo);
      glDeleteBuffers(1, &b.ibo);
    }
    for (auto& [data, b] : terrains) {
      glDeleteVertexArrays(1, &b.vao);
      glDeleteBuffers(1, &b.vbo);
      glDeleteBuffers(1, &b.ibo);
      glDeleteTextures(1, &b.weight_texture);
    }
    glDeleteProgram(terrain_program);
    ReleaseTextures();
    glDeleteTextures(1, &white);
    glDeleteTextures(1, &glyphs);
    glDeleteVertexArrays(1, &ui_vao);
    glDeleteBuffers(1, &ui_vbo);
    ReleaseTargets();
    glDeleteProgram(mesh_program);
    glDeleteProgram(ui_program);
  }

  void ReleaseTextures() {
    for (auto& [texture, name] : textures) glDeleteTextures(1, &name);
    textures.clear();
  }

  void ReleaseTargets() {
    glDeleteFramebuffers(1, &fbo);
    glDeleteFramebuffers(1, &resolve_fbo);
    glDeleteRenderbuffers(1, &color);
    glDeleteRenderbuffers(1, &depth);
    glDeleteRenderbuffers(1, &resolve_color);
    fbo = resolve_fbo = color = depth = resolve_color = 0;
  }

  bool Targets(int w, int h, std::string& error) {
    if (w == width && h == height && fbo) return true;
    ReleaseTargets();
    width = w;
    height = h;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &color);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, kSamples, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, kSamples, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glGenFramebuffers(1, &resolve_fbo);
    glGenRenderbuffers(1, &resolve_color);
    glBindRenderbuffer(GL_RENDERBUFFER, resolve_color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, resolve_fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolve_color);
    if (status != GL_FRAMEBUFFER_COMPLETE || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      error = "the off-screen framebuffer of " + std::to_string(w) + " x " + std::to_string(h) + " is incomplete";
      ReleaseTargets();
      width = height = 0;
      return false;
    }
    return true;
  }

  // Resolves the multisampled target and reads the picture, rows bottom first.
  void ResolveAndRead(std::vector<std::uint8_t>& rgba) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_fbo);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolve_fbo);
    rgba.resize(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  }

  GLuint Upload(const Texture2D* texture) {
    if (!texture || texture->width() == 0 || texture->height() == 0) return white;
    if (auto it = textures.find(texture); it != textures.end()) return it->second;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Row 0 of the texture is its bottom row, which is where GL puts t = 0.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width(), texture->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture->GetRawTextureData().data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    textures.emplace(texture, name);
    return name;
  }

  MeshBuffers* Buffers(Mesh* mesh) {
    MeshBuffers& b = meshes[mesh];
    if (b.mesh.get() == mesh && b.version == mesh->version()) return &b;
    if (!b.vao) {
      glGenVertexArrays(1, &b.vao);
      glGenBuffers(1, &b.vbo);
      glGenBuffers(1, &b.ibo);
    }
    b.mesh = mesh;
    b.version = mesh->version();
    const auto& positions = mesh->vertices();
    std::vector<glm::vec3> normals = mesh->normals();
    if (normals.size() != positions.size()) {
      // A mesh without normals is lit as if it faced the light everywhere it could.
      normals.assign(positions.size(), glm::vec3(0, 1, 0));
    }
    std::vector<glm::vec2> uv = mesh->uv();
    if (uv.size() != positions.size()) uv.assign(positions.size(), glm::vec2(0.0f));
    std::vector<float> data;
    data.reserve(positions.size() * 8);
    for (std::size_t i = 0; i < positions.size(); ++i)
      data.insert(data.end(), {positions[i].x, positions[i].y, positions[i].z, normals[i].x, normals[i].y, normals[i].z,
                               uv[i].x, uv[i].y});
    glBindVertexArray(b.vao);
    glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.ibo);
    const auto& triangles = mesh->triangles();
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangles.size() * sizeof(int)), triangles.data(),
                 GL_STATIC_DRAW);
    LitVertexLayout();
    b.indices = static_cast<GLsizei>(triangles.size());
    return &b;
  }

  // The terrain's grid (made again when its heights or layout changed) and its weight texture
  // (made again when the terrain flushed new weights).
  TerrainBuffers* Buffers(Terrain& terrain, TerrainData* data) {
    TerrainBuffers& b = terrains[data];
    if (!b.vao) {
      glGenVertexArrays(1, &b.vao);
      glGenBuffers(1, &b.vbo);
      glGenBuffers(1, &b.ibo);
      glGenTextures(1, &b.weight_texture);
    }
    const bool same = b.data.get() == data;
    if (!same || b.heights != data->heightmapVersion() || b.resolution != data->heightmapResolution() ||
        b.size != data->size()) {
      b.data = data;
      b.heights = data->heightmapVersion();
      b.resolution = data->heightmapResolution();
      b.size = data->size();
      // The grid drawn takes every step-th sample, at most kTerrainCells cells a side: a picture
      // of a phone's screen shows no more, and drawing each sample of a large map costs the
      // software rasteriser several times the rest of the picture.
      const int r = b.resolution;
      const int step = std::max(1, (r - 1) / kTerrainCells);
      const int n = (r - 1) / step + 1;
      const glm::vec3 scale = data->heightmapScale();
      const auto& h = data->heights();
      auto at = [&](int x, int z) { return h[static_cast<std::size_t>(std::clamp(z, 0, r - 1)) * r + std::clamp(x, 0, r - 1)]; };
      std::vector<float> vertices;
      vertices.reserve(static_cast<std::size_t>(n) * n * 8);
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          const int x = i * step, z = j * step;
          // The surface y = H(x, z) has the normal (-dH/dx, 1, -dH/dz).
          const float dx = (at(x + step, z) - at(x - step, z)) * scale.y / (2.0f * step * scale.x);
          const float dz = (at(x, z + step) - at(x, z - step)) * scale.y / (2.0f * step * scale.z);
          const glm::vec3 normal = glm::normalize(glm::vec3(-dx, 1.0f, -dz));
          const float u = static_cast<float>(x) / static_cast<float>(r - 1), v = static_cast<float>(z) / static_cast<float>(r - 1);
          vertices.insert(vertices.end(), {x * scale.x, at(x, z) * scale.y, z * scale.z, normal.x, normal.y, normal.z, u, v});
        }
      std::vector<GLuint> indices;
      indices.reserve(static_cast<std::size_t>(n - 1) * (n - 1) * 6);
      for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
          const GLuint a = static_cast<GLuint>(j * n + i), c = a + static_cast<GLuint>(n);
          indices.insert(indices.end(), {a, c, a + 1, a + 1, c, c + 1});
        }
      glBindVertexArray(b.vao);
      glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.ibo);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)), indices.data(),
                   GL_STATIC_DRAW);
      LitVertexLayout();
      b.indices = static_cast<GLsizei>(indices.size());
    }
    if (!same || b.weights != terrain.flushedAlphamapVersion()) {
      b.weights = terrain.flushedAlphamapVersion();
      const int a = data->alphamapResolution(), layers = data->alphamapLayers();
      const auto& weights = data->alphamaps();
      std::vector<std::uint8_t> texels(static_cast<std::size_t>(a) * a * 4, 0);
      if (weights.size() == static_cast<std::size_t>(a) * a * layers)
        for (std::size_t i = 0; i < static_cast<std::size_t>(a) * a; ++i)
          for (int l = 0; l < std::min(layers, 4); ++l)
            texels[i * 4 + l] = static_cast<std::uint8_t>(std::lround(std::clamp(weights[i * layers + l], 0.0f, 1.0f) * 255.0f));
      glBindTexture(GL_TEXTURE_2D, b.weight_texture);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      // Row 0 of the weights is the terrain's z = 0 edge, which is where GL puts t = 0.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, a, a, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    return &b;
  }

  void Flush() {
    if (batch.empty()) return;
    glBindTexture(GL_TEXTURE_2D, batch_texture);
    // Glyphs rasterised while the texts were laid out reach the GL copy before they are drawn.
    if (batch_texture == glyphs && font->version() != glyph_version) {
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, FontAtlas::kSize, FontAtlas::kSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                   font->pixels().data());
      glyph_version = font->version();
    }
    glUniform1i(glGetUniformLocation(ui_program, "u_coverage"), batch_coverage ? 1 : 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindBuffer(GL_ARRAY_BUFFER, ui_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(UiVertex)), batch.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.size()));
    batch.clear();
  }

  void Use(GLuint texture, bool coverage) {
    if (texture != batch_texture || coverage != batch_coverage) Flush();
    batch_texture = texture;
    batch_coverage = coverage;
  }
};

std::unique_ptr<Renderer> Renderer::Create(std::string& error) {
  std::unique_ptr<Renderer> renderer(new Renderer());
  renderer->m_context = GlContext::Create(error);
  if (!renderer->m_context) return nullptr;
  renderer->m_font = FontAtlas::Create(error);
  if (!renderer->m_font) return nullptr;
  auto state = std::make_unique<RendererState>();
  state->font = renderer->m_font.get();
  state->mesh_program = LinkProgram(kMeshVertex, kMeshFragment, error);
  state->ui_program = LinkProgram(kUiVertex, kUiFragment, error);
  state->terrain_program = LinkProgram(kTerrainVertex, kTerrainFragment, error);
  if (!state->mesh_program || !state->ui_program || !state->terrain_program) return nullptr;
  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &state->white);
  glBindTexture(GL_TEXTURE_2D, state->white);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenTextures(1, &state->glyphs);
  glBindTexture(GL_TEXTURE_2D, state->glyphs);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenVertexArrays(1, &state->ui_vao);
  glGenBuffers(1, &state->ui_vbo);
  glBindVertexArray(state->ui_vao);
  glBindBuffer(GL_ARRAY_BUFFER, state->ui_vbo);
  for (GLuint a = 0; a < 4; ++a) glEnableVertexAttribArray(a);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(8 * sizeof(float)));
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), nullptr);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(2 * sizeof(float)));
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(6 * sizeof(float)));
  renderer->m_state = std::move(state);
  // While this renderer lives, images resample on its context.
  renderer->m_resampler = GlResampler::Create(*renderer->m_context, error);
  if (!renderer->m_resampler) return nullptr;
  ImageResampler::Install(renderer->m_resampler.get());
  return renderer;
}

Renderer::~Renderer() {
  ImageResampler::Uninstall(m_resampler.get());
  m_resampler.reset();
  if (m_context) m_context->MakeCurrent();
  m_state.reset();
}

std::string Renderer::description() const { return m_context->renderer() + " (" + m_context->platform() + ")"; }

namespace {

Camera* DrawingCamera() {
  if (Camera* main = Camera::main()) return main;
  for (Camera* camera : Camera::allCameras())
    if (camera->isActiveAndEnabled()) return camera;
  return nullptr;
}

// The view and the lights, for a program with the lit shaders' uniforms.
void SetViewAndLights(GLuint p, Camera* camera) {
  const glm::mat4 view_projection = camera->projectionMatrix() * camera->worldToCameraMatrix();
  glUniformMatrix4fv(glGetUniformLocation(p, "u_view_projection"), 1, GL_FALSE, glm::value_ptr(view_projection));
  const Color ambient = Light::ambientLight();
  glUniform3f(glGetUniformLocation(p, "u_ambient"), ambient.r, ambient.g, ambient.b);
  std::vector<glm::vec3> directions, colors;
  for (Light* light : Light::enabledLights()) {
    if (light->type() != LightType::Directional || directions.size() == kMaxLights) continue;
    directions.push_back(glm::normalize(light->transform()->forward()));
    const Color& c = light->color();
    colors.emplace_back(c.r * light->intensity(), c.g * light->intensity(), c.b * light->intensity());
  }
  glUniform1i(glGetUniformLocation(p, "u_light_count"), static_cast<GLint>(directions.size()));
  if (!directions.empty()) {
    glUniform3fv(glGetUniformLocation(p, "u_light_direction"), static_cast<GLsizei>(directions.size()),
                 glm::value_ptr(directions[0]));
    glUniform3fv(glGetUniformLocation(p, "u_light_color"), static_cast<GLsizei>(colors.size()), glm::value_ptr(colors[0]));
  }
}

void DrawTerrains(RendererState& s, Camera* camera) {
  const GLuint p = s.terrain_program;
  glUseProgram(p);
  SetViewAndLights(p, camera);
  const int mask = camera->cullingMask();
  for (Terrain* terrain : Terrain::activeTerrains()) {
    TerrainData* data = terrain->terrainData();
    GameObject* object = terrain->gameObject();
    if (!data || !object || !((mask >> object->layer()) & 1) || data->heightmapResolution() < 2) continue;
    TerrainBuffers* b = s.Buffers(*terrain, data);
    const glm::vec3 origin = terrain->GetPosition();
    glUniform3f(glGetUniformLocation(p, "u_origin"), origin.x, origin.y, origin.z);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, b->weight_texture);
    glUniform1i(glGetUniformLocation(p, "u_weights"), 0);
    const auto& layers = data->terrainLayers();
    const int count = std::min(static_cast<int>(layers.size()), 4);
    glUniform1i(glGetUniformLocation(p, "u_layer_count"), count);
    std::vector<glm::vec4> tiling(4, glm::vec4(1, 1, 0, 0));
    for (int l = 0; l < count; ++l) {
      const TerrainLayer* layer = layers[l].get();
      glActiveTexture(GL_TEXTURE1 + l);
      glBindTexture(GL_TEXTURE_2D, s.Upload(layer ? layer->diffuseTexture.get() : nullptr));
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      glUniform1i(glGetUniformLocation(p, ("u_layer" + std::to_string(l)).c_str()), 1 + l);
      if (layer) {
        const glm::vec2 tile = glm::max(glm::abs(layer->tileSize), glm::vec2(1e-4f));
        tiling[l] = {tile.x, tile.y, layer->tileOffset.x, layer->tileOffset.y};
      }
    }
    glUniform4fv(glGetUniformLocation(p, "u_tiling"), 4, glm::value_ptr(tiling[0]));
    glBindVertexArray(b->vao);
    glDrawElements(GL_TRIANGLES, b->indices, GL_UNSIGNED_INT, nullptr);
  }
  glActiveTexture(GL_TEXTURE0);
}

void DrawScene(RendererState& s, Camera* camera) {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  DrawTerrains(s, camera);
  glUseProgram(s.mesh_program);
  const GLuint p = s.mesh_program;
  SetViewAndLights(p, camera);
  glUniform1i(glGetUniformLocation(p, "u_texture"), 0);
  glActiveTexture(GL_TEXTURE0);
  const int mask = camera->cullingMask();
  for (MeshRenderer* renderer : MeshRenderer::enabledRenderers()) {
    GameObject* object = renderer->gameObject();
    if (!object || !object->activeInHierarchy() || !((mask >> object->layer()) & 1)) continue;
    auto* filter = object->GetComponent<MeshFilter>();
    Mesh* mesh = filter ? filter->mesh() : nullptr;
    if (!mesh || mesh->triangles().empty()) continue;
    MeshBuffers* buffers = s.Buffers(mesh);
    const glm::mat4 model = object->transform()->localToWorldMatrix();
    const glm::mat3 normal_matrix = glm::transpose(glm::inverse(glm::mat3(model)));
    glUniformMatrix4fv(glGetUniformLocation(p, "u_model"), 1, GL_FALSE, glm::value_ptr(model));
    glUniformMatrix3fv(glGetUniformLocation(p, "u_normal_matrix"), 1, GL_FALSE, glm::value_ptr(normal_matrix));
    Material* material = renderer->material();
    Color color = Color::White();
    if (material && material->HasProperty("_Color")) color = material->color();
    glUniform4f(glGetUniformLocation(p, "u_color"), color.r, color.g, color.b, color.a);
    glBindTexture(GL_TEXTURE_2D, s.Upload(material ? material->mainTexture() : nullptr));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindVertexArray(buffers->vao);
    glDrawElements(GL_TRIANGLES, buffers->indices, GL_UNSIGNED_INT, nullptr);
  }
  glDisable(GL_DEPTH_TEST);
}

// Rich-text tags the engine's labels use; they are dropped (styles are not drawn).
std::string StripTags(const std::string& text) {
  static const std::regex kTag(R"(</?(b|i|color|size|material|quad)(=[^>]*)?>)");
  return std::regex_replace(text, kTag, "");
}

void AddQuad(RendererState& s, const glm::mat4& world, glm::vec2 lo, glm::vec2 hi, glm::vec2 uv_lo, glm::vec2 uv_hi,
             const Color& c) {
  const glm::vec2 corners[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
  const glm::vec2 uvs[4] = {uv_lo, {uv_hi.x, uv_lo.y}, uv_hi, {uv_lo.x, uv_hi.y}};
  for (int index : {0, 1, 2, 2, 3, 0}) {
    const glm::vec4 p = world * glm::vec4(corners[index], 0.0f, 1.0f);
    s.batch.push_back({p.x, p.y, c.r, c.g, c.b, c.a, uvs[index].x, uvs[index].y});
  }
}

void DrawText(RendererState& s, FontAtlas& font, Text& text, float alpha) {
  RectTransform* rt = text.rectTransform();
  if (!rt || text.text().empty() || text.fontSize() <= 0) return;
  const glm::mat4 world = rt->localToWorldMatrix();
  // Glyphs are rasterised at the size they cover on the screen, and placed in local units.
  const float scale = std::max(rt->lossyScale().y, 1e-4f);
  const int pixels = std::max(1, static_cast<int>(std::lround(text.fontSize() * scale)));
  const float unit = 1.0f / scale;
  const Rect rect = rt->rect();
  const std::u32string codes = Decode(text.supportRichText() ? StripTags(text.text()) : text.text());

  // Lines broken at newlines and where the rectangle's width is reached (after the last space
  // when the line has one, else before the character that does not fit).
  std::vector<std::u32string> lines(1);
  std::vector<float> widths(1, 0.0f);
  std::size_t last_space = std::u32string::npos;
  for (char32_t code : codes) {
    if (code == U'\n') {
      lines.emplace_back();
      widths.push_back(0.0f);
      last_space = std::u32string::npos;
      continue;
    }
    const Glyph* glyph = font.Get(code, pixels);
    const float advance = glyph ? glyph->advance * unit : 0.0f;
    std::u32string& line = lines.back();
    if (!line.empty() && widths.back() + advance > rect.width + 0.5f) {
      std::u32string carry;
      if (last_space != std::u32string::npos) {
        carry = line.substr(last_space + 1);
        line.resize(last_space);
      }
      auto measure = [&](const std::u32string& l) {
        float w = 0.0f;
        for (char32_t c : l)
          if (const Glyph* g = font.Get(c, pixels)) w += g->advance * unit;
        return w;
      };
      widths.back() = measure(line);
      lines.push_back(carry);
      widths.push_back(measure(carry));
      last_space = std::u32string::npos;
    }
    if (code == U' ') last_space = lines.back().size();
    lines.back().push_back(code);
    widths.back() += advance;
  }

  const int anchor = static_cast<int>(text.alignment());
  const int column = anchor % 3, row = anchor / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
  const float line_height = font.LineHeight(pixels) * unit;
  const float ascender = font.Ascender(pixels) * unit;
  const float block = line_height * static_cast<float>(lines.size());
  float top = rect.y + rect.height;  // upper
  if (row == 1) top = rect.y + (rect.height + block) * 0.5f;
  if (row == 2) top = rect.y + block;
  Color color = text.color();
  color.a *= alpha;
  s.Use(s.glyphs, true);
  for (std::size_t l = 0; l < lines.size(); ++l) {
    float x = rect.x;
    if (column == 1) x = rect.x + (rect.width - widths[l]) * 0.5f;
    if (column == 2) x = rect.x + rect.width - widths[l];
    const float baseline = top - ascender - line_height * static_cast<float>(l);
    for (char32_t code : lines[l]) {
      const Glyph* glyph = font.Get(code, pixels);
      if (!glyph) continue;
      if (glyph->width > 0 && glyph->height > 0) {
        const glm::vec2 lo(x + glyph->left * unit, baseline + (glyph->top - glyph->height) * unit);
        const glm::vec2 hi(lo.x + glyph->width * unit, baseline + glyph->top * unit);
        const float n = static_cast<float>(FontAtlas::kSize);
        // Atlas rows go down the glyph from its top.
        AddQuad(s, world, lo, hi, {glyph->x / n, (glyph->y + glyph->height) / n}, {(glyph->x + glyph->width) / n, glyph->y / n},
                color);
      }
      x += glyph->advance * unit;
    }
  }
}

void DrawGraphic(RendererState& s, FontAtlas& font, Graphic& graphic) {
  const float alpha = CanvasGroup::EffectiveAlpha(graphic.gameObject());
  if (alpha <= 0.0f) return;
  if (auto* text = dynamic_cast<Text*>(&graphic)) {
    DrawText(s, font, *text, alpha);
    return;
  }
  const Texture2D* texture = nullptr;
  glm::vec4 clamp(0, 0, 1, 1);
  if (auto* image = dynamic_cast<Image*>(&graphic); image && image->sprite()) {
    texture = image->sprite()->texture();
    if (texture && texture->width() > 0 && texture->height() > 0) {
      const Rect& r = image->sprite()->rect();
      const float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
      clamp = {(r.x + 0.5f) / w, (r.y + 0.5f) / h, (r.x + r.width - 0.5f) / w, (r.y + r.height - 0.5f) / h};
    }
  }
  if (auto* raw = dynamic_cast<RawImage*>(&graphic)) texture = raw->texture();
  const UIMesh& mesh = graphic.mesh();
  if (mesh.triangles.empty()) return;
  s.Use(s.Upload(texture), false);
  const glm::mat4 world = graphic.transform()->localToWorldMatrix();
  for (int index : mesh.triangles) {
    const glm::vec4 p = world * glm::vec4(mesh.vertices[index], 1.0f);
    Color c = mesh.colors[index];
    c.a *= alpha;
    s.batch.push_back({p.x, p.y, c.r, c.g, c.b, c.a, mesh.uv[index].x, mesh.uv[index].y, clamp.x, clamp.y, clamp.z, clamp.w});
  }
}

void DrawTree(RendererState& s, FontAtlas& font, GameObject* object) {
  if (!object->activeInHierarchy()) return;
  for (Graphic* graphic : object->GetComponents<Graphic>())
    if (graphic->enabled()) DrawGraphic(s, font, *graphic);
  Transform* t = object->transform();
  for (std::size_t i = 0; i < t->childCount(); ++i) DrawTree(s, font, t->GetChild(i)->gameObject());
}

void DrawCanvases(RendererState& s, FontAtlas& font, int width, int height) {
  Canvas::ForceUpdateCanvases();
  std::vector<Canvas*> roots;
  for (Canvas* canvas : GraphicRegistry::canvases())
    if (canvas->isActiveAndEnabled() && canvas->isRootCanvas() && canvas->renderMode() != RenderMode::WorldSpace)
      roots.push_back(canvas);
  std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) {
    if (a->effectiveSortingLayerValue() != b->effectiveSortingLayerValue())
      return a->effectiveSortingLayerValue() < b->effectiveSortingLayerValue();
    return a->sortingOrder() < b->sortingOrder();
  });
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(s.ui_program);
  const glm::mat4 projection = glm::ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f);
  glUniformMatrix4fv(glGetUniformLocation(s.ui_program, "u_projection"), 1, GL_FALSE, glm::value_ptr(projection));
  glUniform1i(glGetUniformLocation(s.ui_program, "u_texture"), 0);
  glBindVertexArray(s.ui_vao);
  s.batch_texture = 0;
  for (Canvas* canvas : roots) DrawTree(s, font, canvas->gameObject());
  s.Flush();
  glDisable(GL_BLEND);
}

}  // namespace

bool Renderer::Render(std::vector<std::uint8_t>& rgba, int& width, int& height, std::string& error) {
  if (!m_context->MakeCurrent()) {
    error = "the GL context could not be made current";
    return false;
  }
  RendererState& s = *m_state;
  width = Screen::width();
  height = Screen::height();
  if (!s.Targets(width, height, error)) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
  glViewport(0, 0, width, height);
  Camera* camera = DrawingCamera();
  Color clear = Color::Black();
  if (camera && (camera->clearFlags() == CameraClearFlags::SolidColor || camera->clearFlags() == CameraClearFlags::Skybox))
    clear = camera->backgroundColor();
  glClearColor(clear.r, clear.g, clear.b, 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (camera) DrawScene(s, camera);
  DrawCanvases(s, *m_font, width, height);
  s.ResolveAndRead(rgba);
  s.ReleaseTextures();
  if (GLenum code = glGetError(); code != GL_NO_ERROR) {
    error = "OpenGL error " + std::to_string(code) + " while drawing";
    return false;
  }
  return true;
}

bool Renderer::WriteSnapshot(const std::filesystem::path& path, std::string& error) {
  std::vector<std::uint8_t> rgba;
  int width = 0, height = 0;
  if (!Render(rgba, width, height, error)) return false;
  // PNG files list the top row first: the rows are handed over bottom up (a negative stride).
  // Snapshots are encoded fast rather than small (stb's default level and filter search took
  // four times as long here for a file a few per cent smaller); the settings are put back for
  // the engine's other encoders.
  const int level = stbi_write_png_compression_level, filter = stbi_write_force_png_filter;
  stbi_write_png_compression_level = 1;
  stbi_write_force_png_filter = 1;  // "sub": cheap, and good on flat colour
  const int stride = width * 4;
  std::vector<std::uint8_t> png;
  const auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  };
  const int ok = stbi_write_png_to_func(append, &png, width, height, 4,
                                        rgba.data() + static_cast<std::size_t>(height - 1) * stride, -stride);
  stbi_write_png_compression_level = level;
  stbi_write_force_png_filter = filter;
  if (!ok || png.empty()) {
    error = "the picture could not be encoded as PNG";
    return false;
  }
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  AtomicFile file;
  if (!file.Open(path.string(), AtomicFile::Options{.durable = false}) || !file.Write(png) || !file.Commit()) {
    error = file.error();
    return false;
  }
  return true;
}

void Renderer::ClearAndReadBack(int width, int height, std::vector<std::uint8_t>& rgba) {
  m_context->MakeCurrent();
  std::string error;
  if (!m_state->Targets(width, height, error)) return;
  glBindFramebuffer(GL_FRAMEBUFFER, m_state->fbo);
  glViewport(0, 0, width, height);
  glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  m_state->ResolveAndRead(rgba);
}

}  // namespace sandtray
