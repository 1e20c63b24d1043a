/*
 * Stores a square map of heights as fractions 0 … 1 and a map of layer weights per cell, both row
 * by row, and tells listeners when they change. A height write is checked whole, stored, and added
 * to a dirty rectangle that SyncHeightmap reports once and clears. Weight writes only raise a
 * version until SyncAlphamaps is called. Whole maps arrive through TerrainMapFill: the caller
 * repeats Room and Accept until the buffer is full, then an Adopt call swaps it in and keeps the
 * old buffer as the spare for the next fill.
 */
#include "platform/terrain/TerrainData.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/runtime/Engine.h"

namespace sandtray {
namespace {

// Both ends are inclusive: Range(5, 3) reads "5 … 7", and a count of 0 ends one before its start.
// The sum is made in long long because from + count may not fit an int.
std::string Range(int from, int count) {
  return std::to_string(from) + " … " + std::to_string(static_cast<long long>(from) + count - 1);
}

// Refuses a window that is not wholly inside a map of `columns` × `rows`.
void CheckWindow(const char* what, const char* map, int x, int y, int width, int height, int columns, int rows) {
  if (width < 0 || height < 0)
    throw std::invalid_argument(std::string("TerrainData.") + what + ": the window's size " + std::to_string(width) +
                                " × " + std::to_string(height) + " is negative");
  // Added in long long, since an int sum could wrap to a negative end and pass the test below. An
  // empty window may start right at the map's end, as x = columns with width 0 still ends at
  // columns.
  const long long x_end = static_cast<long long>(x) + width, y_end = static_cast<long long>(y) + height;
  if (x < 0 || y < 0 || x_end > columns || y_end > rows)
    throw std::out_of_range(std::string("TerrainData.") + what + ": the window of columns " + Range(x, width) +
                            ", rows " + Range(y, height) + " reaches outside the " + map + " of " +
                            std::to_string(columns) + " × " + std::to_string(rows) + " (columns and rows 0 … " +
                            std::to_string(columns - 1) + ")");
}

// The index of the first value that is not a number, or values.size() when none is. Blocks of a
// fixed length let the compiler test many values at once (a window write is checked whole before
// anything is stored).
std::size_t FirstNaN(std::span<const float> values) {
  constexpr std::size_t kBlock = 32;
  std::size_t i = 0;
  for (; i + kBlock <= values.size(); i += kBlock) {
    std::uint32_t nan = 0;
    // Only NaN differs from itself. The subtraction turns a true test into 32 set bits, so one OR
    // over the block tells whether it holds a NaN without a branch per value.
    for (std::size_t k = 0; k < kBlock; ++k) nan |= 0u - static_cast<std::uint32_t>(values[i + k] != values[i + k]);
    // Leaves i at the start of the block, so the loop below finds the exact index. The same loop
    // handles the tail shorter than a block.
    if (nan) break;
  }
  for (; i < values.size(); ++i)
    if (std::isnan(values[i])) return i;
  return values.size();
}

// Checks `values` for a value that is not finite (its exponent bits all set), clamping them to
// 0 … 1 on the way when `clamp`; the index of the first such value, or values.size() when none is.
// Blocks of a fixed length let the compiler test and clamp many values at once; they are long
// enough that the one branch and the folding of the vector lanes each block ends with cost little
// beside the test, and on x86-64 the 8-lane form is chosen when the processor has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
std::size_t CheckFinite(std::span<float> values, bool clamp) {
  constexpr std::size_t kBlock = 256;
  constexpr std::uint32_t kExponent = 0x7f800000u;
  std::size_t i = 0;
  for (; i + kBlock <= values.size(); i += kBlock) {
    std::uint32_t bad = 0;
    float* block = values.data() + i;
    for (std::size_t k = 0; k < kBlock; ++k)
      bad |= 0u - static_cast<std::uint32_t>((std::bit_cast<std::uint32_t>(block[k]) & kExponent) == kExponent);
    // Must come before the clamping: an infinity clamped to 1 would no longer be found by the loop
    // below. Blocks before this one are already clamped, so on failure the front of the span may
    // have changed.
    if (bad) break;
    if (clamp)
      for (std::size_t k = 0; k < kBlock; ++k) block[k] = std::min(std::max(block[k], 0.0f), 1.0f);
  }
  for (; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) return i;
    if (clamp) values[i] = std::min(std::max(values[i], 0.0f), 1.0f);
  }
  return values.size();
}

void CheckCount(const char* what, std::size_t given, std::size_t expected, const char* unit) {
  if (given != expected)
    throw std::invalid_argument(std::string("TerrainData.") + what + ": " + std::to_string(given) + " " + unit +
                                " given for a window of " + std::to_string(expected));
}

// Picks the nearest size of the form 2^n + 1, the sizes that halve evenly down to 33. 100 becomes
// 129 (29 away, against 35 to 65). The comparison is strict, so a tie goes to the smaller size: 97
// is 32 away from both 65 and 129 and becomes 65.
int RoundResolution(int resolution) {
  int best = TerrainData::kMinHeightmapResolution;
  for (int r = 33; r <= TerrainData::kMaxHeightmapResolution; r = (r - 1) * 2 + 1)
    if (std::abs(r - resolution) < std::abs(best - resolution)) best = r;
  return best;
}

// Nested lists from scripts, flattened with their shape checked.
std::vector<float> Flatten(const char* what, const std::vector<std::vector<float>>& rows, int& width) {
  // Row 0 sets the width the other rows must match. An empty list gives width 0, which the callers
  // pass on as an empty window.
  width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  std::vector<float> flat;
  flat.reserve(rows.size() * static_cast<std::size_t>(width));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (static_cast<int>(rows[r].size()) != width)
      throw std::invalid_argument(std::string("TerrainData.") + what + ": row " + std::to_string(r) + " has " +
                                  std::to_string(rows[r].size()) + " values, row 0 has " + std::to_string(width));
    flat.insert(flat.end(), rows[r].begin(), rows[r].end());
  }
  return flat;
}

