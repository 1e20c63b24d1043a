#pragma once

#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/assets/Texture2D.h"
#include "platform/runtime/Routine.h"
#include "platform/scene/Behaviour.h"

namespace sandtray {

class MainScript;

// Runs the sand-tray scene in place of the scripts' tool panel. On Start it dresses the editor's
// terrain: moves it so that its corner is at `trayCorner` (the tray's frame and the camera's
// home view are placed around it) and gives it the texture layers of `layers`.
//
// Keys pick the editor's tool, as the panel's buttons do, and turn editing on:
//   1 "Raise" and 2 "Lower" with the soft brush (index 0) at `brushSize`, strength
//     `sculptStrength`; 3 "Smooth" with the soft brush, strength `smoothStrength`;
//   4 "Paint" of layer `paintLayer` with the round brush (index 1) at `pathBrushSize`, strength
//     `paintStrength`; 5 "Flatten" towards `plateauHeight` world units with the round brush at
//     `brushSize`, strength `sculptStrength`;
//   0 turns editing off (the camera's gestures work again); Return saves the tray.
// Each tool change and each press on the tray while editing is logged ("tray: ..."), with the
// press's point on the terrain.
//
// Host calls: `SaveTray` saves the tray under `saveName` (the editor's save, with its
// callbacks); the host hears "tray:saved <folder name>" once both files are written.
// `LoadTray=<folder name>` loads that pair one frame after start, once the editor has prepared
// its fresh tray, and the host hears "tray:loaded <folder name>".
class TrayDirector final : public Behaviour {
  SANDTRAY_TYPE(TrayDirector, Behaviour)

 public:
  TrayDirector() = default;

  void Start() override;
  void Update() override;

  // Host messages.
  void SaveTray();
  void LoadTray(std::string folder);

 private:
  void Dress();
  void Pick(const char* tool, int brush, float size, float strength);
  void StopEditing();
  void LogPress();
  void Tell(const std::string& text);
  Routine LoadWhenReady(std::string folder);

  Ref<MainScript> m_editor;
  std::vector<Ref<Texture2D>> m_layers;
  float m_layer_tile_size = 24.0f;
  glm::vec3 m_tray_corner{0.0f};
  std::string m_save_name = "tray";
  float m_brush_size = 160.0f;
  float m_path_brush_size = 60.0f;
  float m_sculpt_strength = 1.0f;
  float m_smooth_strength = 1.0f;
  float m_paint_strength = 0.5f;
  float m_plateau_height = 70.0f;
  int m_paint_layer = 2;
};

}  // namespace sandtray
