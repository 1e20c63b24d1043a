/*
 * Prepares a terrain and edits it live with a brush. While a press lasts, Update casts it as a ray
 * onto the terrain, turns the hit into the lower corner of a brush window, and has ModifyTerrain
 * change the samples there in the mode named by myMessage. The brush is a cached grid of small
 * step sizes, rebuilt by RefreshBrush when the chosen image or brushSize changes. Target, data and
 * map size are shared fields, so the target must be set before SetEditValues, and both before the
 * press is converted. The registration block exposes the same members to scripts, with grids as
 * nested lists.
 */
#include "module/terrain/MainScript.h"
#include "module/ui/UIManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/assets/Material.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/Transform.h"

namespace sandtray {
namespace {

// Truncates toward zero; not-a-number gives 0 and values past the int range its ends, so that
// a degenerate terrain size cannot turn into an undefined conversion.
int Trunc(double value) {
  // This test must come before the clamp: comparisons with a not-a-number are false, so std::clamp
  // would hand it on unchanged to the cast.
  if (std::isnan(value)) return 0;
  constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(std::trunc(value), lo, hi));
}

// Steps from current towards target by at most max_delta and lands exactly on target when it is
// within reach, so repeated calls do not overshoot. From 0.030 to 0.033 with a step of 0.002 the
// results are 0.032, then 0.033. A negative max_delta moves away from the target.
float MoveTowards(float current, float target, float max_delta) {
  if (std::fabs(target - current) <= max_delta) return target;
  return current + (target > current ? max_delta : -max_delta);
}

// The brush side for a requested size at a height-map resolution.
int ScaleBrushSize(int size, int heightmap_resolution) {
  // A size is taken as samples of a 1025 map and scaled to the real one: 100 gives 50 at 513 and
  // 200 at 2049. The divisions truncate, so 20 at 33 gives 0, for which GenerateBrush returns an
  // empty grid. A resolution not listed, 1025 included, keeps the size.
  switch (heightmap_resolution) {
    case 33: return size / 32;
    case 65: return size / 16;
    case 129: return size / 8;
    case 257: return size / 4;
    case 513: return size / 2;
    case 2049: return size * 2;
    case 4097: return size * 4;
    default: return size;
  }
}

}  // namespace

// ---- FloatGrid ---------------------------------------------------------------------------------

std::vector<std::vector<float>> FloatGrid::Rows() const {
  std::vector<std::vector<float>> out(static_cast<std::size_t>(rows));
  // A row spans all its layers, so a grid with more than one layer comes out with each cell's
  // values side by side in the row.
  const std::size_t width = static_cast<std::size_t>(columns) * layers;
  for (int r = 0; r < rows; ++r) out[r].assign(values.begin() + r * width, values.begin() + (r + 1) * width);
  return out;
}

std::vector<std::vector<std::vector<float>>> FloatGrid::Cells() const {
  std::vector<std::vector<std::vector<float>>> out(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    out[r].resize(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      // With 3 columns and 2 layers, cell [1, 2] starts at (1 × 3 + 2) × 2 = 10.
      auto first = values.begin() + (static_cast<std::size_t>(r) * columns + c) * layers;
      out[r][c].assign(first, first + layers);
    }
  }
  return out;
}

// Row 0 fixes the width, and a row of another length throws. The registered setters assign the
// field only after this returns, so a refused list leaves the old grid in place.
FloatGrid FloatGrid::FromRows(const std::vector<std::vector<float>>& list) {
  const int columns = list.empty() ? 0 : static_cast<int>(list[0].size());
  FloatGrid grid(static_cast<int>(list.size()), columns);
  for (std::size_t r = 0; r < list.size(); ++r) {
    // Checked before the copy, because a longer row would run into the next one or past the end of
    // the values.
    if (static_cast<int>(list[r].size()) != columns)
      throw std::invalid_argument("grid row " + std::to_string(r) + " has " + std::to_string(list[r].size()) +
                                  " values, row 0 has " + std::to_string(columns));
    std::copy(list[r].begin(), list[r].end(), grid.values.begin() + r * columns);
  }
  return grid;
}

