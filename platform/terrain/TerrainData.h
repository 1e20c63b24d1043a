#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/scene/Object.h"
#include "platform/scene/TypeBuilder.h"
#include "platform/terrain/TerrainLayer.h"

namespace sandtray {

// What changed in a terrain's data, for the colliders and renderers that follow it. A height
// window names the samples written (columns x … x + width − 1, rows y … y + height − 1).
struct TerrainChange {
  enum class Kind {
    Heights,     // samples of the height map were written (and synced)
    Layout,      // resolution or size changed: shapes and textures are made anew
    Alphamaps,   // the weight map was flushed
    Destroyed,   // the data is going away
  };
  Kind kind = Kind::Heights;
  int x = 0, y = 0, width = 0, height = 0;
};

class TerrainData;

// A whole height map or weight map filled in order from a source (a file being read), checked a
// stretch at a time while that stretch is still in the cache, for the terrain to take whole with
// TerrainData::AdoptHeights / AdoptAlphamaps without checking it again and without copying it.
// The source writes into Room() and hands the values over with Accept(); heights are clamped to
// 0 … 1 as they are accepted, and a value that is not finite (NaN or an infinity) is refused.
//
// A fill made from a terrain that holds a spare buffer of the map's size (the map its last adopt
// replaced) fills that buffer instead of a new one: repeated loads neither allocate nor clear.
// A fill that is not adopted gives the buffer back to the terrain when it ends, its contents
// unspecified; the terrain's live maps are never touched by a fill.
class TerrainMapFill {
 public:
  enum class Map { Heights, Alphamaps };

  // A fill of the size `data`'s map has now (R × R heights, or A × A × layers weights), in the
  // terrain's spare buffer when it has one of that size.
  TerrainMapFill(TerrainData& data, Map map);
  // The same in a new buffer, for a terrain that is not to be changed.
  TerrainMapFill(const TerrainData& data, Map map);
  TerrainMapFill(TerrainMapFill&&) = default;
  TerrainMapFill& operator=(TerrainMapFill&&) = default;
  ~TerrainMapFill();

  Map map() const { return m_map; }
  // The map's resolution and layers (1 for heights) when the fill was made.
  int resolution() const { return m_resolution; }
  int layers() const { return m_layers; }
  std::size_t expected() const { return m_expected; }
  std::size_t filled() const { return m_filled; }
  bool complete() const { return m_filled == m_expected; }

  // Space for the next values, in the map's own buffer: min(a cache-sized stretch, the values
  // still missing) floats, empty once complete. Its contents are unspecified until written.
  std::span<float> Room();
  // Checks the first `count` values written into Room() and counts them in. False when one is
  // not finite: nothing of that stretch is counted, and bad_index() / bad_value() say which
  // value of the map it was. Throws std::invalid_argument for more values than Room() gave.
  bool Accept(std::size_t count);
  std::size_t bad_index() const { return m_bad_index; }
  float bad_value() const { return m_bad_value; }

 private:
  friend class TerrainData;
  static constexpr std::size_t kStretch = 32 * 1024;  // 128 KiB of floats

  Map m_map;
  Ref<TerrainData> m_owner;  // whose spare the buffer was, to give back when not adopted
  std::size_t m_expected;
  int m_resolution;  // of the map when the fill was made, checked again when it is adopted
  int m_layers;
  std::vector<float> m_values;  // the whole map; values [0, m_filled) are checked
  std::size_t m_filled = 0;
  std::size_t m_bad_index = 0;
  float m_bad_value = 0.0f;
};

// A terrain's height map and texture-weight map. Heights are normalised (0 … 1 of size.y) and kept
// row by row: sample [row, column] lies at world offset (column × size.x / (R − 1), height ×
// size.y, row × size.z / (R − 1)) from the terrain's corner, R the height-map resolution. Weights
// are kept as [row, column, layer] over an A × A grid (A the alphamap resolution) with one weight
// per terrain layer.
//
// Windows are rectangles given by their lower corner (xBase = column, yBase = row) and size; a
// window that reaches outside the map is refused with std::out_of_range naming the window and
// the map, and nothing is written. Written heights are clamped to 0 … 1; a value that is not a
// number refuses the whole window (std::invalid_argument). Main thread only.
class TerrainData final : public Object {
  SANDTRAY_TYPE(TerrainData, Object)

 public:
  static constexpr int kMinHeightmapResolution = 33;
  static constexpr int kMaxHeightmapResolution = 4097;
  static constexpr int kMinAlphamapResolution = 16;
  static constexpr int kMaxAlphamapResolution = 4096;

  TerrainData();

  // Resolution and size. Setting the height-map resolution rounds it to the nearest 2^n + 1 in
  // 33 … 4097 and makes the map flat at 0, even when the value does not change.
  int heightmapResolution() const { return m_resolution; }
  void SetHeightmapResolution(int resolution);
  const glm::vec3& size() const { return m_size; }
  // Negative extents are taken as their absolute value.
  void SetSize(const glm::vec3& size);
  // World units between neighbouring samples (x, z) and of a height of 1 (y).
  glm::vec3 heightmapScale() const;
  int baseMapResolution() const { return m_base_map_resolution; }
  void SetBaseMapResolution(int resolution);
  int detailResolution() const { return m_detail_resolution; }
  int detailResolutionPerPatch() const { return m_detail_resolution_per_patch; }
  void SetDetailResolution(int resolution, int per_patch);

