#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "module/util/Utility.h"
#include "platform/assets/RenderTexture.h"
#include "platform/assets/Texture2D.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/terrain/Terrain.h"
#include "platform/terrain/TerrainData.h"
#include "platform/ui/Text.h"

namespace sandtray {

// Which variant of the brush outline the editor drives each frame.
enum class RenderPipeline { Standard = 0, URP = 1, HDRP = 2 };

// How an image is sampled when it is resampled. The engine's off-screen drawing filters
// trilinearly (with mipmaps) whatever the mode; the mode is kept so that calls read as written.
enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };

// A grid of floats kept row by row: `rows` × `columns` cells of `layers` values each
// (layers = 1 for heights and brushes). Cell [r, c] starts at (r × columns + c) × layers.
struct FloatGrid {
  int rows = 0;
  int columns = 0;
  int layers = 1;
  std::vector<float> values;

  FloatGrid() = default;
  FloatGrid(int rows_, int columns_, int layers_ = 1, float fill = 0.0f)
      : rows(rows_), columns(columns_), layers(layers_),
        values(static_cast<std::size_t>(rows_) * columns_ * layers_, fill) {}

  bool empty() const { return values.empty(); }
  float& at(int r, int c, int layer = 0) {
    return values[(static_cast<std::size_t>(r) * columns + c) * layers + layer];
  }
  float at(int r, int c, int layer = 0) const {
    return values[(static_cast<std::size_t>(r) * columns + c) * layers + layer];
  }
  // Nested lists for scripts: [row][column] (layers = 1) or [row][column][layer].
  std::vector<std::vector<float>> Rows() const;
  std::vector<std::vector<std::vector<float>>> Cells() const;
  static FloatGrid FromRows(const std::vector<std::vector<float>>& rows);
  static FloatGrid FromCells(const std::vector<std::vector<std::vector<float>>>& cells);
};

// The sand-tray editor, on the object "MainTerrain": builds the brush from a grey-scale image,
// turns a press on the terrain into height-map samples and applies the edit mode named by
// `myMessage` ("Raise", "Lower", "Flatten", "Smooth", "Paint", "Set Height") under the brush once
// per frame while the press lasts; prepares a fresh tray; saves and loads the terrain as a pair
// of files in the persistent data folder.
//
// Edits read and write only the brush window clipped to the maps (a window past an edge is cut,
// never read or written outside). Heights are normalised (0 … 1 of the terrain's height); the
// terrain data clamps what is written to that range.
//
// Terrain files: a folder "<persistent data>/<name>_<stamp>" holding "<name>_<stamp>.base" (the
// height map, R × R little-endian 32-bit floats, rows along z, columns along x) and
// "<name>_<stamp>Alpha.base" (the weight map, A × A × L floats, the layer varying fastest), no
// header. Each file is written to a temporary file in its folder, flushed to the disk and renamed
// over its name, so a reader sees the old file or the whole new one. A file whose length is not
// exactly what the terrain it is loaded into expects, or that holds a value that is not finite,
// is refused with an error naming the file and the sizes; the terrain is left as it was.
//
// Failures are logged, never thrown. Main thread only.
class MainScript final : public Behaviour {
  SANDTRAY_TYPE(MainScript, Behaviour)

 public:
  // Called with (file name without folder, full folder path) after a file was written.
  using SavedCallback = std::function<void(const std::string& file, const std::string& folder)>;
  // The local time the file stamp is made from; tests install a fixed one.
  using LocalClock = LocalDateTime (*)();

  MainScript() = default;

  // Lifecycle: Awake applies the resolutions, builds the brush and finds (or creates) the
  // terrain; OnEnable takes the data from the target and resets flattenHeight to 20; Start clears
  // the terrain when asked and lays out the tray; Update does the per-frame editing (nothing while
  // isTerrain is clear, or while the pointer is on the user interface).
  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void Update() override;

  // Commands.
  void ResolutionSetter();
  // A size × size grid of the resampled image's luma divided by 255 (values 0 … 1/255); row r is
  // the image's pixel row r from the bottom. Empty for a missing image or a size below 1.
  static FloatGrid GenerateBrush(const Texture2D* image, int size);
  // A new width × height image (owned by the object table) drawn from `source` through an
  // off-screen target. Null, with an error, for a missing or empty source or an invalid size.
  static Texture2D* ResizeBrush(const Texture2D* source, int width, int height, FilterMode mode);
  void ChangeBrushSize(float size);
  void SetBrush(int index);
  void SetPaint(int index);
  void AdjustStrength(float value);
  void AdjustTerrainTarget(float value);
  void AdjustFlattenTarget(float value);
  // Applies the current mode to the brush window whose lower corner is sample (x, z).
  void ModifyTerrain(int x, int z);
  void CreateTerrain();
  void ClearTerrain();
  void ResetTerrain();
  void TaiTerrainHight();
  void SetEditValues(Terrain* terrain);
  void IsMouseOver() { mouseOver = true; }
  void IsMouseOut() { mouseOver = false; }
  void EndProgram();

