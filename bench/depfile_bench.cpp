// Reading a dependency file of 50,000 generated records (about 13.6 MB in the text form): the
// text reader against a plain getline-and-parse reader building the same records and short-name
// index from the same file, and the binary reader against the text reader on the same records.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchReport.h"
#include "module/resources/AssetBundleDataBinaryReader.h"
#include "module/resources/AssetBundleDataBinaryWriter.h"
#include "module/resources/AssetBundleDataReader.h"
#include "module/resources/AssetBundleDataWriter.h"
#include "module/resources/BundleNaming.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 50000;

// Holds the generated inputs. The constructor builds one set of records in memory and saves it in
// both forms, so the benchmarks read the same content, and the destructor deletes the directory.
struct Files {
  fs::path dir, text, binary;
  std::size_t textSize = 0;
  Files() {
    // The process id keeps two runs at the same time from writing into, or deleting, each other's
    // directory.
    dir = fs::temp_directory_path() / ("sandtray-depbench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    text = dir / "dep.all";
    binary = dir / "dep.bin";
    // The fixed seed gives the same number sequence on every run, so results stay comparable
    // between runs.
    std::mt19937 random(7);
    static const char* const kFolders[] = {"Art/UI", "Art/Materials", "Prefabs/World", "Config/Texts", "Audio/Music"};
    static const char* const kExtensions[] = {".prefab", ".png", ".mat", ".txt", ".asset"};
    std::vector<AssetBundleData> records(kRecords);
    std::vector<std::string> names(kRecords);
    for (int i = 0; i < kRecords; ++i) {
      AssetBundleData& r = records[static_cast<std::size_t>(i)];
      // Dividing by 5 before picking the extension varies it independently of the folder, giving
      // 25 pairings. Record 7 gets kFolders[2] and kExtensions[1]:
      // Prefabs/World/Group7/Asset_7_N.png, where N is random.
      r.debugName = std::string(kFolders[i % 5]) + "/Group" + std::to_string(i % 97) + "/Asset_" + std::to_string(i) +
                    "_" + std::to_string(random() % 100000) + kExtensions[(i / 5) % 5];
      r.fullName = BundleFullName(r.debugName);
      r.shortName = "asset_" + std::to_string(i) + kExtensions[(i / 5) % 5];
      r.hash = BundleFullName(r.fullName).substr(0, 32);
      r.compositeType = static_cast<AssetBundleExportType>(1 + i % 4);
      names[static_cast<std::size_t>(i)] = r.fullName;
    }
    // A second pass, because a dependency may name a record later in the list and every full name
    // must exist first. Record 11 gets 11 % 6 = 5 dependencies, record 12 none; repeats and
    // self-references can occur.
    for (int i = 0; i < kRecords; ++i)
      for (int d = 0; d < i % 6; ++d)
        records[static_cast<std::size_t>(i)].dependencies.push_back(names[random() % kRecords]);
    AssetBundleDataWriter().Save(text.string(), records);
    AssetBundleDataBinaryWriter().Save(binary.string(), records);
    textSize = fs::file_size(text);
  }
  ~Files() { fs::remove_all(dir); }
};

// The files are built on the first call. Each benchmark calls this before its timing loop, so
// generation is not measured.
Files& Data() {
  static Files files;
  return files;
}

// The reference: std::getline over an ifstream, std::stoi, std::string keys, the same records
// and the same short-name keys (lower-cased path suffixes, first record keeps a key).
struct GetlineReader {
  // Owns the records. The pointers in dependList are plain ones into these heap objects, so they
  // survive a rehash but not the reader.
  std::unordered_map<std::string, std::shared_ptr<AssetBundleData>> infoMap;
  std::unordered_map<std::string, std::string> shortName2FullName;

