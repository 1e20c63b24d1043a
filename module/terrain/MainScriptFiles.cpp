// MainScript's terrain files: naming, saving and loading the height and weight pair.
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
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

MainScript::LocalClock s_clock = nullptr;

LocalDateTime LocalNow() {
  if (s_clock) return s_clock();
  const auto seconds = Utility::GetUnixTimeSecond(std::chrono::system_clock::now());
  return Utility::GetLocalTimeFromSecond(seconds).value_or(LocalDateTime{});
}

// A name that stays inside the persistent data folder: no separator, no "..".
bool IsPlainName(const std::string& name) {
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos &&
         name.find("..") == std::string::npos;
}

std::string RemoveAll(std::string text, std::string_view part) {
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
  return text;
}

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
    std::vector<std::uint32_t> swapped(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) swapped[i] = Swap(std::bit_cast<std::uint32_t>(values[i]));
    written = file.Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(swapped.data()),
                                                       swapped.size() * 4));
  }
  if (!written || !file.Commit()) {
    error = file.error();
    return false;
  }
  return true;
}

// Reads exactly `count` little-endian floats from `path` into `out`. False with `error` for a
// file that cannot be read, whose length is not count × 4 bytes, or that holds a value that is
// not finite (`what` names the map in the message).
bool ReadFloats(const std::string& path, std::size_t count, const std::string& shape, std::vector<float>& out,
                std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  const std::uint64_t expected = static_cast<std::uint64_t>(count) * 4;
  if (::fstat(fd, &info) != 0 || static_cast<std::uint64_t>(info.st_size) != expected) {
    error = path + " has " + std::to_string(info.st_size) + " bytes where " + std::to_string(expected) +
            " were expected (" + shape + ")";
    ::close(fd);
    return false;
  }
  out.resize(count);
  auto* bytes = reinterpret_cast<char*>(out.data());
  std::uint64_t done = 0;
  while (done < expected) {
    const ssize_t n = ::read(fd, bytes + done, expected - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "cannot read " + path + ": " + (n < 0 ? std::strerror(errno) : "the file ended early");
      ::close(fd);
      return false;
    }
    done += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  if constexpr (std::endian::native != std::endian::little)
    for (float& v : out) v = std::bit_cast<float>(Swap(std::bit_cast<std::uint32_t>(v)));
  for (std::size_t i = 0; i < count; ++i)
    if (!std::isfinite(out[i])) {
      error = path + " holds a value that is not finite (" + fmt::format("{}", out[i]) + ") at value " +
              std::to_string(i) + " of " + std::to_string(count) + " (" + shape + ")";
      return false;
    }
  return true;
}

// Folder of a file to load: the persistent data path and the file name without `suffix`.
std::string LoadFolder(const std::string& file, std::string_view suffix) {
  return Application::persistentDataPath() + "/" + RemoveAll(file, suffix);
}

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

std::string MainScript::Stamp(const LocalDateTime& t) {
  return fmt::format("{}{}{}{}{}{}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

void MainScript::SetLocalClock(LocalClock clock) { s_clock = clock; }

void MainScript::SaveTerrainDataControl(const std::string& name, SavedCallback action1, SavedCallback action) {
  if (!AutoSaveTerrainOnExit) return;
  if (!IsPlainName(name)) {
    Debug::LogError("MainScript.SaveTerrainDataControl: the name \"" + name +
                    "\" is refused: a terrain name holds no path separator and no \"..\"");
    return;
  }
  if (!EditedData()) {
    Debug::LogError("MainScript.SaveTerrainDataControl: no terrain to save under \"" + name + "\"");
    return;
  }
  const std::string base = name + "_" + Stamp(LocalNow());
  const std::string folder = Application::persistentDataPath() + "/" + base;
  if (!MakeFolder(folder)) return;
  if (!SaveTerrain(base + ".base", action, folder)) return;
  SaveTerrainAlpha(base + "Alpha.base", action1, folder);
}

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

void MainScript::LoadTerrainControl(const std::string& name, const std::string& alpha) {
  savedTerrainName = name;
  savedTerrainAlphaName = alpha;
  if (!LoadTerrainDataOnStart) return;
  LoadTerrain(name + ".base");
  LoadTerrainAlpha(alpha + ".base");
}

void MainScript::LoadTerrain(const std::string& file) {
  if (!IsPlainName(file)) {
    Debug::LogError("MainScript: the height file name \"" + file +
                    "\" is refused: a terrain name holds no path separator and no \"..\"");
    return;
  }
  const std::string folder = LoadFolder(file, ".base");
  const std::string path = folder + "/" + file;
  Debug::Log("加载地形" + path);
  if (!MakeFolder(folder)) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  TerrainData* data = EditedData();
  if (!data) {
    Debug::LogError("MainScript: no terrain to load " + path + " into");
    return;
  }
  const int r = data->heightmapResolution();
  const std::string shape = fmt::format("{0} × {0} heights of 4 bytes for a height map of resolution {0}", r);
  std::vector<float> values;
  std::string error;
  if (!ReadFloats(path, static_cast<std::size_t>(r) * r, shape, values, error)) {
    Debug::LogError("MainScript: the height file was not loaded, the terrain is unchanged: " + error);
    return;
  }
  data->SetHeights(0, 0, r, r, values);  // clamps to 0 … 1
}

void MainScript::LoadTerrainAlpha(const std::string& file) {
  if (!IsPlainName(file)) {
    Debug::LogError("MainScript: the weight file name \"" + file +
                    "\" is refused: a terrain name holds no path separator and no \"..\"");
    return;
  }
  const std::string folder = LoadFolder(file, "Alpha.base");
  const std::string path = folder + "/" + file;
  Debug::Log("加载地形" + path);
  if (!MakeFolder(folder)) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  TerrainData* data = EditedData();
  if (!data) {
    Debug::LogError("MainScript: no terrain to load " + path + " into");
    return;
  }
  const int a = data->alphamapResolution(), layers = data->alphamapLayers();
  const std::string shape =
      fmt::format("{0} × {0} cells × {1} layers of 4 bytes for a weight map of resolution {0}", a, layers);
  std::vector<float> values;
  std::string error;
  if (!ReadFloats(path, static_cast<std::size_t>(a) * a * layers, shape, values, error)) {
    Debug::LogError("MainScript: the weight file was not loaded, the terrain is unchanged: " + error);
    return;
  }
  data->SetAlphamaps(0, 0, a, a, values);
  if (targetTerrain && targetTerrain->terrainData() == data)
    targetTerrain->Flush();
  else
    data->SyncAlphamaps();
}

}  // namespace sandtray