FloatGrid FloatGrid::FromCells(const std::vector<std::vector<std::vector<float>>>& list) {
  const int columns = list.empty() ? 0 : static_cast<int>(list[0].size());
  // With no rows or an empty first row there is no cell [0][0] to measure, so the layer count
  // falls back to 1.
  const int layers = columns == 0 ? 1 : static_cast<int>(list[0][0].size());
  FloatGrid grid(static_cast<int>(list.size()), columns, layers);
  for (std::size_t r = 0; r < list.size(); ++r) {
    if (static_cast<int>(list[r].size()) != columns)
      throw std::invalid_argument("grid row " + std::to_string(r) + " has " + std::to_string(list[r].size()) +
                                  " cells, row 0 has " + std::to_string(columns));
    for (int c = 0; c < columns; ++c) {
      if (static_cast<int>(list[r][c].size()) != layers)
        throw std::invalid_argument("grid cell [" + std::to_string(r) + ", " + std::to_string(c) + "] has " +
                                    std::to_string(list[r][c].size()) + " values, cell [0, 0] has " +
                                    std::to_string(layers));
      std::copy(list[r][c].begin(), list[r][c].end(), grid.values.begin() + (r * columns + c) * layers);
    }
  }
  return grid;
}

// ---- Registration ------------------------------------------------------------------------------

SANDTRAY_REGISTER(MainScript) {
  using M = MainScript;
  // Makes the getter and setter for one grid member. The member pointer is captured by value, so
  // both lambdas stay valid after this function returns. Each read builds a fresh nested list, so
  // changing that list does not change the grid until it is assigned back.
  auto rows = [](FloatGrid M::*grid) {
    return std::pair{[grid](const M& s) { return (s.*grid).Rows(); },
                     [grid](M& s, const std::vector<std::vector<float>>& v) { s.*grid = FloatGrid::FromRows(v); }};
  };
  t.Enum<RenderPipeline>("RenderPipeline", {{"Standard", RenderPipeline::Standard},
                                            {"URP", RenderPipeline::URP},
                                            {"HDRP", RenderPipeline::HDRP}});
  t.Enum<FilterMode>("FilterMode", {{"Point", FilterMode::Point},
                                    {"Bilinear", FilterMode::Bilinear},
                                    {"Trilinear", FilterMode::Trilinear}});
  t.Field("setRenderPipeline", &M::setRenderPipeline);
  t.Field("isTerrain", &M::isTerrain);
  t.Field("brushOutliner", &M::brushOutliner);
  t.Field("myMessage", &M::myMessage);
  t.Field("savedTerrainName", &M::savedTerrainName);
  t.Field("savedTerrainAlphaName", &M::savedTerrainAlphaName);
  t.Field("targetTerrain", &M::targetTerrain);
  t.Field("terrainData", &M::terrainData);
  t.Field("_terrainWidth", &M::_terrainWidth);
  t.Field("_terrainLength", &M::_terrainLength);
  t.Field("_terrainHeight", &M::_terrainHeight);
  t.Field("_detailResolutionPerPatch", &M::_detailResolutionPerPatch);
  t.Field("_detailResolution", &M::_detailResolution);
  t.Field("_hightmapResolution", &M::_hightmapResolution);
  t.Field("_alphamapTextureResolution", &M::_alphamapTextureResolution);
  t.Field("_baseMapTextureResolution", &M::_baseMapTextureResolution);
  t.Field("_baseDetailResolutions", &M::_baseDetailResolutions);
  t.Field("brushTexture", &M::brushTexture);
  t.Field("selectedBrush", &M::selectedBrush);
  t.Field("selectedSplatPaint", &M::selectedSplatPaint);
  t.Field("terrainHeightMapWidth", &M::terrainHeightMapWidth);
  t.Field("terrainHeightMapHeight", &M::terrainHeightMapHeight);
  {
    auto [get, set] = rows(&M::heights);
    t.Field<std::vector<std::vector<float>>>("heights", get, set);
  }
  {
    auto [get, set] = rows(&M::brush);
    t.Field<std::vector<std::vector<float>>>("brush", get, set);
  }
  // The weight map has several values per cell, so it goes through Cells and FromCells with three
  // levels of nesting instead of the two-level helper above.
  t.Field<std::vector<std::vector<std::vector<float>>>>(
      "splatMap", [](const M& s) { return s.splatMap.Cells(); },
      [](M& s, const std::vector<std::vector<std::vector<float>>>& v) { s.splatMap = FloatGrid::FromCells(v); });
  t.Field("brushStrength", &M::brushStrength);
  t.Field("brushSize", &M::brushSize);
  t.Field("myBrushSize", &M::myBrushSize);
  t.Field("myBrushHight", &M::myBrushHight);
  t.Field("terrainHeight", &M::terrainHeight);
  t.Field("flattenHeight", &M::flattenHeight);
  t.Field("AutoSaveTerrainOnExit", &M::AutoSaveTerrainOnExit);
  t.Field("LoadTerrainDataOnStart", &M::LoadTerrainDataOnStart);
  t.Field("ClearTerrainDataOnStart", &M::ClearTerrainDataOnStart);
  t.Field("mouseOver", &M::mouseOver);
  t.Field("Waters", &M::Waters);
  t.Field("intText", &M::intText);
  t.Field("brushSelection", &M::brushSelection);
  t.Field("splatPaintSelection", &M::splatPaintSelection);
  t.Field("browseUser", &M::browseUser);

  t.Method("ResolutionSetter", &M::ResolutionSetter);
  t.StaticMethod("GenerateBrush",
                 [](const Texture2D* image, int size) { return MainScript::GenerateBrush(image, size).Rows(); });
  t.StaticMethod("ResizeBrush", [](const Texture2D* source, int width, int height, FilterMode mode) {
    return MainScript::ResizeBrush(source, width, height, mode);
  });
  t.Method("ChangeBrushSize", &M::ChangeBrushSize);
  t.Method("SetBrush", &M::SetBrush);
  t.Method("SetPaint", &M::SetPaint);
  t.Method("AdjustStrength", &M::AdjustStrength);
  t.Method("AdjustTerrainTarget", &M::AdjustTerrainTarget);
  t.Method("AdjustFlattenTarget", &M::AdjustFlattenTarget);
  t.Method("ModifyTerrain", &M::ModifyTerrain);
  t.Method("CreateTerrain", &M::CreateTerrain);
  t.Method("ClearTerrain", &M::ClearTerrain);
  t.Method("ResetTerrain", &M::ResetTerrain);
  t.Method("TaiTerrainHight", &M::TaiTerrainHight);
  t.Method("SetEditValues", &M::SetEditValues);
  t.Method("GetCurrentTerrain", &M::GetCurrentTerrain);
  t.Method("GetCurrentTerrainData", &M::GetCurrentTerrainData);
  t.Method("GetCurrentTerrainWidth", &M::GetCurrentTerrainWidth);
  t.Method("GetCurrentTerrainHeight", &M::GetCurrentTerrainHeight);
  t.Method("GetTerrainSize", &M::GetTerrainSize);
  // GetTerrainAtObject and GetBrowseCamera are static in C++ but registered as instance methods;
  // the unnamed first parameter takes the instance and ignores it.
  t.Method("GetTerrainAtObject", [](const M&, GameObject* object) { return MainScript::GetTerrainAtObject(object); });
  t.Method("GetBrowseCamera", [](const M&) { return MainScript::GetBrowseCamera(); });
  t.Method("IsMouseOver", &M::IsMouseOver);
  t.Method("IsMouseOut", &M::IsMouseOut);
  t.Method("EndProgram", &M::EndProgram);
  t.Method("SaveTerrainDataControl",
           [](M& s, const std::string& name, ValueFunction action1, ValueFunction action) {
             // The return type is spelled out because the two branches return different things, an
             // empty callback and a lambda.
             auto wrap = [](ValueFunction f) -> MainScript::SavedCallback {
               // An absent script function becomes an empty callback, not a wrapper around
               // nothing, so the receiver can still test whether there is something to call.
               if (!f) return {};
               // The script function is moved into the closure, so it lives as long as the
               // callback does and not just for this call.
               return [f = std::move(f)](const std::string& file, const std::string& folder) {
                 std::array<Value, 2> arguments{Value(file), Value(folder)};
                 f(std::span<const Value>(arguments.data(), arguments.size()));
               };
             };
             s.SaveTerrainDataControl(name, wrap(std::move(action1)), wrap(std::move(action)));
           });
  t.Method("LoadTerrainControl", &M::LoadTerrainControl);
}