  void Read(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    // Only a prefix at position 0 counts. On a missing file or another header both maps stay
    // empty, which the caller's record count check catches.
    if (!std::getline(in, line) || line.rfind("ABDT", 0) != 0) return;
    // Each pass consumes one whole record, starting with its debugName; an empty line there or the
    // end of the file stops the loop.
    while (std::getline(in, line) && !line.empty()) {
      auto record = std::make_shared<AssetBundleData>();
      record->debugName = line;
      std::getline(in, record->fullName);
      std::getline(in, record->shortName);
      std::getline(in, record->hash);
      std::getline(in, line);
      record->compositeType = static_cast<AssetBundleExportType>(std::stoi(line));
      std::getline(in, line);
      const int count = std::stoi(line);
      for (int i = 0; i < count; ++i) {
        std::getline(in, line);
        record->dependencies.push_back(line);
      }
      // Consumes the line that follows the dependencies; otherwise the next pass would take it for
      // a debugName.
      std::getline(in, line);
      std::string lowered = record->debugName;
      std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
      shortName2FullName.try_emplace(lowered, record->fullName);
      // With the whole path added above, art/ui/group0/a.png also yields ui/group0/a.png,
      // group0/a.png and a.png.
      for (std::size_t slash = lowered.find('/'); slash != std::string::npos; slash = lowered.find('/', slash + 1))
        shortName2FullName.try_emplace(lowered.substr(slash + 1), record->fullName);
      infoMap[record->fullName] = record;
    }
    // Links are resolved only once all records are loaded, since dependencies can point forward.
    // An unknown name adds a null, keeping one entry per dependency.
    for (auto& [name, record] : infoMap) {
      record->isAnalyzed = true;
      for (auto& dependency : record->dependencies) {
        auto it = infoMap.find(dependency);
        record->dependList.push_back(it == infoMap.end() ? nullptr : it->second.get());
      }
    }
  }
};

void BM_GetlineReader(benchmark::State& state) {
  Files& files = Data();
  for (auto _ : state) {
    // A fresh reader per iteration, so filling empty maps and freeing them are both timed.
    GetlineReader reader;
    reader.Read(files.text);
    if (reader.infoMap.size() != kRecords) state.SkipWithError("wrong record count");
    benchmark::DoNotOptimize(reader.shortName2FullName.size());
  }
  state.counters["MB"] = static_cast<double>(files.textSize) / 1e6;
}

void BM_TextReader(benchmark::State& state) {
  Files& files = Data();
  for (auto _ : state) {
    AssetBundleDataReader reader;
    reader.ReadFile(files.text.string());
    if (reader.infoMap.size() != kRecords) state.SkipWithError("wrong record count");
    benchmark::DoNotOptimize(reader.GetFullName("asset_1.png"));
  }
  state.counters["MB"] = static_cast<double>(files.textSize) / 1e6;
}

void BM_BinaryReader(benchmark::State& state) {
  Files& files = Data();
  for (auto _ : state) {
    AssetBundleDataBinaryReader reader;
    reader.ReadFile(files.binary.string());
    if (reader.infoMap.size() != kRecords) state.SkipWithError("wrong record count");
    benchmark::DoNotOptimize(reader.GetFullName("asset_1.png"));
  }
  state.counters["MB"] = static_cast<double>(fs::file_size(files.binary)) / 1e6;
}

// The function names registered here are the strings main uses in its pairs, so rename both
// together.
BENCHMARK(BM_GetlineReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryReader)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sandtray

int main(int argc, char** argv) {
  using sandtray::bench::Pair;
  // BM_TextReader serves twice: measured against the getline reader, then as the reference for the
  // binary reader.
  return sandtray::bench::RunAndReport(
      argc, argv,
      {
          Pair{"reading a 50,000-record text dependency file (AssetBundleDataReader::ReadFile, with the short-name "
               "index and Analyze)",
               "BM_TextReader", "BM_GetlineReader", 0.4,
               "std::getline and std::stoi over an ifstream building the same records and index"},
          Pair{"reading the same records in the binary form (AssetBundleDataBinaryReader::ReadFile)", "BM_BinaryReader",
               "BM_TextReader", 0.5, "the text reader on the text form"},
      });
}
