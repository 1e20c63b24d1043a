/*
 * Builds a tiny glTF model in memory and checks what the importer makes of it. TinyModel holds the
 * raw geometry and a PNG, and wraps them either as text with data URIs or as a binary container.
 * Both forms, and a copy loaded through the package's resources, go through ExpectTinyModel, so
 * they must give equal objects and assets. Broken variants of the same model then check that a
 * failed import logs one error and leaves no live objects behind.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "platform/assets/Material.h"
#include "platform/assets/Texture2D.h"
#include "platform/render/GltfImporter.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/runtime/Encoding.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Copies the values' bytes as they lie in memory. glTF data is little-endian, so the model comes
// out right on a little-endian host.
template <class T>
void Append(std::vector<std::uint8_t>& out, const std::vector<T>& values) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(values.data());
  out.insert(out.end(), p, p + values.size() * sizeof(T));
}

// A one-triangle model made here: a node "Root" (moved and turned a quarter about +Y) with a
// child "Tri" drawing the triangle (0,0,0) (1,0,0) (0,1,0) facing +Z, with a tinted material whose
// texture is a 2 x 1 picture (red, blue).
struct TinyModel {
  std::vector<std::uint8_t> buffer;  // positions, normals, uv, indices
  std::vector<std::uint8_t> png;
  // Goes only into the count of the position accessor and not into the buffer, so a test can raise
  // it to make the document claim more data than there is.
  int position_count = 3;

  TinyModel() {
    Append(buffer, std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0});  // 0..36
    Append(buffer, std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1});  // 36..72
    Append(buffer, std::vector<float>{0, 0, 1, 0, 0, 1});           // 72..96
    // The fourth index is padding: three indices take 6 bytes, and the extra one brings the buffer
    // to 104, a multiple of 4. The view in Json still gives 6 bytes, so it is not read as an
    // index.
    Append(buffer, std::vector<std::uint16_t>{0, 1, 2, 0});         // 96..104 (padded)
    // With a single row of pixels, the checks do not depend on whether rows are stored from the
    // top or the bottom.
    Texture2D picture(2, 1);
    picture.SetPixel32(0, 0, {255, 0, 0, 255});
    picture.SetPixel32(1, 0, {0, 0, 255, 255});
    png = picture.EncodeToPNG();
  }

  // The document; `buffer_uri` and `image` are the parts that differ between .gltf and .glb.
  std::string Json(const std::string& buffer_entry, const std::string& image_entry) const {
    // The fifth buffer view is written only when the image entry refers to a buffer view. It
    // starts at byte 104, right after the geometry, so a caller that uses it must put the PNG
    // exactly there.
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
      "nodes": [{"name": "Root", "translation": [2, 3, 4], "rotation": [0, 0.7071068, 0, 0.7071068], "children": [1]},
                {"name": "Tri", "mesh": 0}],
      "meshes": [{"name": "tri", "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2},
                                                 "indices": 3, "material": 0}]}],
      "materials": [{"name": "Tinted", "pbrMetallicRoughness": {"baseColorFactor": [1, 0.5, 0.25, 1],
                                                                 "baseColorTexture": {"index": 0}}}],
      "textures": [{"source": 0}],
      "images": [)" + image_entry + R"(],
      "accessors": [
        {"bufferView": 0, "componentType": 5126, "count": )" + std::to_string(position_count) + R"(, "type": "VEC3",
         "min": [0, 0, 0], "max": [1, 1, 0]},
        {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3"},
        {"bufferView": 2, "componentType": 5126, "count": 3, "type": "VEC2"},
        {"bufferView": 3, "componentType": 5123, "count": 3, "type": "SCALAR"}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 36},
                      {"buffer": 0, "byteOffset": 72, "byteLength": 24}, {"buffer": 0, "byteOffset": 96, "byteLength": 6}
                      )" + (image_entry.find("bufferView") != std::string::npos
                                ? ", {\"buffer\": 0, \"byteOffset\": 104, \"byteLength\": " + std::to_string(png.size()) + "}"
                                : std::string()) + R"(],
      "buffers": [)" + buffer_entry + "]}";
  }

  // Holds both the buffer and the picture as base64 data URIs, so the import needs no other file.
  std::string Gltf() const {
    return Json(R"({"byteLength": )" + std::to_string(buffer.size()) +
                    R"(, "uri": "data:application/octet-stream;base64,)" + Encoding::Base64Encode(buffer) + R"("})",
                R"({"uri": "data:image/png;base64,)" + Encoding::Base64Encode(png) + R"("})");
  }

  // Lays out a 12-byte header, then a JSON chunk and a binary chunk, each led by its length and
  // type. Both chunks must be multiples of 4 bytes long: the binary one is padded with zeros, the
  // JSON with spaces, which a parser skips. Padding comes before the lengths are taken, so the
  // sizes written include it.
  std::vector<std::uint8_t> Glb() const {
    std::vector<std::uint8_t> bin = buffer;
    // The PNG follows the 104 bytes of geometry directly, where the fifth buffer view of Json
    // expects it.
    bin.insert(bin.end(), png.begin(), png.end());
    while (bin.size() % 4) bin.push_back(0);
    std::string json = Json(R"({"byteLength": )" + std::to_string(bin.size()) + "}",
                            R"({"bufferView": 4, "mimeType": "image/png"})");
    while (json.size() % 4) json.push_back(' ');
    std::vector<std::uint8_t> out;
    auto u32 = [&out](std::uint32_t v) { Append(out, std::vector<std::uint32_t>{v}); };
    out.insert(out.end(), {'g', 'l', 'T', 'F'});
    u32(2);
    // The total counts the header itself, the two 8-byte chunk headers and both padded chunks.
    u32(static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    u32(static_cast<std::uint32_t>(json.size()));
    out.insert(out.end(), {'J', 'S', 'O', 'N'});
    out.insert(out.end(), json.begin(), json.end());
    u32(static_cast<std::uint32_t>(bin.size()));
    out.insert(out.end(), {'B', 'I', 'N', 0});
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
  }
};

// The span owns nothing, so the text must outlive it; the callers pass strings held in local
// variables.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class GltfImporterTest : public testing::EngineTest {
 protected:
  void Configure(EngineSettings& settings) override { settings.package_path = (m_root / "package").string(); }

  // Everything a correct import of TinyModel gives.
  void ExpectTinyModel(const ImportedModel& model, const std::string& label) {
    // A failed ASSERT returns from this helper only, and the calling test goes on.
    ASSERT_NE(model.root, nullptr);
    EXPECT_EQ(model.root->name(), label);
    ASSERT_EQ(model.meshes.size(), 1u);
    const Mesh& mesh = *model.meshes[0];
    // X is mirrored into the engine's left-handed space and the triangle rewound, so that it
    // still faces the way its normals say.
    EXPECT_THAT(mesh.vertices(), ElementsAre(glm::vec3(0, 0, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0)));
    // Mirroring one axis reverses the winding, so 0, 1, 2 has to become 0, 2, 1.
    EXPECT_THAT(mesh.triangles(), ElementsAre(0, 2, 1));
    const auto& v = mesh.vertices();
    // The edges follow the stored order 0, 2, 1: cross((0,1,0), (-1,0,0)) is (0,0,1), the same way
    // as the normal.
    const glm::vec3 face = glm::cross(v[2] - v[0], v[1] - v[0]);
    EXPECT_GT(glm::dot(face, mesh.normals()[0]), 0.0f);
    EXPECT_EQ(mesh.normals()[0], glm::vec3(0, 0, 1));
    // v becomes 1 - v: the source pairs (0,0), (1,0), (0,1) turn into (0,1), (1,1), (0,0).
    EXPECT_THAT(mesh.uv(), ElementsAre(glm::vec2(0, 1), glm::vec2(1, 1), glm::vec2(0, 0))) << "v runs up in the engine";

    ASSERT_EQ(model.materials.size(), 1u);
    const Material& material = *model.materials[0];
    EXPECT_EQ(material.name(), "Tinted");
    EXPECT_EQ(material.color(), (Color{1, 0.5f, 0.25f, 1}));
    ASSERT_EQ(model.textures.size(), 1u);
    ASSERT_EQ(material.mainTexture(), model.textures[0]);
    EXPECT_EQ(model.textures[0]->GetPixel32(0, 0), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(model.textures[0]->GetPixel32(1, 0), (Color32{0, 0, 255, 255}));

    // The import adds an object named after the label above the file's own nodes, so "Root" is its
    // child and not the model's root. Searching from there also keeps earlier imports in the same
    // test out of the result.
    Transform* root = model.root->transform()->Find("Root");
    ASSERT_NE(root, nullptr);
    const glm::vec3 position = root->localPosition();
    // The translation is mirrored like the vertices: (2, 3, 4) becomes (-2, 3, 4).
    EXPECT_NEAR(position.x, -2, 1e-5f);
    EXPECT_NEAR(position.y, 3, 1e-5f);
    EXPECT_NEAR(position.z, 4, 1e-5f);
    // A quarter turn about +Y takes glTF's +X to -Z; mirrored, the engine's -X goes to -Z.
    const glm::vec3 turned = root->TransformDirection({-1, 0, 0});
    EXPECT_NEAR(turned.x, 0, 1e-5f);
    EXPECT_NEAR(turned.z, -1, 1e-5f);
    Transform* tri = model.root->transform()->Find("Root/Tri");
    ASSERT_NE(tri, nullptr);
    // Pointers are compared: the scene objects must use the very assets listed in the model, not
    // copies.
    EXPECT_EQ(tri->gameObject()->GetComponent<MeshFilter>()->mesh(), model.meshes[0]);
    EXPECT_EQ(tri->gameObject()->GetComponent<MeshRenderer>()->material(), model.materials[0]);
  }
};

TEST_F(GltfImporterTest, TextAndBinaryModelsGiveTheSameObjectsAndAssets) {
  TinyModel tiny;
  const std::string gltf = tiny.Gltf();
  auto from_text = GltfImporter::Import(Bytes(gltf), "tiny.gltf");
  ASSERT_TRUE(from_text.has_value());
  ExpectTinyModel(*from_text, "tiny.gltf");

  const std::vector<std::uint8_t> glb = tiny.Glb();
  auto from_binary = GltfImporter::Import(glb, "tiny.glb");
  ASSERT_TRUE(from_binary.has_value());
  ExpectTinyModel(*from_binary, "tiny.glb");

  // A built-in resource: Resources/Models/tiny.glb.bytes.
  testing::WriteFile(m_root / "package" / "Resources" / "Models" / "tiny.glb.bytes",
                     std::string(glb.begin(), glb.end()));
  // The resource is asked for without the ".bytes" ending of the file on disk.
  auto from_resources = GltfImporter::FromResources("Models/tiny.glb");
  ASSERT_TRUE(from_resources.has_value());
  ExpectTinyModel(*from_resources, "Resources/Models/tiny.glb");
  // Covers all three imports, since the log is not cleared between them.
  EXPECT_TRUE(LinesOf(LogType::Warning).empty());
}

TEST_F(GltfImporterTest, ABrokenModelIsReportedAndLeavesNothingMade) {
  TinyModel past_buffer;
  // 30 positions of 12 bytes need 360 bytes.
  past_buffer.position_count = 30;  // reaches past the 36 bytes of its view
  // Both the buffer and the picture are external here, and the expected single error names the
  // buffer.
  const std::string external = TinyModel().Json(R"({"byteLength": 104, "uri": "tri.bin"})", R"({"uri": "tri.png"})");
  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"not a model at all", "glTF 'broken': not a readable glTF 2.0 file"},
      {past_buffer.Gltf(), "glTF 'broken': mesh 0 ('tri') primitive 0 POSITION: accessor 0 reaches past its buffer"},
      {external, "external file 'tri.bin' is not read"},
  };
  for (const auto& c : cases) {
    // Cleared for each case so that the count of errors below belongs to this import alone.
    logs.clear();
    // Taken before the import, so any object that a failed attempt leaves alive shows as a
    // difference.
    const std::size_t objects = Object::LiveCount();
    EXPECT_FALSE(GltfImporter::Import(Bytes(c.bytes), "broken").has_value()) << c.message;
    EXPECT_TRUE(Logged(LogType::Error, c.message)) << c.message;
    EXPECT_EQ(LinesOf(LogType::Error).size(), 1u) << "one error per failure: " << c.message;
    EXPECT_EQ(Object::LiveCount(), objects) << "nothing is left half-made: " << c.message;
    EXPECT_EQ(GameObject::Find("broken"), nullptr);
  }
  logs.clear();
  EXPECT_FALSE(GltfImporter::FromResources("Models/missing.glb").has_value());
  EXPECT_TRUE(Logged(LogType::Error, "glTF 'Resources/Models/missing.glb': no such bytes asset"));
}

}  // namespace
}  // namespace sandtray