// Relies on GetHeights having refused a negative width or height before its result gets here.
std::vector<std::vector<float>> Rows(const std::vector<float>& flat, int width, int height) {
  std::vector<std::vector<float>> rows(static_cast<std::size_t>(height));
  for (int r = 0; r < height; ++r) rows[r].assign(flat.begin() + r * width, flat.begin() + (r + 1) * width);
  return rows;
}

}  // namespace

// The fields are written through the setters, so a value set by name is rounded or clamped exactly
// as one set from code, and resets the same maps.
SANDTRAY_REGISTER(TerrainData) {
  t.Field<int>("heightmapResolution", [](const TerrainData& d) { return d.m_resolution; },
               [](TerrainData& d, int r) { d.SetHeightmapResolution(r); });
  t.Field<glm::vec3>("size", [](const TerrainData& d) { return d.m_size; },
                     [](TerrainData& d, const glm::vec3& s) { d.SetSize(s); });
  t.Field<int>("baseMapResolution", [](const TerrainData& d) { return d.m_base_map_resolution; },
               [](TerrainData& d, int r) { d.SetBaseMapResolution(r); });
  t.Field<int>("alphamapResolution", [](const TerrainData& d) { return d.m_alphamap_resolution; },
               [](TerrainData& d, int r) { d.SetAlphamapResolution(r); });
  t.Field<std::vector<Ref<TerrainLayer>>>("terrainLayers", [](const TerrainData& d) { return d.m_layers; },
                                          [](TerrainData& d, std::vector<Ref<TerrainLayer>> l) {
                                            d.SetTerrainLayers(std::move(l));
                                          });
  t.Constructor([] { return Object::New<TerrainData>(); });
  t.Property("heightmapScale", &TerrainData::heightmapScale);
  t.Property("detailResolution", &TerrainData::detailResolution);
  t.Property("detailResolutionPerPatch", &TerrainData::detailResolutionPerPatch);
  t.Property("alphamapWidth", &TerrainData::alphamapWidth);
  t.Property("alphamapHeight", &TerrainData::alphamapHeight);
  t.Property("alphamapLayers", &TerrainData::alphamapLayers);
  t.Method("SetDetailResolution", &TerrainData::SetDetailResolution);
  t.Method("GetHeight", &TerrainData::GetHeight);
  t.Method("GetInterpolatedHeight", &TerrainData::GetInterpolatedHeight);
  t.Method("GetHeights", [](const TerrainData& d, int x, int y, int width, int height) {
    return Rows(d.GetHeights(x, y, width, height), width, height);
  });
  t.Method("SetHeights", [](TerrainData& d, int x, int y, const std::vector<std::vector<float>>& rows) {
    int width = 0;
    auto flat = Flatten("SetHeights", rows, width);
    d.SetHeights(x, y, width, static_cast<int>(rows.size()), flat);
  });
  t.Method("SetHeightsDelayLOD", [](TerrainData& d, int x, int y, const std::vector<std::vector<float>>& rows) {
    int width = 0;
    auto flat = Flatten("SetHeightsDelayLOD", rows, width);
    d.SetHeightsDelayLOD(x, y, width, static_cast<int>(rows.size()), flat);
  });
  t.Method("SyncHeightmap", [](TerrainData& d) { d.SyncHeightmap(); });
  t.Method("GetAlphamaps", [](const TerrainData& d, int x, int y, int width, int height) {
    const auto flat = d.GetAlphamaps(x, y, width, height);
    const int layers = d.alphamapLayers();
    std::vector<std::vector<std::vector<float>>> out(static_cast<std::size_t>(height));
    for (int r = 0; r < height; ++r) {
      out[r].resize(static_cast<std::size_t>(width));
      for (int c = 0; c < width; ++c) {
        // Weights of one cell lie together. With width 4 and 3 layers, cell [1, 2] starts at (1 ×
        // 4 + 2) × 3 = 18.
        auto first = flat.begin() + (static_cast<std::size_t>(r) * width + c) * layers;
        out[r][c].assign(first, first + layers);
      }
    }
    return out;
  });
  t.Method("SetAlphamaps", [](TerrainData& d, int x, int y, const std::vector<std::vector<std::vector<float>>>& map) {
    const int height = static_cast<int>(map.size());
    const int width = height ? static_cast<int>(map[0].size()) : 0;
    std::vector<float> flat;
    for (int r = 0; r < height; ++r) {
      if (static_cast<int>(map[r].size()) != width)
        throw std::invalid_argument("TerrainData.SetAlphamaps: row " + std::to_string(r) + " has " +
                                    std::to_string(map[r].size()) + " cells, row 0 has " + std::to_string(width));
      for (int c = 0; c < width; ++c) {
        // Checked cell by cell because the total could match by accident: with 2 layers, cells of
        // 1 and 3 weights also add up to 4 and would shift weights between cells.
        if (static_cast<int>(map[r][c].size()) != d.alphamapLayers())
          throw std::invalid_argument("TerrainData.SetAlphamaps: cell [" + std::to_string(r) + ", " +
                                      std::to_string(c) + "] has " + std::to_string(map[r][c].size()) +
                                      " weights for " + std::to_string(d.alphamapLayers()) + " layers");
        flat.insert(flat.end(), map[r][c].begin(), map[r][c].end());
      }
    }
    d.SetAlphamaps(x, y, width, height, flat);
  });
}