// ---- Lifecycle ---------------------------------------------------------------------------------

void MainScript::Awake() {
  // Comes first because ChangeBrushSize scales by _hightmapResolution, and CreateTerrain uses all
  // the resolutions set here.
  ResolutionSetter();
  RefreshBrush();
  // The stored brushSize goes in as a requested size and is replaced by the scaled one; at the
  // default resolution of 1025 the two are equal.
  ChangeBrushSize(static_cast<float>(brushSize));
  FindTerrain();
  if (!targetTerrain) {
    CreateTerrain();
    // CreateTerrain does not set targetTerrain, so the active terrain is looked up again.
    FindTerrain();
  }
}

void MainScript::OnEnable() {
  // Data that is already assigned is kept; the target's data only fills an empty reference.
  if (!terrainData && targetTerrain) terrainData = Ref<TerrainData>(targetTerrain->terrainData());
  flattenHeight = 20.0f;
}

void MainScript::Start() {
  terrainData = Ref<TerrainData>(targetTerrain ? targetTerrain->terrainData() : nullptr);
  // Clearing comes before the tray is laid out, since TaiTerrainHight reads the map resolution and
  // the terrain height from the data that this may change.
  if (ClearTerrainDataOnStart) ClearTerrain();
  RefreshBrush();
  FindTerrain();
  // With no mode name set, a press changes nothing until a command chooses one.
  myMessage.clear();
  TaiTerrainHight();
}

