#pragma once

#include <vector>

#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include "module/terrain/MainScript.h"
#include "platform/scene/GameObject.h"
#include "platform/terrain/Terrain.h"
#include "platform/terrain/TerrainData.h"
#include "platform/terrain/TerrainLayer.h"
#include "tests/support/EngineFixture.h"

namespace sandtray::testing {

// A small terrain (object "Terrain" with a collider) and the editor on "MainTerrain", which
// finds it when it wakes. Nothing runs a frame: tests that need Start or Update run them.
class TerrainTest : public ModuleTest {
 protected:
  struct Shape {
    int resolution = 33;
    glm::vec3 size{64.0f, 600.0f, 64.0f};
    int alphamap = 32;
    int layers = 0;
    glm::vec3 position{0.0f};
  };

  void MakeTerrain(const Shape& shape) {
    data = Object::New<TerrainData>();
    data->SetHeightmapResolution(shape.resolution);
    data->SetSize(shape.size);
    data->SetAlphamapResolution(shape.alphamap);
    std::vector<Ref<TerrainLayer>> layers;
    for (int i = 0; i < shape.layers; ++i) layers.emplace_back(Object::New<TerrainLayer>());
    data->SetTerrainLayers(layers);
    GameObject* object = Terrain::CreateTerrainGameObject(data);
    object->transform()->SetPosition(shape.position);
    terrain = object->GetComponent<Terrain>();
    script = GameObject::Create("MainTerrain")->AddComponent<MainScript>();
    script->SetEditValues(terrain);
  }

  // Every sample, row by row.
  std::vector<float> Heights() const { return data->heights(); }
  float Height(int column, int row) const {
    return data->heights()[static_cast<std::size_t>(row) * data->heightmapResolution() + column];
  }
  void Fill(float value) {
    const int r = data->heightmapResolution();
    data->SetHeights(0, 0, r, r, std::vector<float>(static_cast<std::size_t>(r) * r, value));
  }
  // Sets a window from rows of values (row 0 at `row`).
  void Put(int column, int row, const std::vector<std::vector<float>>& rows) {
    const auto grid = FloatGrid::FromRows(rows);
    data->SetHeights(column, row, grid.columns, grid.rows, grid.values);
  }
  void UseBrush(const std::vector<std::vector<float>>& rows, float strength) {
    script->brush = FloatGrid::FromRows(rows);
    script->brushSize = script->brush.rows;
    script->brushStrength = strength;
  }

  TerrainData* data = nullptr;
  Terrain* terrain = nullptr;
  MainScript* script = nullptr;
};

}  // namespace sandtray::testing
