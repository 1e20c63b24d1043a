// The source tree against the build: every folder includes only headers of the folders its
// target builds on (the DEPS of its sandtray_library call, as the build wrote them to
// layout.txt), platform/ includes nothing from module/, and every registered type is built by
// its layer's registration function.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/sandtray/ProgramTypes.h"
#include "module/ModuleTypes.h"
#include "platform/PlatformTypes.h"
#include "platform/scene/TypeRegistry.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;
const fs::path kRoot = SANDTRAY_SOURCE_DIR;

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);)
    if (!part.empty()) out.push_back(part);
  return out;
}

bool Under(const std::string& path, const std::string& folder) { return path.rfind(folder + "/", 0) == 0; }

// The product's folder targets: their sources (relative to the root) and what they build on.
struct Layout {
  std::map<std::string, std::vector<std::string>> sources;
  std::map<std::string, std::vector<std::string>> deps;

  static Layout Read() {
    Layout layout;
    std::ifstream in(SANDTRAY_LAYOUT_FILE);
    for (std::string line; std::getline(in, line);) {
      auto fields = Split(line + "|", '|');
      if (fields.empty()) continue;
      fields.resize(3);
      layout.sources[fields[0]] = Split(fields[1], ',');
      layout.deps[fields[0]] = Split(fields[2], ',');
    }
    return layout;
  }

  // The target itself and every product target it builds on, directly or not.
  std::set<std::string> Allowed(const std::string& target) const {
    std::set<std::string> seen;
    std::function<void(const std::string&)> visit = [&](const std::string& t) {
      if (!sources.count(t) || !seen.insert(t).second) return;
      for (auto& d : deps.at(t)) visit(d);
    };
    visit(target);
    return seen;
  }

  // The targets a file belongs to: the one compiling it (or the .cpp beside a header); else every
  // target with sources in its folder; else in the nearest enclosing folder that has any
  // (host/include/sandtray/sandtray.h belongs with host/src).
  std::set<std::string> Owners(const std::string& file) const {
    std::set<std::string> owners;
    const std::string cpp = fs::path(file).replace_extension(".cpp").string();
    for (auto& [target, files] : sources)
      if (std::ranges::count(files, file) || std::ranges::count(files, cpp)) owners.insert(target);
    const fs::path folder = fs::path(file).parent_path();
    const bool unowned = owners.empty();
    for (auto& [target, files] : sources)
      for (auto& f : files)
        if (unowned && fs::path(f).parent_path() == folder) owners.insert(target);
    for (fs::path up = folder.parent_path(); owners.empty() && !up.empty(); up = up.parent_path())
      for (auto& [target, files] : sources)
        for (auto& f : files)
          if (Under(f, up.string())) owners.insert(target);
    return owners;
  }
};

// Quoted includes of `file` that resolve to a file of the tree, relative to the root.
std::vector<std::string> IncludesOf(const std::string& file) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> out;
  std::ifstream in(kRoot / file);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, kInclude)) continue;
    const std::string name = m[1];
    for (const fs::path& base : {fs::path(), fs::path(file).parent_path(), fs::path("host/include")}) {
      if (fs::is_regular_file(kRoot / base / name)) {
        out.push_back((base / name).lexically_normal().string());
        break;
      }
    }
  }
  return out;
}

// Every .h and .cpp of the product folders.
std::vector<std::string> ProductFiles() {
  std::vector<std::string> out;
  for (const char* top : {"platform", "module", "host"})
    for (auto& entry : fs::recursive_directory_iterator(kRoot / top))
      if (entry.is_regular_file() && (entry.path().extension() == ".h" || entry.path().extension() == ".cpp"))
        out.push_back(fs::relative(entry.path(), kRoot).string());
  std::ranges::sort(out);
  return out;
}

TEST(LayoutTest, EachFolderIncludesOnlyHeadersOfWhatItsTargetBuildsOn) {
  const Layout layout = Layout::Read();
  ASSERT_TRUE(layout.sources.count("sandtray_platform_core")) << "layout.txt lacks the platform's targets";
  std::vector<std::string> problems;
  for (const std::string& file : ProductFiles()) {
    const auto owners = layout.Owners(file);
    if (owners.empty()) {
      problems.push_back(file + " belongs to no target");
      continue;
    }
    std::set<std::string> allowed;
    for (auto& owner : owners) allowed.merge(layout.Allowed(owner));
    for (const std::string& header : IncludesOf(file)) {
      const auto header_owners = layout.Owners(header);
      const bool ok = std::ranges::any_of(header_owners, [&](auto& o) { return allowed.count(o) > 0; });
      if (!ok)
        problems.push_back(file + " (" + *owners.begin() + ") includes " + header + " (" +
                           (header_owners.empty() ? std::string("no target") : *header_owners.begin()) +
                           "), which its target does not build on");
    }
  }
  EXPECT_THAT(problems, ::testing::IsEmpty());
}

TEST(LayoutTest, ThePlatformIncludesNothingFromTheModuleOrTheProgram) {
  std::vector<std::string> problems;
  for (const std::string& file : ProductFiles()) {
    if (!Under(file, "platform")) continue;
    for (const std::string& header : IncludesOf(file))
      if (Under(header, "module") || Under(header, "apps") || Under(header, "host"))
        problems.push_back(file + " includes " + header);
  }
  EXPECT_THAT(problems, ::testing::IsEmpty());
}

// Names declared with SANDTRAY_TYPE( or SANDTRAY_STATIC_TYPE( in the files under `folder`. A
// line continued with a backslash belongs to a macro that declares types from its parameters;
// the types it makes are named where the macro is used, not there.
std::vector<std::string> DeclaredTypes(const char* folder) {
  static const std::regex kType(R"(^\s*SANDTRAY_(?:STATIC_)?TYPE\((\w+))");
  std::vector<std::string> out;
  for (auto& entry : fs::recursive_directory_iterator(kRoot / folder)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".h") continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\\') continue;
      std::smatch m;
      if (std::regex_search(line, m, kType)) out.push_back(m[1]);
    }
  }
  return out;
}

// Each layer's registration function builds every type its folders declare, so that a type left
// out of its folder's list fails here rather than as "unknown type" in a scene. Each layer is
// checked right after its own function ran, before the next one.
TEST(LayoutTest, EveryDeclaredTypeIsRegisteredByItsLayer) {
  const struct {
    const char* folder;
    void (*register_types)();
  } layers[] = {{"platform", &RegisterPlatformTypes}, {"module", &RegisterModuleTypes}, {"apps", &RegisterProgramTypes}};
  for (const auto& layer : layers) {
    const auto declared = DeclaredTypes(layer.folder);
    EXPECT_FALSE(declared.empty()) << layer.folder;
    layer.register_types();
    for (const auto& name : declared)
      EXPECT_NE(TypeRegistry::Find(name), nullptr) << name << " (" << layer.folder << ") is not built by its folder's "
                                                   << "registration function";
  }
  EXPECT_NE(TypeRegistry::Find("LoadSceneManager"), nullptr);
  EXPECT_NE(TypeRegistry::Find("Time"), nullptr);
}

}  // namespace
}  // namespace sandtray
