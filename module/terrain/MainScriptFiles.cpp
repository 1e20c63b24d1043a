// MainScript's terrain files: naming, saving and loading the height and weight pair.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "module/terrain/MainScript.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/AtomicFile.h"
#include "platform/runtime/Debug.h"

namespace sandtray {
namespace {

// Clock that stands in for the system time when it is set; one for the whole process, shared by
// every MainScript. Null means the system clock.
MainScript::LocalClock s_clock = nullptr;

// A clock given through SetLocalClock wins. Otherwise the system time goes through whole seconds
// to local time, and a failed conversion gives a default LocalDateTime, so a save still gets a
// stamp instead of stopping.
LocalDateTime LocalNow() {
  if (s_clock) return s_clock();
  const auto seconds = Utility::GetUnixTimeSecond(std::chrono::system_clock::now());
  return Utility::GetLocalTimeFromSecond(seconds).value_or(LocalDateTime{});
}

// A name that stays inside the persistent data folder: no separator, no "..".
bool IsPlainName(const std::string& name) {
  // The explicit length 3 keeps the NUL in the set; without it the view would end before the NUL,
  // and a name holding one would pass and then be cut short at c_str(). The ".." test matches
  // anywhere, so "a..b" is refused too. An empty name passes.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos &&
         name.find("..") == std::string::npos;
}

// Takes out each match from left to right, not just one at the end: "a.base.base" without ".base"
// is "a". `part` must not be empty, because find would then match at the same place forever.
std::string RemoveAll(std::string text, std::string_view part) {
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
  return text;
}

// Reverses the byte order: 0x11223344 becomes 0x44332211. Applying it twice gives the value back,
// so the same function serves writing and reading.
std::uint32_t Swap(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

// Writes `values` as little-endian 32-bit floats in one write, replacing `path` as a whole.
bool WriteFloats(const std::string& path, std::span<const float> values, std::string& error) {
  AtomicFile file;
  if (!file.Open(path)) {
    error = file.error();
    return false;
  }
  bool written;
  if constexpr (std::endian::native == std::endian::little) {
    written = file.Write(std::as_bytes(values).size() == 0
                             ? std::span<const std::uint8_t>()
                             : std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(values.data()),
                                                             values.size_bytes()));
  } else {
    // The swapped words stay integers: a reversed pattern need not be a meaningful float, and
    // copying it as one could change its bits on some hosts.
    std::vector<std::uint32_t> swapped(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) swapped[i] = Swap(std::bit_cast<std::uint32_t>(values[i]));
    written = file.Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(swapped.data()),
                                                       swapped.size() * 4));
  }
  // Commit is reached only after a full write, so a failed write is never committed over the file
  // at `path`. Both failures leave their reason in file.error().
  if (!written || !file.Commit()) {
    error = file.error();
    return false;
  }
  return true;
}

