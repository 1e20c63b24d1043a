// The bundle container read from untrusted bytes: from memory and from a file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>

#include "platform/assets/BundleArchive.h"

namespace {

using sandtray::BundleArchive;

// Traps when the outcome contradicts itself, which the fuzzer reports as a crash. The result of
// Verify is ignored because damaged contents are legitimate input; the call only has to survive
// them.
void Check(const BundleArchive* archive, const BundleArchive::Error& error) {
  if (!archive) {
    // A refused bundle always says why.
    if (error.message.empty() || error.code == sandtray::BundleResult::Success) __builtin_trap();
    return;
  }
  for (const auto& entry : archive->entries()) {
    const std::span<const std::uint8_t> bytes = archive->Bytes(entry);
    if (bytes.size() != entry.size) __builtin_trap();
    (void)archive->Verify(entry);
    if (archive->Find(entry.name) < 0) __builtin_trap();
  }
}

// The process id keeps fuzzers running side by side from overwriting each other's file.
const std::string& ScratchFile() {
  static const std::string path = "/tmp/sandtray-fuzz-bundle-" + std::to_string(getpid()) + ".bundle";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  {
    BundleArchive::Error error;
    const auto archive = BundleArchive::OpenMemory(bytes, "fuzz input", error);
    Check(archive.get(), error);
  }
  {
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // OpenFile reads them. Truncation removes the tail of a longer earlier input.
    std::ofstream(ScratchFile(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    BundleArchive::Error error;
    const auto archive = BundleArchive::OpenFile(ScratchFile(), error);
    Check(archive.get(), error);
  }
  return 0;
}