// Made from const data, the fill has no owner: it allocates its own buffer and its destructor
// gives nothing back.
TerrainMapFill::TerrainMapFill(const TerrainData& data, Map map)
    : m_map(map),
      m_resolution(map == Map::Heights ? data.heightmapResolution() : data.alphamapResolution()),
      m_layers(map == Map::Heights ? 1 : data.alphamapLayers()) {
  m_expected = static_cast<std::size_t>(m_resolution) * m_resolution * m_layers;
  m_values.resize(m_expected);
}

TerrainMapFill::TerrainMapFill(TerrainData& data, Map map)
    : m_map(map),
      m_owner(&data),
      m_resolution(map == Map::Heights ? data.heightmapResolution() : data.alphamapResolution()),
      m_layers(map == Map::Heights ? 1 : data.alphamapLayers()) {
  m_expected = static_cast<std::size_t>(m_resolution) * m_resolution * m_layers;
  // The spare is reused only when its size fits the map as it is now; otherwise a new buffer is
  // made.
  std::vector<float>& spare = map == Map::Heights ? data.m_spare_heights : data.m_spare_alphamaps;
  if (spare.size() == m_expected)
    m_values.swap(spare);  // its old values are overwritten before they are counted in
  else
    m_values.resize(m_expected);
  // Emptied in both cases, so a second fill made while this one is alive finds no spare and
  // allocates its own instead of sharing the buffer.
  spare = {};
}