// Fills `fill` from the file at `path`, which must hold exactly fill.expected() little-endian
// floats: read a cache-sized stretch at a time straight into the fill's room and checked there
// while it is hot (swapped to the host's order first on big-endian hosts). False with `error` for
// a file that cannot be read, whose length is not expected × 4 bytes, or that holds a value that
// is not finite (`shape` says what was expected, for the message).
bool ReadFill(const std::string& path, TerrainMapFill& fill, const std::string& shape, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // Closes the descriptor on each return below, the early error returns included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  // The size is asked of the open descriptor, not of the path, so the length checked belongs to
  // the same file that is read even if `path` is replaced meanwhile.
  if (::fstat(fd, &info) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  // Widened to 64 bits before the multiplication so that a large map cannot overflow. A height map
  // of resolution 513 has 263169 values and needs exactly 1052676 bytes; a longer file is refused
  // just like a shorter one.
  const std::uint64_t expected = static_cast<std::uint64_t>(fill.expected()) * 4;
  if (static_cast<std::uint64_t>(info.st_size) != expected) {
    error = path + " has " + std::to_string(info.st_size) + " bytes where " + std::to_string(expected) +
            " were expected (" + shape + ")";
    return false;
  }
  while (!fill.complete()) {
    const std::span<float> room = fill.Room();
    auto* bytes = reinterpret_cast<char*>(room.data());
    std::size_t done = 0;
    // read may return fewer bytes than asked, even part of a float, so the room is filled
    // completely before any value is swapped or checked. A call interrupted by a signal is
    // repeated; a result of 0 means that the file shrank after its size was taken.
    while (done < room.size_bytes()) {
      const ssize_t n = ::read(fd, bytes + done, room.size_bytes() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = "cannot read " + path + ": " + (n < 0 ? std::strerror(errno) : "the file ended early");
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    if constexpr (std::endian::native != std::endian::little)
      for (float& v : room) v = std::bit_cast<float>(Swap(std::bit_cast<std::uint32_t>(v)));
    // Accept checks the stretch just read and moves the fill on. When it refuses, reading stops at
    // once and the caller returns without adopting the fill.
    if (!fill.Accept(room.size())) {
      error = path + " holds a value that is not finite (" + fmt::format("{}", fill.bad_value()) + ") at value " +
              std::to_string(fill.bad_index()) + " of " + std::to_string(fill.expected()) + " (" + shape + ")";
      return false;
    }
  }
  return true;
}

// Folder of a file to load: the persistent data path and the file name without `suffix`.
std::string LoadFolder(const std::string& file, std::string_view suffix) {
  // For the weight file "hill_1Alpha.base" the suffix "Alpha.base" leaves "hill_1", and for
  // "hill_1.base" the suffix ".base" leaves the same, so both files of a pair are looked for in
  // one folder.
  return Application::persistentDataPath() + "/" + RemoveAll(file, suffix);
}

// A folder that already exists is no error, so callers may ask for the same one repeatedly. The
// error_code form reports failure through the log and the result instead of an exception.
bool MakeFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    Debug::LogError("MainScript: cannot create the terrain folder " + folder + ": " + ec.message());
    return false;
  }
  return true;
}

}  // namespace

