/*
 * Connects keys and host messages to the terrain editor of the sand-tray scene. Start() dresses
 * the terrain once; after that Update() turns key presses into editor settings through Pick(), and
 * the editor does the shaping itself. The editor's isTerrain flag is the shared switch: Pick()
 * sets it, StopEditing() clears it, and presses are logged only while it is on. Saving reports
 * back through callbacks, loading runs as a routine one frame later, and both answer the host
 * through Tell().
 */
#include "apps/sandtray/TrayDirector.h"

#include <fmt/format.h>

#include "module/terrain/MainScript.h"
#include "platform/host/HostMessage.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/scene/TypeBuilder.h"
#include "platform/terrain/Terrain.h"
#include "platform/terrain/TerrainData.h"
#include "platform/terrain/TerrainLayer.h"

namespace sandtray {

SANDTRAY_REGISTER(TrayDirector) {
  t.Field("editor", &TrayDirector::m_editor);
  t.Field("layers", &TrayDirector::m_layers);
  t.Field("layerTileSize", &TrayDirector::m_layer_tile_size);
  t.Field("trayCorner", &TrayDirector::m_tray_corner);
  t.Field("saveName", &TrayDirector::m_save_name);
  t.Field("brushSize", &TrayDirector::m_brush_size);
  t.Field("pathBrushSize", &TrayDirector::m_path_brush_size);
  t.Field("sculptStrength", &TrayDirector::m_sculpt_strength);
  t.Field("smoothStrength", &TrayDirector::m_smooth_strength);
  t.Field("paintStrength", &TrayDirector::m_paint_strength);
  t.Field("plateauHeight", &TrayDirector::m_plateau_height);
  t.Field("paintLayer", &TrayDirector::m_paint_layer);
  t.Message("SaveTray", &TrayDirector::SaveTray);
  t.Message("LoadTray", &TrayDirector::LoadTray);
}

void TrayDirector::Start() {
  // A missing editor is reported here once; Update(), SaveTray() and LoadWhenReady() then return
  // quietly, so the error does not repeat each frame.
  if (!m_editor) {
    Debug::LogError("TrayDirector: no editor is set (the MainScript on 'MainTerrain')");
    return;
  }
  Dress();
}

void TrayDirector::Dress() {
  Terrain* terrain = m_editor->GetCurrentTerrain();
  // Covers both a missing terrain and a terrain without data, so the code below may use the two
  // pointers freely.
  TerrainData* data = terrain ? terrain->terrainData() : nullptr;
  if (!data) {
    Debug::LogError("TrayDirector: the editor has no terrain to dress");
    return;
  }
  terrain->transform()->SetPosition(m_tray_corner);
  std::vector<Ref<TerrainLayer>> layers;
  // Layers keep the order of the textures, so texture 2 becomes layer 2, counted from 0.
  // Reordering `layers` therefore changes what `paintLayer` means.
  for (const Ref<Texture2D>& texture : m_layers) {
    auto* layer = Object::New<TerrainLayer>();
    layer->diffuseTexture = texture;
    layer->tileSize = {m_layer_tile_size, m_layer_tile_size};
    layers.emplace_back(layer);
  }
  data->SetTerrainLayers(std::move(layers));
  terrain->Flush();
  Debug::Log(fmt::format("tray: {} x {} units, {} height samples a side, {} texture layers, corner at ({}, {}, {})",
                         data->size().x, data->size().z, data->heightmapResolution(), data->alphamapLayers(),
                         m_tray_corner.x, m_tray_corner.y, m_tray_corner.z));
}

void TrayDirector::Update() {
  if (!m_editor) return;
  // The keys are tested independently and in order, so with several pressed in one frame the later
  // test wins: 1 together with 0 ends with editing off.
  if (Input::GetKeyDown(KeyCode::Alpha1)) Pick("Raise", 0, m_brush_size, m_sculpt_strength);
  if (Input::GetKeyDown(KeyCode::Alpha2)) Pick("Lower", 0, m_brush_size, m_sculpt_strength);
  if (Input::GetKeyDown(KeyCode::Alpha3)) Pick("Smooth", 0, m_brush_size, m_smooth_strength);
  if (Input::GetKeyDown(KeyCode::Alpha4)) {
    // The layer is set before Pick() switches editing on. The plateau height for "Flatten" follows
    // the same order.
    m_editor->SetPaint(m_paint_layer);
    Pick("Paint", 1, m_path_brush_size, m_paint_strength);
  }
  if (Input::GetKeyDown(KeyCode::Alpha5)) {
    m_editor->AdjustTerrainTarget(m_plateau_height);
    Pick("Flatten", 1, m_brush_size, m_sculpt_strength);
  }
  if (Input::GetKeyDown(KeyCode::Alpha0)) StopEditing();
  if (Input::GetKeyDown(KeyCode::Return)) SaveTray();
  // The touch count is tested before GetTouch(0), which needs a touch to exist. Coming after the
  // keys, this logs a press under a tool picked in the same frame.
  if (m_editor->isTerrain && Input::touchCount() > 0 && Input::GetTouch(0).phase == TouchPhase::Began) LogPress();
}

// Sets up the editor completely before turning editing on. The tool is chosen by its text in
// myMessage, so the names passed here must match the ones the editor knows.
void TrayDirector::Pick(const char* tool, int brush, float size, float strength) {
  m_editor->SetBrush(brush);
  m_editor->ChangeBrushSize(size);
  m_editor->AdjustStrength(strength);
  m_editor->myMessage = tool;
  m_editor->isTerrain = true;
  Debug::Log(fmt::format("tray: tool '{}', brush {}, size {}, strength {}", tool, brush, size, strength));
}

// Brush, size and strength stay as they were; the next Pick() sets all three again.
void TrayDirector::StopEditing() {
  m_editor->isTerrain = false;
  m_editor->myMessage = "";
  Debug::Log("tray: editing off; the camera's gestures work again");
}

// Only reports where the press lands and changes nothing on the terrain. A hit without a transform
// counts as a miss, because the log line needs the object's name.
void TrayDirector::LogPress() {
  Camera* camera = Camera::main();
  if (!camera) return;
  const Touch touch = Input::GetTouch(0);
  const Ray ray = camera->ScreenPointToRay(touch.position);
  RaycastHit hit;
  if (!Physics::Raycast(ray.origin, ray.direction, hit) || !hit.transform) {
    Debug::Log(fmt::format("tray: '{}' press at ({}, {}) misses the tray", m_editor->myMessage, touch.position.x,
                           touch.position.y));
    return;
  }
  Debug::Log(fmt::format("tray: '{}' press at ({}, {}) on '{}' at ({:.1f}, {:.1f}, {:.1f})", m_editor->myMessage,
                         touch.position.x, touch.position.y, hit.transform->gameObject()->name(), hit.point.x,
                         hit.point.y, hit.point.z));
}

void TrayDirector::SaveTray() {
  if (!m_editor) return;
  // Only the first callback tells the host, so one save is not announced twice. It captures
  // `this`, so the director must still exist when the editor calls it.
  m_editor->SaveTerrainDataControl(
      m_save_name,
      [this](const std::string& file, const std::string& folder) {
        Debug::Log(fmt::format("tray: wrote {} in {}", file, folder));
        // The host gets just the last part of the path, the form LoadTray() takes:
        // "/data/trays/tray" becomes "tray". A path without a slash is sent whole.
        const std::size_t slash = folder.find_last_of('/');
        Tell("tray:saved " + (slash == std::string::npos ? folder : folder.substr(slash + 1)));
      },
      [](const std::string& file, const std::string& folder) {
        Debug::Log(fmt::format("tray: wrote {} in {}", file, folder));
      });
}

void TrayDirector::LoadTray(std::string folder) { StartRoutine("load", LoadWhenReady(std::move(folder))); }

// The folder name is taken by value so that the routine owns it across the wait; a reference could
// dangle by the next frame.
Routine TrayDirector::LoadWhenReady(std::string folder) {
  // The editor prepares a fresh tray when it starts; the saved one goes over it afterwards.
  co_await NextFrame{};
  if (!m_editor) co_return;
  // The second name is derived from the first: "tray" loads the pair "tray" and "trayAlpha".
  m_editor->LoadTerrainControl(folder, folder + "Alpha");
  Debug::Log("tray: loaded " + folder);
  Tell("tray:loaded " + folder);
}

// Without a HostMessage component on the same object the text is dropped silently, so the scene
// also works with no host listening.
void TrayDirector::Tell(const std::string& text) {
  if (auto* host = GetComponent<HostMessage>()) host->SendToHost(text);
}

}  // namespace sandtray