TerrainMapFill::~TerrainMapFill() {
  // A fill that was not adopted (a load that failed) leaves its buffer as the terrain's spare, so
  // that the next load does not allocate either.
  TerrainData* owner = m_owner.get();
  // An adopted fill has an empty buffer and stops here, as does one whose owner is gone or being
  // destroyed.
  if (!owner || owner->destroying() || m_values.empty()) return;
  const bool heights = m_map == Map::Heights;
  const std::size_t size = heights ? owner->m_heights.size() : owner->m_alphamaps.size();
  std::vector<float>& spare = heights ? owner->m_spare_heights : owner->m_spare_alphamaps;
  // The map may have been resized while the fill was loading, or another fill may have left its
  // buffer first; then this one is simply dropped.
  if (m_values.size() == size && spare.empty()) spare.swap(m_values);
}

// The next stretch to write, at most kStretch values and empty once the map is full. The caller
// may fill just the front of it and accept that many; the next call then starts right behind them.
std::span<float> TerrainMapFill::Room() {
  return {m_values.data() + m_filled, std::min(kStretch, m_expected - m_filled)};
}

bool TerrainMapFill::Accept(std::size_t count) {
  const std::size_t room = std::min(kStretch, m_expected - m_filled);
  if (count > room)
    throw std::invalid_argument("TerrainMapFill.Accept: " + std::to_string(count) + " values given where Room() held " +
                                std::to_string(room));
  const std::span<float> stretch(m_values.data() + m_filled, count);
  // Heights are clamped to 0 … 1 here, while weights are only checked. On a bad value m_filled
  // stays put, so the same stretch can be written and accepted again. The index kept is that in
  // the whole map: with 1000 values accepted and i = 7 it is 1007.
  if (const std::size_t i = CheckFinite(stretch, m_map == Map::Heights); i < count) {
    m_bad_index = m_filled + i;
    m_bad_value = stretch[i];
    return false;
  }
  m_filled += count;
  return true;
}

TerrainData::TerrainData() {
  m_heights.assign(static_cast<std::size_t>(m_resolution) * m_resolution, 0.0f);
  ResetAlphamaps();
}

void TerrainData::OnObjectDestroy() {
  // Sent before the listeners are cleared, or none would hear it. TerrainCollider needs it to let
  // go of a shape that reads m_heights in place.
  Notify({TerrainChange::Kind::Destroyed});
  m_listeners.clear();
  m_spare_heights = {};
  m_spare_alphamaps = {};
}

