// Packing and unpacking a 200 MB tree of 2,000 files with ZipHelper, beside libarchive's bsdtar and
// the Info-ZIP tools doing the same on the same tree in the same run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/BenchReport.h"
#include "bench/BenchSupport.h"
#include "module/util/ZipHelper.h"

// Measures the wall time of packing and unpacking one generated tree, with ZipHelper in process
// and with command line tools run as child programs. The first benchmark to ask for the shared
// workspace builds the tree and a reference archive, and the later ones reuse both. Each benchmark
// hands Timed an untimed step that clears its own output and a timed step that does the work.
// Packers read the tree, and unpackers all read the same reference archive. main pairs the
// benchmark names so that each ZipHelper result stands beside a tool's.
extern char** environ;

namespace sandtray {
namespace {

namespace fs = std::filesystem;

constexpr int kDirectories = 20;
constexpr int kFilesPerDirectory = 100;
constexpr std::size_t kFileSize = 100 * 1024;  // 2,000 files of 100 KiB: 200 MiB
// Packing takes seconds per run, unpacking well under one; repetitions give the median.
constexpr int kPackIterations = 1;
constexpr int kUnpackIterations = 3;
// Passed to ZipHelper, bsdtar and zip alike, so the packers are compared at the same compression
// level.
constexpr int kLevel = 6;

std::string TextFile(std::mt19937& random) {
  static const std::vector<std::string> words = {
      "sand",   "tray",  "figure", "house", "tree",   "river",  "bridge", "stone",    "animal",  "child", "mother",
      "father", "fence", "car",    "boat",  "shell",  "castle", "road",   "mountain", "cloud",   "the",   "a",
      "of",     "and",   "placed", "moved", "buried", "near",   "behind", "under",    "session", "note",  "observed"};
  std::string text;
  // The last pass starts at most one byte short of kFileSize and adds at most 15 characters (an
  // 8-letter word, a space, five digits and a newline), so 16 spare bytes avoid a reallocation.
  text.reserve(kFileSize + 16);
  std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
  std::uniform_int_distribution<int> number(0, 99999);
  while (text.size() < kFileSize) {
    text += words[pick(random)];
    // One draw decides whether a number follows (about 1 time in 11) and a second draw supplies
    // it, so the printed numbers are not limited to multiples of 11.
    text += (number(random) % 11 == 0) ? " " + std::to_string(number(random)) + "\n" : " ";
  }
  text.resize(kFileSize);
  return text;
}

std::string RandomFile(std::mt19937& random) {
  std::string bytes(kFileSize, '\0');
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const std::uint32_t v = random();
    // Takes the low byte first: 0x04030201 gives the bytes 1, 2, 3, 4. The bound on i + k matters
    // only if kFileSize stops being a multiple of 4.
    for (std::size_t k = 0; k < 4 && i + k < bytes.size(); ++k) bytes[i + k] = static_cast<char>(v >> (8 * k));
  }
  return bytes;
}

// The tree (root/data: 20 directories of 100 files, alternately text and random bytes) and one
// archive of it made by ZipHelper, built once per process and removed at exit.
struct Workspace {
  fs::path root;
  fs::path tree;
  fs::path archive;