  // Heights.
  // The window's samples, `height` rows of `width` values.
  std::vector<float> GetHeights(int x_base, int y_base, int width, int height) const;
  // Writes `heights` (rows of `width` values; heights.size() must be width × height) and tells
  // the colliders at once.
  void SetHeights(int x_base, int y_base, int width, int height, std::span<const float> heights);
  // As SetHeights, but the colliders hear of it only at SyncHeightmap (many windows in a frame).
  void SetHeightsDelayLOD(int x_base, int y_base, int width, int height, std::span<const float> heights);
  void SyncHeightmap();
  // Takes a complete fill of the whole height map as the map, without a copy, and tells the
  // colliders at once: the map's storage moves to the fill's buffer, and the Heights change of
  // the whole map is the followers' cue to read heights().data() again (colliders read the map
  // in place). The values are not checked again. The replaced map is kept as the spare buffer
  // the next fill of this size fills. Throws std::invalid_argument, leaving the map as it was,
  // for a fill that is incomplete, of the weight map, or made for another resolution.
  void AdoptHeights(TerrainMapFill&& fill);
  // The sample's height in world units above the terrain's corner; coordinates are clamped.
  float GetHeight(int x, int y) const;
  // The height in world units at normalised position (u along x, v along z, 0 … 1), bilinear.
  float GetInterpolatedHeight(float u, float v) const;
  // All samples, row by row (R × R).
  const std::vector<float>& heights() const { return m_heights; }

  // Weights.
  int alphamapResolution() const { return m_alphamap_resolution; }
  // Clamped to 16 … 4096; the weights start again at the first layer's full weight.
  void SetAlphamapResolution(int resolution);
  int alphamapWidth() const { return m_alphamap_resolution; }
  int alphamapHeight() const { return m_alphamap_resolution; }
  int alphamapLayers() const { return static_cast<int>(m_layers.size()); }
  const std::vector<Ref<TerrainLayer>>& terrainLayers() const { return m_layers; }
  // Keeps the weights of layers that stay at their index; a first layer starts at full weight.
  void SetTerrainLayers(std::vector<Ref<TerrainLayer>> layers);
  // The window's weights, [row][column][layer] (height × width × layers values).
  std::vector<float> GetAlphamaps(int x, int y, int width, int height) const;
  // Writes the weights; renderers see them after the terrain's Flush (or SyncAlphamaps).
  void SetAlphamaps(int x, int y, int width, int height, std::span<const float> weights);
  void SyncAlphamaps();
  // Takes a complete fill of the whole weight map as the map, without a copy, keeping the
  // replaced map as the spare buffer the next fill of this size fills; renderers see it after the
  // terrain's Flush (or SyncAlphamaps). Throws std::invalid_argument, leaving the map as
  // it was, for a fill that is incomplete, of the height map, or made for another resolution or
  // number of layers.
  void AdoptAlphamaps(TerrainMapFill&& fill);
  const std::vector<float>& alphamaps() const { return m_alphamaps; }
  // Counts writes: a renderer compares it with the count it last drew.
  std::uint64_t alphamapVersion() const { return m_alphamap_version; }
  std::uint64_t heightmapVersion() const { return m_heightmap_version; }

  // Followers (colliders, renderers), called in the order they were added.
  int AddChangeListener(std::function<void(const TerrainChange&)> listener);
  void RemoveChangeListener(int token);

 protected:
  void OnObjectDestroy() override;

 private:
  friend struct TypeBuilder<TerrainData>;
  friend class TerrainMapFill;
  void Write(const char* what, int x_base, int y_base, int width, int height, std::span<const float> heights);
  void Notify(const TerrainChange& change);
  void ResetAlphamaps();

  int m_resolution = 513;
  glm::vec3 m_size{1000.0f, 600.0f, 1000.0f};
  int m_base_map_resolution = 1024;
  int m_detail_resolution = 1024;
  int m_detail_resolution_per_patch = 32;
  int m_alphamap_resolution = 512;
  std::vector<float> m_heights;
  std::vector<float> m_alphamaps;
  // The maps the last adopts replaced, filled by the next load instead of new buffers: after the
  // first load a terrain holds one more map of each kind (for the default 1025² heights and
  // 1024² × 4 weights, 4.2 MB and 16.8 MB). Dropped when the map's size changes.
  std::vector<float> m_spare_heights;
  std::vector<float> m_spare_alphamaps;
  std::vector<Ref<TerrainLayer>> m_layers;
  std::uint64_t m_heightmap_version = 0;
  std::uint64_t m_alphamap_version = 0;
  // The window written since the last sync, empty when none.
  int m_dirty_x0 = 0, m_dirty_y0 = 0, m_dirty_x1 = -1, m_dirty_y1 = -1;

  struct Listener {
    int token;
    std::function<void(const TerrainChange&)> call;
  };
  std::vector<Listener> m_listeners;
  int m_next_token = 1;
};

}  // namespace sandtray