// Discards the heights even when the rounded resolution is the same as before. The assignment may
// also move the storage, so listeners get a Layout change, on which TerrainCollider rebuilds its
// shape instead of refreshing it.
void TerrainData::SetHeightmapResolution(int resolution) {
  m_resolution = RoundResolution(resolution);
  m_heights.assign(static_cast<std::size_t>(m_resolution) * m_resolution, 0.0f);
  m_spare_heights = {};
  // An end below its start marks the dirty rectangle as empty. Delayed writes not yet reported are
  // dropped with the heights they belonged to.
  m_dirty_x1 = m_dirty_y1 = -1;
  ++m_heightmap_version;
  Notify({TerrainChange::Kind::Layout, 0, 0, m_resolution, m_resolution});
}

void TerrainData::SetSize(const glm::vec3& size) {
  // A negative size is taken as its magnitude. The heights stay as they are, being fractions of
  // size.y, but a collider has the scale built into its shape and must rebuild it.
  m_size = glm::abs(size);
  Notify({TerrainChange::Kind::Layout, 0, 0, m_resolution, m_resolution});
}

// The distance between neighbouring samples, which is one fewer interval than samples: 33 samples
// over 64 units are 2 apart. The y part is the full height, because samples run from 0 to 1.
glm::vec3 TerrainData::heightmapScale() const {
  const float intervals = static_cast<float>(m_resolution - 1);
  return {m_size.x / intervals, m_size.y, m_size.z / intervals};
}

void TerrainData::SetBaseMapResolution(int resolution) { m_base_map_resolution = std::clamp(resolution, 16, 2048); }

void TerrainData::SetDetailResolution(int resolution, int per_patch) {
  m_detail_resolution = std::clamp(resolution, 0, 4048);
  m_detail_resolution_per_patch = std::clamp(per_patch, 8, 128);
}

std::vector<float> TerrainData::GetHeights(int x_base, int y_base, int width, int height) const {
  CheckWindow("GetHeights", "height map", x_base, y_base, width, height, m_resolution, m_resolution);
  std::vector<float> out(static_cast<std::size_t>(width) * height);
  // Sample (x, y) lies at y × resolution + x. At resolution 33, a window starting at x 2, y 3
  // copies its first row from index 101.
  for (int r = 0; r < height; ++r)
    std::copy_n(m_heights.begin() + static_cast<std::size_t>(y_base + r) * m_resolution + x_base, width,
                out.begin() + static_cast<std::size_t>(r) * width);
  return out;
}

void TerrainData::Write(const char* what, int x_base, int y_base, int width, int height,
                        std::span<const float> heights) {
  CheckWindow(what, "height map", x_base, y_base, width, height, m_resolution, m_resolution);
  CheckCount(what, heights.size(), static_cast<std::size_t>(width) * height, "heights");
  // All checks come before the first store, so a refused write leaves the map as it was. NaN has
  // to be refused because the clamp below does not remove it; infinities pass and become 0 or 1.
  // The divisions by width are reached only when there is a value, so width is not 0.
  if (const std::size_t i = FirstNaN(heights); i < heights.size())
    throw std::invalid_argument(std::string("TerrainData.") + what + ": the height at row " +
                                std::to_string(i / width) + ", column " + std::to_string(i % width) +
                                " of the window is not a number");
  for (int r = 0; r < height; ++r) {
    const float* from = heights.data() + static_cast<std::size_t>(r) * width;
    float* to = m_heights.data() + static_cast<std::size_t>(y_base + r) * m_resolution + x_base;
    for (int c = 0; c < width; ++c) to[c] = std::clamp(from[c], 0.0f, 1.0f);
  }
  // An empty window would otherwise put an end below its start into the dirty rectangle and raise
  // the version for no change.
  if (width == 0 || height == 0) return;
  ++m_heightmap_version;
  // With nothing pending, all four sides are set, as the old starts are stale. Otherwise the
  // rectangle grows to enclose both: columns 2 … 4 and 10 … 12 become 2 … 12, so listeners may
  // also refresh samples that were not written.
  if (m_dirty_x1 < m_dirty_x0) {
    m_dirty_x0 = x_base, m_dirty_y0 = y_base, m_dirty_x1 = x_base + width - 1, m_dirty_y1 = y_base + height - 1;
  } else {
    m_dirty_x0 = std::min(m_dirty_x0, x_base);
    m_dirty_y0 = std::min(m_dirty_y0, y_base);
    m_dirty_x1 = std::max(m_dirty_x1, x_base + width - 1);
    m_dirty_y1 = std::max(m_dirty_y1, y_base + height - 1);
  }
}