  Workspace() {
    // The process id keeps two runs at the same time out of each other's directory.
    root = fs::temp_directory_path() / ("sandtray-zip-bench-" + std::to_string(::getpid()));
    tree = root / "data";
    archive = root / "reference.zip";
    // The fixed seed makes the tree repeatable with the same standard library; one generator runs
    // through all the files, so their contents differ.
    std::mt19937 random(2024);
    for (int d = 0; d < kDirectories; ++d) {
      const fs::path dir = tree / ("dir" + std::to_string(d));
      fs::create_directories(dir);
      for (int f = 0; f < kFilesPerDirectory; ++f) {
        const bool text = f % 2 == 0;
        // The stream closes at the end of each pass, which flushes the file before Zip reads the
        // tree.
        std::ofstream out(dir / ("file" + std::to_string(f) + (text ? ".txt" : ".bin")), std::ios::binary);
        out << (text ? TextFile(random) : RandomFile(random));
      }
    }
    const std::vector<std::string> paths = {tree.string()};
    if (!ZipHelper::Zip(&paths, archive.string(), nullptr, {}, nullptr, kLevel)) std::abort();
  }
  ~Workspace() {
    // With an error code, a failed removal is ignored; an exception leaving a destructor would end
    // the process.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Workspace& Space() {
  static Workspace space;
  return space;
}

using bench::Clock;
using bench::Seconds;

// Times `run` per iteration after `prepare` (untimed) has cleared its output.
template <typename Prepare, typename Work>
void Timed(benchmark::State& state, Prepare prepare, Work run) {
  // Only run lies between the two clock readings. A failed run marks the benchmark as an error and
  // leaves the loop, so its time does not stand as a result.
  for (auto _ : state) {
    prepare();
    const auto start = Clock::now();
    const bool ok = run();
    state.SetIterationTime(Seconds(start));
    if (!ok) {
      state.SkipWithError("the run failed (is the tool installed?)");
      break;
    }
  }
  // Counts uncompressed bytes for packing and unpacking alike: 20 * 100 * 102,400 = 204,800,000
  // per iteration.
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(kDirectories * kFilesPerDirectory * kFileSize));
}

void BM_Pack_ZipHelper(benchmark::State& state) {
  // Fetched before Timed starts, so building the tree is never part of a measured time.
  Workspace& w = Space();
  const fs::path out = w.root / "pack-mine.zip";
  const std::vector<std::string> paths = {w.tree.string()};
  Timed(
      state, [&] { fs::remove(out); },
      [&] { return ZipHelper::Zip(&paths, out.string(), nullptr, {}, nullptr, kLevel); });
}

void BM_Pack_Bsdtar(benchmark::State& state) {
  Workspace& w = Space();
  const fs::path out = w.root / "pack-bsdtar.zip";
  Timed(
      state, [&] { fs::remove(out); },
      [&] {
        // The name data is relative to w.root, so the archive holds paths from data downwards and
        // not absolute ones.
        return bench::RunProgram({"bsdtar", "-c", "--format", "zip", "--options", "zip:compression-level=" + std::to_string(kLevel),
                      "-f", out.string(), "data"},
                     w.root);
      });
}

void BM_Pack_InfoZip(benchmark::State& state) {
  Workspace& w = Space();
  const fs::path out = w.root / "pack-infozip.zip";
  Timed(
      state, [&] { fs::remove(out); },
      [&] {
        return bench::RunProgram({"zip", "-q", "-r", "-" + std::to_string(kLevel), out.string(), "data"}, w.root);
      });
}

// A fresh, empty output directory for each unpacking.
fs::path FreshDirectory(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void BM_Unpack_ZipHelper(benchmark::State& state) {
  Workspace& w = Space();
  const fs::path out = w.root / "unpack-mine";
  Timed(
      state, [&] { FreshDirectory(out); },
      [&] { return ZipHelper::UnzipFile(w.archive.string(), out.string(), nullptr); });
  fs::remove_all(out);
}

void BM_Unpack_Bsdtar(benchmark::State& state) {
  Workspace& w = Space();
  const fs::path out = w.root / "unpack-bsdtar";
  Timed(
      state, [&] { FreshDirectory(out); },
      [&] {
        // bsdtar extracts into its working directory, hence out as the second argument.
        return bench::RunProgram({"bsdtar", "-xf", w.archive.string()}, out);
      });
  fs::remove_all(out);
}

void BM_Unpack_InfoZip(benchmark::State& state) {
  Workspace& w = Space();
  const fs::path out = w.root / "unpack-infozip";
  Timed(
      state, [&] { FreshDirectory(out); },
      [&] {
        return bench::RunProgram({"unzip", "-q", w.archive.string()}, out);
      });
  fs::remove_all(out);
}

// UseManualTime makes the library report the times given to SetIterationTime; without it they
// would be ignored. Iterations fixes the count instead of letting the library choose it.
#define ZIP_BENCH(fn, n) BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(n)
ZIP_BENCH(BM_Pack_ZipHelper, kPackIterations);
ZIP_BENCH(BM_Pack_Bsdtar, kPackIterations);
ZIP_BENCH(BM_Pack_InfoZip, kPackIterations);
ZIP_BENCH(BM_Unpack_ZipHelper, kUnpackIterations);
ZIP_BENCH(BM_Unpack_Bsdtar, kUnpackIterations);
ZIP_BENCH(BM_Unpack_InfoZip, kUnpackIterations);

}  // namespace
}  // namespace sandtray

int main(int argc, char** argv) {
  using sandtray::bench::Pair;
  // The text is not derived from the constants, so a change to the file count, size or level has
  // to be repeated here.
  const std::string tree = "2,000 files / 200 MiB, half text, half random, level 6";
  return sandtray::bench::RunAndReport(
      argc, argv,
      {
          Pair{"packing " + tree, "BM_Pack_ZipHelper", "BM_Pack_Bsdtar", 1.1, "bsdtar -c --format zip"},
          Pair{"packing " + tree, "BM_Pack_ZipHelper", "BM_Pack_InfoZip", 1.0, "zip -r -6"},
          Pair{"unpacking the same tree", "BM_Unpack_ZipHelper", "BM_Unpack_Bsdtar", 1.1, "bsdtar -xf"},
          Pair{"unpacking the same tree", "BM_Unpack_ZipHelper", "BM_Unpack_InfoZip", 1.0, "unzip"},
      });
}