void MainScript::Update() {
  // This return also skips the brush refresh and the keys below, not just the editing.
  if (!isTerrain || IsTouchedUI()) return;
  UpdateBrushOutline();

  const bool touched = Input::touchCount() > 0 && Input::GetTouch(0).phase != TouchPhase::Ended &&
                       Input::GetTouch(0).phase != TouchPhase::Canceled;
  const bool held = Input::GetMouseButton(0) || touched;
  Camera* camera = held ? Camera::main() : nullptr;
  if (camera) {
    // As long as there is any touch its position wins over the mouse, even if it was the mouse
    // button that counted as the press.
    const glm::vec2 pointer = Input::touchCount() > 0 ? Input::GetTouch(0).position : Input::mousePosition();
    const Ray ray = camera->ScreenPointToRay(pointer);
    RaycastHit hit;
    // Only an object named exactly "Terrain" can be edited; a press that meets anything else first
    // does nothing.
    if (Physics::Raycast(ray.origin, ray.direction, hit) && hit.transform &&
        hit.transform->gameObject()->name() == "Terrain") {
      if (Terrain* terrain = hit.transform->gameObject()->GetComponent<Terrain>()) {
        // The order matters: SetEditValues reads targetTerrain and not its argument, and
        // GetTerrainCoordinates needs the map size that SetEditValues stores.
        targetTerrain = Ref<Terrain>(terrain);
        SetEditValues(terrain);
        const auto [x, z] = GetTerrainCoordinates(hit);
        ModifyTerrain(x, z);
      }
    }
  }

  // Picks up changes made directly to the selectedBrush or brushSize fields. If brushSize changed
  // since the last build, ModifyTerrain has turned this frame's brush edit away, and the next
  // frame works with the new grid.
  RefreshBrush();

  if (Input::GetKey(KeyCode::P)) {
    // Uses the remembered names and does not look at LoadTerrainDataOnStart.
    LoadTerrainAlpha(savedTerrainAlphaName + ".base");
    LoadTerrain(savedTerrainName + ".base");
  }
  if (Input::GetKey(KeyCode::C)) RecenterCamera();
  (void)Input::GetKey(KeyCode::O);  // read, bound to nothing
}

// ---- Brushes -----------------------------------------------------------------------------------

void MainScript::ResolutionSetter() {
  _alphamapTextureResolution = _baseDetailResolutions;
  _baseMapTextureResolution = _baseDetailResolutions;
  _detailResolution = _baseDetailResolutions;
  // Height samples sit on the corners of the cells, so 1024 cells along a side need 1025 samples.
  _hightmapResolution = _baseDetailResolutions + 1;
}

RenderTexture* MainScript::ScaleTexture(const Texture2D* source, int width, int height, FilterMode) {
  auto* target = Object::New<RenderTexture>(width, height);
  // The caller receives a target to destroy only on success; after a failed draw it is destroyed
  // here.
  if (!Graphics::Blit(source, target)) {
    Object::DestroyImmediate(target);
    return nullptr;
  }
  return target;
}

Texture2D* MainScript::ResizeBrush(const Texture2D* source, int width, int height, FilterMode mode) {
  if (!source || source->width() == 0 || source->height() == 0) {
    Debug::LogError("MainScript.ResizeBrush: the brush image is missing or empty");
    return nullptr;
  }
  if (width < 1 || height < 1 || width > Texture2D::kMaxSize || height > Texture2D::kMaxSize) {
    Debug::LogError("MainScript.ResizeBrush: the size " + std::to_string(width) + " × " + std::to_string(height) +
                    " is outside 1 … " + std::to_string(Texture2D::kMaxSize));
    return nullptr;
  }
  // ScaleTexture makes its own target the active one, so the previous target is remembered and put
  // back below.
  RenderTexture* previous = RenderTexture::active();
  RenderTexture* target = ScaleTexture(source, width, height, mode);
  if (!target) return nullptr;
  auto* result = Object::New<Texture2D>(width, height);
  // Reads from the active target, so it has to run before the previous one is restored.
  result->ReadPixels(Rect{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)}, 0, 0, true);
  result->Apply();
  // Restored before the temporary target is destroyed, so that the active target is not one that
  // no longer exists.
  RenderTexture::SetActive(previous);
  Object::DestroyImmediate(target);
  return result;
}