// The numbers are joined without padding or separators: 5 March 2024, 07:08:09 gives "202435789".
// Saved names contain this text, so changing the format changes the names that a later load has to
// be given.
std::string MainScript::Stamp(const LocalDateTime& t) {
  return fmt::format("{}{}{}{}{}{}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// Passing null returns to the system clock.
void MainScript::SetLocalClock(LocalClock clock) { s_clock = clock; }

// Saves heights, then weights, into one new folder, and does nothing unless AutoSaveTerrainOnExit
// is set. Mind the order of the callbacks: `action1` is told of the weight file and `action` of
// the height file.
void MainScript::SaveTerrainDataControl(const std::string& name, SavedCallback action1, SavedCallback action) {
  if (!AutoSaveTerrainOnExit) return;
  if (!IsPlainName(name)) {
    Debug::LogError("MainScript.SaveTerrainDataControl: the name \"" + name +
                    "\" is refused: a terrain name holds no path separator and no \"..\"");
    return;
  }
  // SaveTerrain and SaveTerrainAlpha use EditedData() without testing it, so a missing terrain has
  // to be caught here.
  if (!EditedData()) {
    Debug::LogError("MainScript.SaveTerrainDataControl: no terrain to save under \"" + name + "\"");
    return;
  }
  // The clock is read once and the result reused, so the folder and both files carry the same
  // stamp even if the second changes during the save. "hill" may give the folder "hill_202435789"
  // with "hill_202435789.base" and "hill_202435789Alpha.base" in it.
  const std::string base = name + "_" + Stamp(LocalNow());
  const std::string folder = Application::persistentDataPath() + "/" + base;
  if (!MakeFolder(folder)) return;
  // A failed height save ends the whole save, so no weight file is written without its heights.
  if (!SaveTerrain(base + ".base", action, folder)) return;
  SaveTerrainAlpha(base + "Alpha.base", action1, folder);
}

// Needs a terrain: EditedData() must not be null. The callback may be empty; it runs only after
// the file is committed, and gets the file name and the folder separately.
bool MainScript::SaveTerrain(const std::string& file, const SavedCallback& callback, const std::string& folder) {
  const TerrainData* data = EditedData();
  const std::string path = folder + "/" + file;
  std::string error;
  if (!MakeFolder(folder)) return false;
  if (!WriteFloats(path, data->heights(), error)) {
    Debug::LogError("MainScript: the height file was not saved: " + error);
    return false;
  }
  if (callback) callback(file, folder);
  return true;
}

// Same contract as SaveTerrain, for the weights of all layers.
bool MainScript::SaveTerrainAlpha(const std::string& file, const SavedCallback& callback, const std::string& folder) {
  const TerrainData* data = EditedData();
  const std::string path = folder + "/" + file;
  std::string error;
  if (!MakeFolder(folder)) return false;
  if (!WriteFloats(path, data->alphamaps(), error)) {
    Debug::LogError("MainScript: the weight file was not saved: " + error);
    return false;
  }
  if (callback) callback(file, folder);
  return true;
}

// Both names are remembered even when loading on start is off. `alpha` must already end in
// "Alpha", as in "hill_202435789Alpha", since only ".base" is added here. The two loads are
// independent: the weights are tried even if the heights fail.
void MainScript::LoadTerrainControl(const std::string& name, const std::string& alpha) {
  savedTerrainName = name;
  savedTerrainAlphaName = alpha;
  if (!LoadTerrainDataOnStart) return;
  LoadTerrain(name + ".base");
  LoadTerrainAlpha(alpha + ".base");
}

// Common first half of both loads: checks the name, sets `path`, makes the folder and finds the
// terrain data. Null tells the caller to stop, with any error already logged.
TerrainData* MainScript::PrepareLoad(const std::string& file, const char* kind, const char* suffix,
                                      std::string& path) const {
  if (!IsPlainName(file)) {
    Debug::LogError(std::string("MainScript: the ") + kind + " file name \"" + file +
                    "\" is refused: a terrain name holds no path separator and no \"..\"");
    return nullptr;
  }
  const std::string folder = LoadFolder(file, suffix);
  path = folder + "/" + file;
  Debug::Log("加载地形" + path);
  if (!MakeFolder(folder)) return nullptr;
  std::error_code ec;
  // A file that is not there is no error: the load ends quietly and the terrain keeps what it has.
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  TerrainData* data = EditedData();
  if (!data) Debug::LogError("MainScript: no terrain to load " + path + " into");
  return data;
}

void MainScript::LoadTerrain(const std::string& file) {
  std::string path;
  TerrainData* data = PrepareLoad(file, "height", ".base", path);
  if (!data) return;
  const int r = data->heightmapResolution();
  const std::string shape = fmt::format("{0} × {0} heights of 4 bytes for a height map of resolution {0}", r);
  // The fill clamps heights to 0 … 1 as it checks them; the collider hears of the whole map once.
  TerrainMapFill fill(*data, TerrainMapFill::Map::Heights);
  std::string error;
  if (!ReadFill(path, fill, shape, error)) {
    Debug::LogError("MainScript: the height file was not loaded, the terrain is unchanged: " + error);
    return;
  }
  // Reached only with a complete, checked fill, so a file that breaks off halfway never replaces
  // part of the terrain's heights.
  data->AdoptHeights(std::move(fill));
}

void MainScript::LoadTerrainAlpha(const std::string& file) {
  std::string path;
  TerrainData* data = PrepareLoad(file, "weight", "Alpha.base", path);
  if (!data) return;
  // The length depends on the layer count as well: resolution 512 with 4 layers needs 1048576
  // values, or 4194304 bytes. A file saved with another number of layers is therefore refused.
  const int a = data->alphamapResolution(), layers = data->alphamapLayers();
  const std::string shape =
      fmt::format("{0} × {0} cells × {1} layers of 4 bytes for a weight map of resolution {0}", a, layers);
  TerrainMapFill fill(*data, TerrainMapFill::Map::Alphamaps);
  std::string error;
  if (!ReadFill(path, fill, shape, error)) {
    Debug::LogError("MainScript: the weight file was not loaded, the terrain is unchanged: " + error);
    return;
  }
  data->AdoptAlphamaps(std::move(fill));
  // The weights may belong to data that `targetTerrain` does not show. Flush is used only when it
  // shows this very object; otherwise the data is synced directly.
  if (targetTerrain && targetTerrain->terrainData() == data)
    targetTerrain->Flush();
  else
    data->SyncAlphamaps();
}

}  // namespace sandtray