  // Terrain files. With AutoSaveTerrainOnExit set, writes the height file (then calls `action`)
  // and the weight file (then `action1`); a file that could not be written is logged, its
  // callback is not called and nothing after it is written. `name` must be a plain name (no
  // path separator, not "." or "..", no ".."); another is refused with an error.
  void SaveTerrainDataControl(const std::string& name, SavedCallback action1, SavedCallback action);
  // Remembers the names; with LoadTerrainDataOnStart set, loads heights from name + ".base" and
  // weights from alpha + ".base".
  void LoadTerrainControl(const std::string& name, const std::string& alpha);

  // Queries.
  Terrain* GetCurrentTerrain() const { return targetTerrain.get(); }
  TerrainData* GetCurrentTerrainData() const;
  int GetCurrentTerrainWidth() const;
  int GetCurrentTerrainHeight() const;
  glm::vec3 GetTerrainSize() const;
  static Terrain* GetTerrainAtObject(GameObject* object);
  // The walking camera object of the scene (found by the name kBrowseCameraName), or null.
  static GameObject* GetBrowseCamera();

  // The file stamp of a local time: year, month, day, hour, minute and second in decimal,
  // without leading zeros, run together (5 March 2024 09:07:04 gives "202435974").
  static std::string Stamp(const LocalDateTime& time);
  static void SetLocalClock(LocalClock clock);

  static constexpr const char* kBrowseCameraName = "BrowseCamera";

  // Fields, in the order scenes and scripts know them.
  RenderPipeline setRenderPipeline = RenderPipeline::Standard;
  bool isTerrain = false;
  Ref<GameObject> brushOutliner;
  std::string myMessage;
  std::string savedTerrainName;
  std::string savedTerrainAlphaName;
  Ref<Terrain> targetTerrain;
  Ref<TerrainData> terrainData;
  int _terrainWidth = 1000;
  int _terrainLength = 1000;
  int _terrainHeight = 600;
  int _detailResolutionPerPatch = 64;
  int _detailResolution = 1024;
  int _hightmapResolution = 1025;
  int _alphamapTextureResolution = 1024;
  int _baseMapTextureResolution = 1024;
  int _baseDetailResolutions = 1024;
  std::vector<Ref<Texture2D>> brushTexture;
  int selectedBrush = 0;
  int selectedSplatPaint = 0;
  int terrainHeightMapWidth = 0;
  int terrainHeightMapHeight = 0;
  FloatGrid heights;
  FloatGrid brush;
  FloatGrid splatMap;
  float brushStrength = 1.0f;
  int brushSize = 0;
  float myBrushSize = 0.0f;
  float myBrushHight = 0.0f;
  float terrainHeight = 0.0f;
  float flattenHeight = 20.0f;
  bool AutoSaveTerrainOnExit = false;
  bool LoadTerrainDataOnStart = false;
  bool ClearTerrainDataOnStart = false;
  bool mouseOver = false;
  Ref<GameObject> Waters;
  Ref<Text> intText;
  Ref<GameObject> brushSelection;
  Ref<GameObject> splatPaintSelection;
  Ref<GameObject> browseUser;

 private:
  friend struct TypeBuilder<MainScript>;

  // Press point to the lower corner of the brush window centred on it.
  std::pair<int, int> GetTerrainCoordinates(const RaycastHit& hit) const;
  static float GetSurroundingHeights(const FloatGrid& grid, int r, int c);
  // Draws `source` into a new width × height off-screen target and makes it the active one; the
  // caller destroys the target. Null, with an error, when the drawing failed.
  static RenderTexture* ScaleTexture(const Texture2D* source, int width, int height, FilterMode mode);
  void RecenterCamera();
  // The selected brush image, or null when selectedBrush is outside brushTexture.
  Texture2D* SelectedBrushImage() const;
  // Rebuilds `brush` from the selected image at brushSize when either changed since the last
  // build.
  void RefreshBrush();
  void UpdateBrushOutline();
  // Whether the current pointer (the mouse; on mobile platforms touch 0) is over a
  // user-interface object.
  bool IsTouchedUI() const;
  void FindTerrain();
  // The data being edited: terrainData, else the target terrain's.
  TerrainData* EditedData() const;

  bool SaveTerrain(const std::string& file, const SavedCallback& callback, const std::string& folder);
  bool SaveTerrainAlpha(const std::string& file, const SavedCallback& callback, const std::string& folder);
  void LoadTerrain(const std::string& file);
  void LoadTerrainAlpha(const std::string& file);
  // What both loads do first: refuse a name that is not plain, find (and make) the file's folder,
  // and give the terrain to load into, with `path` set; null (reported where it is an error)
  // when there is nothing to load.
  TerrainData* PrepareLoad(const std::string& file, const char* kind, const char* suffix, std::string& path) const;

  // What `brush` was last built from.
  std::int64_t m_brush_image_id = -1;
  int m_brush_built_size = -1;
};

}  // namespace sandtray