// Also reports what earlier SetHeightsDelayLOD calls left pending, since the whole dirty rectangle
// is sent.
void TerrainData::SetHeights(int x_base, int y_base, int width, int height, std::span<const float> heights) {
  Write("SetHeights", x_base, y_base, width, height, heights);
  SyncHeightmap();
}

// GetHeight and the other readers see the new values at once, but listeners do not hear of them. A
// collider's chunk bounds stay those of the old heights until SyncHeightmap, so a series of these
// calls must end with it.
void TerrainData::SetHeightsDelayLOD(int x_base, int y_base, int width, int height, std::span<const float> heights) {
  Write("SetHeightsDelayLOD", x_base, y_base, width, height, heights);
}

void TerrainData::SyncHeightmap() {
  if (m_dirty_x1 < m_dirty_x0) return;
  TerrainChange change{TerrainChange::Kind::Heights, m_dirty_x0, m_dirty_y0, m_dirty_x1 - m_dirty_x0 + 1,
                       m_dirty_y1 - m_dirty_y0 + 1};
  // Cleared before the listeners run, so one that writes heights starts a new rectangle instead of
  // having its window erased afterwards.
  m_dirty_x1 = m_dirty_y1 = -1;
  Notify(change);
}

namespace {

// A fill keeps the shape the map had when it was made, so a change of resolution or layers during
// a load is caught here. Resolution and layers are compared separately because the counts can
// agree: 16 × 16 with 4 layers and 32 × 32 with 1 both hold 1024 values.
void CheckFill(const char* what, const TerrainMapFill& fill, TerrainMapFill::Map map, int resolution, int layers,
               std::size_t filled) {
  const char* name = map == TerrainMapFill::Map::Heights ? "height map" : "weight map";
  if (fill.map() != map)
    throw std::invalid_argument(std::string("TerrainData.") + what + ": the fill is not of the " + name);
  const std::size_t expected = static_cast<std::size_t>(resolution) * resolution * layers;
  if (fill.resolution() != resolution || fill.layers() != layers)
    throw std::invalid_argument(std::string("TerrainData.") + what + ": the fill was made for a " + name +
                                " of resolution " + std::to_string(fill.resolution()) + " with " +
                                std::to_string(fill.layers()) + " layers, the map has resolution " +
                                std::to_string(resolution) + " with " + std::to_string(layers));
  if (filled != expected)
    throw std::invalid_argument(std::string("TerrainData.") + what + ": the fill is incomplete, " +
                                std::to_string(filled) + " of " + std::to_string(expected) + " values");
}

}  // namespace

void TerrainData::AdoptHeights(TerrainMapFill&& fill) {
  CheckFill("AdoptHeights", fill, TerrainMapFill::Map::Heights, m_resolution, 1, fill.filled());
  // Swapped, not copied: colliders' height fields read the map in place and re-point to the new
  // storage when they hear of the whole map below. The old map stays alive as the spare.
  m_heights.swap(fill.m_values);
  m_spare_heights = std::move(fill.m_values);
  // Leaves the fill empty, so its destructor has nothing to give back and a second adoption is
  // refused as incomplete.
  fill.m_values = {};
  fill.m_filled = 0;
  ++m_heightmap_version;
  // Covers any pending writes as well. The report must follow the swap: until a collider hears it,
  // its shape still reads the old storage, which is now the spare that the next fill writes into.
  m_dirty_x0 = m_dirty_y0 = 0;
  m_dirty_x1 = m_dirty_y1 = m_resolution - 1;
  SyncHeightmap();
}