FloatGrid MainScript::GenerateBrush(const Texture2D* image, int size) {
  if (!image || size < 1) return {};
  Texture2D* scaled = ResizeBrush(image, size, size, FilterMode::Trilinear);
  if (!scaled) return {};
  FloatGrid grid(size, size);
  const auto pixels = scaled->GetRawTextureData();
  // The image was resized to size × size with four bytes per pixel, so grid value i comes from the
  // bytes starting at i × 4.
  for (std::size_t i = 0; i < grid.values.size(); ++i) {
    const float r = pixels[i * 4] / 255.0f, g = pixels[i * 4 + 1] / 255.0f, b = pixels[i * 4 + 2] / 255.0f;
    // The second division by 255 makes the values small enough to be steps per frame. A white
    // pixel gives 1/255, about 0.0039; at strength 1 that raises a terrain 600 high by about 2.35
    // units in one frame.
    grid.values[i] = (0.299f * r + 0.587f * g + 0.114f * b) / 255.0f;
  }
  Object::DestroyImmediate(scaled);
  return grid;
}

Texture2D* MainScript::SelectedBrushImage() const {
  // The list size is cast to int so that the comparison stays signed. The result can also be null
  // for a valid index whose slot holds no image.
  if (selectedBrush < 0 || selectedBrush >= static_cast<int>(brushTexture.size())) return nullptr;
  return brushTexture[static_cast<std::size_t>(selectedBrush)].get();
}

void MainScript::RefreshBrush() {
  const Texture2D* image = SelectedBrushImage();
  const std::int64_t id = image ? image->GetInstanceID() : -1;
  // The image's identity and the size are the whole key, so new pixels in the same image do not
  // cause a rebuild. The built size starts at -1, which makes the first call build for any
  // brushSize of 0 or more.
  if (id == m_brush_image_id && brushSize == m_brush_built_size) return;
  brush = GenerateBrush(image, brushSize);
  // Recorded even when the build gave an empty grid, so a bad image or size is not tried and
  // logged again on each frame.
  m_brush_image_id = id;
  m_brush_built_size = brushSize;
}

void MainScript::ChangeBrushSize(float size) {
  // The unscaled size is kept for the outline, while brushSize counts height-map samples.
  myBrushSize = size;
  brushSize = ScaleBrushSize(Trunc(size), _hightmapResolution);
  RefreshBrush();
}

void MainScript::SetBrush(int index) {
  // An index outside the list is stored all the same. RefreshBrush then builds an empty brush, and
  // the size check in ModifyTerrain holds back brush edits until a valid index arrives; "Set
  // Height" needs no brush and still works.
  selectedBrush = index;
  if (!SelectedBrushImage())
    Debug::LogWarning("MainScript.SetBrush: no brush image at index " + std::to_string(index) + " of " +
                      std::to_string(brushTexture.size()) + "; edits wait for a valid brush");
  RefreshBrush();
}

// Not checked here, because the number of layers belongs to the terrain being painted;
// ModifyTerrain checks it on each edit.
void MainScript::SetPaint(int index) { selectedSplatPaint = index; }
void MainScript::AdjustStrength(float value) { brushStrength = value; }
void MainScript::AdjustTerrainTarget(float value) {
  // In the same units as _terrainHeight; ModifyTerrain divides the two to get a normalised level.
  terrainHeight = value;
  flattenHeight = value;
}
void MainScript::AdjustFlattenTarget(float value) { flattenHeight = value; }

void MainScript::UpdateBrushOutline() {
  GameObject* outline = brushOutliner.get();
  if (!outline || setRenderPipeline == RenderPipeline::Standard) return;
  myBrushHight = 2.0f * static_cast<float>(_terrainHeight);
  if (setRenderPipeline == RenderPipeline::URP) {
    // The URP outline has its height on the z axis and also shows the brush image; the HDRP one
    // below has its height on y and gets only a scale.
    outline->transform()->SetLocalScale({myBrushSize, myBrushSize, myBrushHight});
    if (auto* renderer = outline->GetComponent<MeshRenderer>(); renderer && renderer->material())
      renderer->material()->SetMainTexture(SelectedBrushImage());
  } else {
    outline->transform()->SetLocalScale({myBrushSize, myBrushHight, myBrushSize});
  }
}

// ---- Editing -----------------------------------------------------------------------------------

std::pair<int, int> MainScript::GetTerrainCoordinates(const RaycastHit& hit) const {
  const TerrainData* data = EditedData();
  if (!data || !targetTerrain) return {0, 0};
  const glm::vec3 origin = targetTerrain->GetPosition();
  const glm::vec3 size = data->size();
  const int half = brushSize / 2;
  // With the origin at 0, a width of 1000, 1025 samples and a brush of 100, a hit at x = 500 gives
  // 512.5, cut to 512, less 50 = 462. A hit at x = 10 gives 10 - 50 = -40; negative corners are
  // expected, and ModifyTerrain clips them. If the terrain size is 0 the quotient is infinite or
  // not a number, which Trunc turns into a valid int.
  const int x = Trunc(static_cast<double>((hit.point.x - origin.x) / size.x * terrainHeightMapWidth)) - half;
  const int z = Trunc(static_cast<double>((hit.point.z - origin.z) / size.z * terrainHeightMapHeight)) - half;
  return {x, z};
}

// The neighbours are added in the order below, up, right, left (the order fixes the rounding).
float MainScript::GetSurroundingHeights(const FloatGrid& grid, int r, int c) {
  // Averages the cell with those of its four neighbours that lie inside the grid: five values in
  // the interior, four on an edge, three in a corner when the grid is at least 2 × 2. The grid is
  // the clipped brush window, so samples just outside the window do not count. A lone 1.0 among
  // zeros averages to 0.2.
  const float* at = grid.values.data() + static_cast<std::size_t>(r) * grid.columns + c;
  float sum = *at;
  int n = 1;
  if (r + 1 < grid.rows) sum += at[grid.columns], ++n;
  if (r > 0) sum += at[-grid.columns], ++n;
  if (c + 1 < grid.columns) sum += at[1], ++n;
  if (c > 0) sum += at[-1], ++n;
  return sum / static_cast<float>(n);
}