float TerrainData::GetHeight(int x, int y) const {
  x = std::clamp(x, 0, m_resolution - 1);
  y = std::clamp(y, 0, m_resolution - 1);
  return m_heights[static_cast<std::size_t>(y) * m_resolution + x] * m_size.y;
}

float TerrainData::GetInterpolatedHeight(float u, float v) const {
  const float fx = std::clamp(u, 0.0f, 1.0f) * (m_resolution - 1);
  const float fy = std::clamp(v, 0.0f, 1.0f) * (m_resolution - 1);
  // Held to the last but one sample so that x0 + 1 stays inside the map. At resolution 33, u = 1
  // gives fx = 32, x0 = 31 and tx = 1, which takes sample 32 in full.
  const int x0 = std::min(static_cast<int>(fx), m_resolution - 2), y0 = std::min(static_cast<int>(fy), m_resolution - 2);
  const float tx = fx - x0, ty = fy - y0;
  auto h = [&](int x, int y) { return m_heights[static_cast<std::size_t>(y) * m_resolution + x]; };
  // Blends along x on two rows, then between them. Samples 0 and 0.4 at tx 0.25 give 0.1, samples
  // 0.2 and 0.6 give 0.3; with ty 0.5 that is 0.2, or 20 units for size.y 100. Bullet splits each
  // cell into two triangles, so a contact inside a cell can lie slightly off this surface.
  const float bottom = h(x0, y0) + (h(x0 + 1, y0) - h(x0, y0)) * tx;
  const float top = h(x0, y0 + 1) + (h(x0 + 1, y0 + 1) - h(x0, y0 + 1)) * tx;
  return (bottom + (top - bottom) * ty) * m_size.y;
}

// Gives the first layer full weight in each cell and the others none; with 3 layers, values 0, 3,
// 6 and so on are 1. With no layers the map is empty. Listeners are not told here, so callers that
// have any must notify them.
void TerrainData::ResetAlphamaps() {
  const std::size_t layers = m_layers.size();
  m_alphamaps.assign(static_cast<std::size_t>(m_alphamap_resolution) * m_alphamap_resolution * layers, 0.0f);
  m_spare_alphamaps = {};
  if (layers > 0)
    for (std::size_t i = 0; i < m_alphamaps.size(); i += layers) m_alphamaps[i] = 1.0f;
  ++m_alphamap_version;
}

// Existing weights are not resampled but reset. The change is sent as Layout, with the window in
// height samples, so colliders rebuild too.
void TerrainData::SetAlphamapResolution(int resolution) {
  m_alphamap_resolution = std::clamp(resolution, kMinAlphamapResolution, kMaxAlphamapResolution);
  ResetAlphamaps();
  Notify({TerrainChange::Kind::Layout, 0, 0, m_resolution, m_resolution});
}

void TerrainData::SetTerrainLayers(std::vector<Ref<TerrainLayer>> layers) {
  const std::size_t before = m_layers.size(), after = layers.size();
  m_layers = std::move(layers);
  // Without earlier layers there are no weights to keep, so the first new layer covers the
  // terrain.
  if (before == 0) {
    ResetAlphamaps();
  } else if (before != after) {
    const std::size_t cells = static_cast<std::size_t>(m_alphamap_resolution) * m_alphamap_resolution;
    std::vector<float> reshaped(cells * after, 0.0f);
    const std::size_t kept = std::min(before, after);
    // Copied cell by cell because the distance between cells changes: going from 2 to 3 layers,
    // cell 5 moves from index 10 to 15 and its new weight is 0. With fewer layers the last weights
    // are cut off and the rest are not scaled up.
    for (std::size_t cell = 0; cell < cells; ++cell)
      std::copy_n(m_alphamaps.begin() + cell * before, kept, reshaped.begin() + cell * after);
    m_alphamaps = std::move(reshaped);
    m_spare_alphamaps = {};
    ++m_alphamap_version;
  }
  // Sent even when the number of layers is unchanged. The weights and their version then stay the
  // same, but they apply to other layers.
  Notify({TerrainChange::Kind::Alphamaps, 0, 0, m_alphamap_resolution, m_alphamap_resolution});
}