void MainScript::ModifyTerrain(int x, int z) {
  if (mouseOver) return;
  TerrainData* data = EditedData();
  if (!data) return;
  const int resolution = data->heightmapResolution();

  // Works on the whole map and ignores the brush and the position, so it comes before the brush
  // checks.
  if (myMessage == "Set Height") {
    // Heights are stored as a fraction of the terrain's height: 150 on a terrain 600 high gives
    // 0.25.
    const float level = terrainHeight / static_cast<float>(_terrainHeight);
    heights.rows = heights.columns = resolution, heights.layers = 1;
    heights.values.assign(static_cast<std::size_t>(resolution) * resolution, level);
    data->SetHeights(0, 0, resolution, resolution, heights.values);
    // Cleared so that the fill happens once and not on each frame of the press.
    myMessage.clear();
    return;
  }

  // The brush window clipped to a map of `size` samples a side: origin, width and height.
  const int side = brushSize;
  // The loops below index the brush as side × side, so a grid that is empty or was built for
  // another size must stop here.
  if (side < 1 || brush.rows != side || brush.columns != side) return;
  const int x0 = std::max(x, 0), z0 = std::max(z, 0);
  // With x = -40 the window starts at sample 0 and dx is 40, so brush column 40 lies over sample 0
  // and the shape is cut, not shifted.
  const int dx = x0 - x, dz = z0 - z;  // brush elements cut off by the lower edges
  auto extent = [](int from, int to_exclusive, int size) {
    // A window from 1000 to 1100 on a map of 1025 keeps 25 samples; one wholly past an edge gives
    // a negative length, which becomes 0.
    return static_cast<int>(std::clamp<long long>(std::min<long long>(to_exclusive, size) - from, 0, size));
  };
  // Held in 64 bits because Trunc can return a corner close to the largest int, where adding the
  // side would overflow.
  const long long x_end = static_cast<long long>(x) + side, z_end = static_cast<long long>(z) + side;
  const float k = brushStrength;

  if (myMessage == "Paint") {
    const int layers = data->alphamapLayers();
    // Must hold before the loop, which uses the layer as an index into each cell.
    if (selectedSplatPaint < 0 || selectedSplatPaint >= layers) {
      Debug::LogWarning("MainScript.ModifyTerrain: no texture layer " + std::to_string(selectedSplatPaint) +
                        " to paint (the terrain has " + std::to_string(layers) + ")");
      return;
    }
    const int size = data->alphamapResolution();
    const int w = extent(x0, static_cast<int>(std::min<long long>(x_end, size)), size);
    const int h = extent(z0, static_cast<int>(std::min<long long>(z_end, size)), size);
    if (w == 0 || h == 0) return;
    splatMap.rows = h, splatMap.columns = w, splatMap.layers = layers;
    splatMap.values = data->GetAlphamaps(x0, z0, w, h);
    for (int r = 0; r < h; ++r) {
      // Starts at the first brush value that survives the clipping; r and c count from the corner
      // of the clipped window, while the brush still has its full side.
      const float* b = brush.values.data() + static_cast<std::size_t>(r + dz) * side + dx;
      float* cell = splatMap.values.data() + static_cast<std::size_t>(r) * w * layers;
      for (int c = 0; c < w; ++c, cell += layers) {
        // The factor offsets the tiny brush values: white at strength 1 adds about 7.84. A layer
        // at weight 0 in a cell that summed to 1 then ends at 7.84 / 8.84, about 0.89, after the
        // division below.
        cell[selectedSplatPaint] += b[c] * k * 2000.0f;
        float sum = 0.0f;
        for (int l = 0; l < layers; ++l) sum += cell[l];
        // Written as a negated test so that a not-a-number sum is caught too. Such a cell skips
        // the division, which would otherwise be by zero or by a meaningless sum.
        if (!(sum > 0.0f) || !std::isfinite(sum)) continue;  // nothing to share out
        for (int l = 0; l < layers; ++l) cell[l] /= sum;
      }
    }
    data->SetAlphamaps(x0, z0, w, h, splatMap.values);
    // The update goes through the terrain only if it shows the edited data; terrainData may be set
    // to data that the target does not use, which is then synchronised directly.
    if (targetTerrain && targetTerrain->terrainData() == data)
      targetTerrain->Flush();
    else
      data->SyncAlphamaps();
    return;
  }

  // Clipped again, since the height map has its own resolution: with the defaults 1025 samples a
  // side against 1024 for the weights.
  const int w = extent(x0, static_cast<int>(std::min<long long>(x_end, resolution)), resolution);
  const int h = extent(z0, static_cast<int>(std::min<long long>(z_end, resolution)), resolution);
  if (w == 0 || h == 0) return;
  heights.rows = h, heights.columns = w, heights.layers = 1;
  heights.values = data->GetHeights(x0, z0, w, h);

  enum class Mode { Raise, Lower, Flatten, Smooth } mode;
  // An empty or unknown mode name returns before anything is written to the terrain.
  if (myMessage == "Raise")
    mode = Mode::Raise;
  else if (myMessage == "Lower")
    mode = Mode::Lower;
  else if (myMessage == "Flatten")
    mode = Mode::Flatten;
  else if (myMessage == "Smooth")
    mode = Mode::Smooth;
  else
    return;

  const float level = terrainHeight / static_cast<float>(_terrainHeight);
  std::vector<float> averages;
  // The averages are all taken before any height changes. Computed inside the loop below, they
  // would mix in neighbours already smoothed, and the result would depend on the scan order.
  if (mode == Mode::Smooth) {
    averages.resize(heights.values.size());
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) averages[static_cast<std::size_t>(r) * w + c] = GetSurroundingHeights(heights, r, c);
  }
  for (int r = 0; r < h; ++r) {
    const float* b = brush.values.data() + static_cast<std::size_t>(r + dz) * side + dx;
    float* row = heights.values.data() + static_cast<std::size_t>(r) * w;
    switch (mode) {
      case Mode::Raise:
        for (int c = 0; c < w; ++c) row[c] += b[c] * k;
        break;
      case Mode::Lower:
        for (int c = 0; c < w; ++c) row[c] -= b[c] * k;
        break;
      case Mode::Flatten:
        // Here the brush value limits the step instead of being added, so the height settles on
        // the level: from 0.249 towards 0.25 with a step of 0.0039 it lands on 0.25 exactly.
        for (int c = 0; c < w; ++c) row[c] = MoveTowards(row[c], level, b[c] * k);
        break;
      case Mode::Smooth: {
        const float* a = averages.data() + static_cast<std::size_t>(r) * w;
        for (int c = 0; c < w; ++c) row[c] = MoveTowards(row[c], a[c], b[c] * k);
        break;
      }
    }
  }
  data->SetHeights(x0, z0, w, h, heights.values);
}

// ---- Creation and the tray ---------------------------------------------------------------------

void MainScript::CreateTerrain() {
  auto* data = Object::New<TerrainData>();
  data->SetHeightmapResolution(_hightmapResolution);
  data->SetSize({static_cast<float>(_terrainWidth), static_cast<float>(_terrainHeight),
                 static_cast<float>(_terrainLength)});
  data->SetBaseMapResolution(_baseMapTextureResolution);
  data->SetAlphamapResolution(_alphamapTextureResolution);
  // The new terrain is not stored in targetTerrain; call FindTerrain afterwards, as Awake does.
  Terrain::CreateTerrainGameObject(data);
}

void MainScript::ClearTerrain() {
  // Works on terrainData alone and does not fall back to the target's data. It writes no heights
  // itself; Start and ResetTerrain lay the tray out afterwards.
  TerrainData* data = terrainData.get();
  if (!data) {
    Debug::LogWarning("MainScript.ClearTerrain: no terrain data to clear");
    return;
  }
  data->SetHeightmapResolution(_hightmapResolution);
  data->SetSize({static_cast<float>(_terrainWidth), static_cast<float>(_terrainHeight),
                 static_cast<float>(_terrainLength)});
  data->SetBaseMapResolution(_baseMapTextureResolution);
  data->SetAlphamapResolution(_alphamapTextureResolution);
  data->SetDetailResolution(_detailResolution, _detailResolutionPerPatch);
}

void MainScript::ResetTerrain() {
  myMessage = "Set Height";
  // Without a target the data already held is kept, and ClearTerrain works on that.
  if (targetTerrain) terrainData = Ref<TerrainData>(targetTerrain->terrainData());
  if (ClearTerrainDataOnStart) ClearTerrain();
  RefreshBrush();
  // Has to precede the tray layout, which writes to the data of targetTerrain.
  FindTerrain();
  TaiTerrainHight();
  myMessage.clear();
}

void MainScript::TaiTerrainHight() {
  TerrainData* data = targetTerrain ? targetTerrain->terrainData() : nullptr;
  if (!data) return;
  const int r = data->heightmapResolution();
  FloatGrid tray(r, r);
  // Puts the sand 20 units up, as a fraction of the data's own height: 20 / 600 is about 0.033.
  const float plateau = 20.0f / data->size().y;
  // Fills the samples 1 … r - 2 both ways and leaves a border one sample wide at 0, which forms
  // the rim of the tray: at 1025 the plateau is 1023 × 1023. For r of 2 or less the loop does not
  // run.
  for (int row = 1; row <= r - 2; ++row)
    std::fill_n(tray.values.begin() + static_cast<std::size_t>(row) * r + 1, r - 2, plateau);
  Debug::Log("=================设置地形高度");
  data->SetHeights(0, 0, r, r, tray.values);
}

// Replaces whatever terrain an earlier press had selected; the target becomes null when there is
// no active terrain.
void MainScript::FindTerrain() { targetTerrain = Ref<Terrain>(Terrain::activeTerrain()); }

void MainScript::SetEditValues(Terrain*) {
  // The argument is ignored, so targetTerrain must already point to the terrain that was hit.
  TerrainData* data = targetTerrain ? targetTerrain->terrainData() : nullptr;
  terrainData = Ref<TerrainData>(data);
  terrainHeightMapWidth = terrainHeightMapHeight = data ? data->heightmapResolution() : 0;
}

// ---- Queries -----------------------------------------------------------------------------------

TerrainData* MainScript::EditedData() const {
  // Data set explicitly comes first, so edits can go to data that the target does not show;
  // GetCurrentTerrainData below looks at the target alone.
  if (TerrainData* data = terrainData.get()) return data;
  return targetTerrain ? targetTerrain->terrainData() : nullptr;
}

TerrainData* MainScript::GetCurrentTerrainData() const {
  return targetTerrain ? targetTerrain->terrainData() : nullptr;
}

int MainScript::GetCurrentTerrainWidth() const {
  const TerrainData* data = GetCurrentTerrainData();
  // Counted in height-map samples, not world units; GetTerrainSize gives the world size.
  return data ? data->heightmapResolution() : 0;
}

// The height map is square, so one resolution answers for both sides.
int MainScript::GetCurrentTerrainHeight() const { return GetCurrentTerrainWidth(); }

glm::vec3 MainScript::GetTerrainSize() const {
  const TerrainData* data = GetCurrentTerrainData();
  return data ? data->size() : glm::vec3(0.0f);
}

Terrain* MainScript::GetTerrainAtObject(GameObject* object) {
  return object ? object->GetComponent<Terrain>() : nullptr;
}

GameObject* MainScript::GetBrowseCamera() { return GameObject::Find(kBrowseCameraName); }

void MainScript::EndProgram() { Application::Quit(); }

void MainScript::RecenterCamera() {
  if (GameObject* camera = GameObject::Find("Main Camera")) {
    // Fixed numbers that do not follow the terrain fields: x = 500 is the middle of the default
    // width of 1000 when the terrain starts at 0.
    camera->transform()->SetPosition({500.0f, 600.0f, -280.0f});
    camera->transform()->SetEulerAngles({45.0f, 0.0f, 0.0f});
  }
}

bool MainScript::IsTouchedUI() const {
  // The interface's touch test: the pointer, or on mobile the first touch, over a UI object.
  return UIManager::IsTouchedUI();
}

}  // namespace sandtray