std::vector<float> TerrainData::GetAlphamaps(int x, int y, int width, int height) const {
  CheckWindow("GetAlphamaps", "weight map", x, y, width, height, m_alphamap_resolution, m_alphamap_resolution);
  const std::size_t layers = m_layers.size();
  std::vector<float> out(static_cast<std::size_t>(width) * height * layers);
  for (int r = 0; r < height; ++r)
    std::copy_n(m_alphamaps.begin() + (static_cast<std::size_t>(y + r) * m_alphamap_resolution + x) * layers,
                width * layers, out.begin() + static_cast<std::size_t>(r) * width * layers);
  return out;
}

void TerrainData::SetAlphamaps(int x, int y, int width, int height, std::span<const float> weights) {
  CheckWindow("SetAlphamaps", "weight map", x, y, width, height, m_alphamap_resolution, m_alphamap_resolution);
  const std::size_t layers = m_layers.size();
  CheckCount("SetAlphamaps", weights.size(), static_cast<std::size_t>(width) * height * layers, "weights");
  if (const std::size_t i = FirstNaN(weights); i < weights.size())
    throw std::invalid_argument("TerrainData.SetAlphamaps: weight " + std::to_string(i % layers) + " of cell [" +
                                std::to_string(i / layers / width) + ", " + std::to_string(i / layers % width) +
                                "] is not a number");
  // Weights are stored as given, neither clamped nor scaled to a sum of 1. Only the version tells
  // of the write until SyncAlphamaps, so many windows can be painted for one notification.
  for (int r = 0; r < height; ++r)
    std::copy_n(weights.begin() + static_cast<std::size_t>(r) * width * layers, width * layers,
                m_alphamaps.begin() + (static_cast<std::size_t>(y + r) * m_alphamap_resolution + x) * layers);
  ++m_alphamap_version;
}

// Unlike AdoptHeights this does not notify; the new weights wait for SyncAlphamaps. The old map
// becomes the spare, and the emptied fill cannot be adopted again.
void TerrainData::AdoptAlphamaps(TerrainMapFill&& fill) {
  CheckFill("AdoptAlphamaps", fill, TerrainMapFill::Map::Alphamaps, m_alphamap_resolution,
            static_cast<int>(m_layers.size()), fill.filled());
  m_alphamaps.swap(fill.m_values);
  m_spare_alphamaps = std::move(fill.m_values);
  fill.m_values = {};
  fill.m_filled = 0;
  ++m_alphamap_version;
}

// Names the whole map because no rectangle is kept for weight writes.
void TerrainData::SyncAlphamaps() {
  Notify({TerrainChange::Kind::Alphamaps, 0, 0, m_alphamap_resolution, m_alphamap_resolution});
}

// Tokens count up and are not handed out again, so removing with an old token cannot hit a later
// listener; it does nothing.
int TerrainData::AddChangeListener(std::function<void(const TerrainChange&)> listener) {
  const int token = m_next_token++;
  m_listeners.push_back({token, std::move(listener)});
  return token;
}

void TerrainData::RemoveChangeListener(int token) {
  std::erase_if(m_listeners, [token](const Listener& l) { return l.token == token; });
}

// Calls go to a copy of the list. A listener removed during the round is still called in it, so
// what it captured must live that long; one added during the round first hears the next change.
void TerrainData::Notify(const TerrainChange& change) {
  const auto listeners = m_listeners;  // a listener may add or remove listeners
  for (auto& listener : listeners)
    Engine::Guard("terrain change", this, [&] { listener.call(change); });
}

}  // namespace sandtray
