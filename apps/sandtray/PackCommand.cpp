/*
 * Builds an application package and a content server tree from a content directory, then puts both
 * in place in the output directory. Execute checks the directories, manifests and script key
 * first, builds everything in a staging directory, and publishes the two trees one after the
 * other. Staging lies inside the output directory, so publishing is a rename and not a copy. Each
 * step returns false with `error` filled, which ends the chain; Execute prints the text and
 * removes the staging directory. WriteFile and WriteServerTree pass finished files to Report,
 * which keeps the totals.
 */
#include "apps/sandtray/PackCommand.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <utility>

#include <fmt/format.h>
#include <rapidjson/document.h>

#include "apps/sandtray/ContentManifest.h"
#include "apps/sandtray/PathWithin.h"
#include "apps/sandtray/ResourceBuild.h"
#include "module/launch/AppChannel.h"
#include "module/launch/SceneLayout.h"
#include "module/util/CipherSettings.h"
#include "platform/assets/AssetBundleWriter.h"
#include "platform/runtime/AtomicFile.h"
#include "platform/runtime/JsonText.h"
#include "platform/runtime/Settings.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

// Followed by the process id in decimal. MakeStaging builds the name and RemoveAbandonedStaging
// takes it apart, so both depend on this shape.
constexpr const char* kStagingPrefix = ".pack-staging-";
constexpr const char* kPackageTree = "package";
constexpr const char* kServerTree = "server";

// On failure `error` holds only the reason, without the file name; callers put the path in front.
bool ReadBytes(const fs::path& file, std::string& bytes, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    error = "cannot be read";
    return false;
  }
  bytes = std::move(text).str();
  return true;
}

// A view of the same memory, not a copy, so the text must outlive the span.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A scene document must at least be a JSON object with an "objects" list of named objects; the
// engine reports anything deeper when the scene is loaded.
bool CheckSceneDocument(std::string_view text, std::string& error) {
  rapidjson::Document document;
  JsonError json_error;
  if (!ReadJson(text, document, json_error)) {
    error = fmt::format("line {}, column {}: not valid JSON: {}", json_error.line, json_error.column, json_error.what);
    return false;
  }
  if (!document.IsObject() || !document.HasMember("objects") || !document["objects"].IsArray()) {
    error = "not a scene document (expected an object with an 'objects' list)";
    return false;
  }
  const auto& objects = document["objects"];
  // An empty list passes. The first bad entry ends the check, and its index counts from zero:
  // "objects[2]" is the third.
  for (rapidjson::SizeType i = 0; i < objects.Size(); ++i) {
    if (!objects[i].IsObject() || !objects[i].HasMember("name") || !objects[i]["name"].IsString()) {
      error = fmt::format("objects[{}]: an object needs a 'name' text", i);
      return false;
    }
  }
  return true;
}

// Swaps two existing paths in one step; false with errno set when the file system cannot.
bool Exchange(const fs::path& a, const fs::path& b) {
  // Neither name is absent at any moment, which two separate renames could not offer.
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace

PackCommand::PackCommand(PackOptions options) : m_options(std::move(options)) {}

// Covers an exit by exception. After a normal run Execute has already removed the directory and
// this does nothing.
PackCommand::~PackCommand() { RemoveStaging(); }

fs::path PackCommand::DefaultContentDir() {
#ifdef SANDTRAY_CONTENT_DIR
  return SANDTRAY_CONTENT_DIR;
#else
  // A relative path, so without the build setting the default depends on the working directory.
  return "content";
#endif
}

fs::path PackCommand::DefaultOutDir() {
#ifdef SANDTRAY_CONTENT_OUT_DIR
  return SANDTRAY_CONTENT_OUT_DIR;
#else
  return "content-out";
#endif
}

// Holds no server base; callers put the base, or the server tree and the base, in front.
fs::path PackCommand::ResourceDirectory() { return fs::path(AppChannel::AppVersion) / "AssetBundles"; }

// The scene directory for an empty base, without its closing slash so that callers can add their
// own when printing. It relies on Directory returning a text that ends in "/".
fs::path PackCommand::SceneDirectory() {
  std::string directory = SceneLayout::Directory("", AppChannel::AppVersion);
  directory.pop_back();  // the closing "/"
  return directory;
}

// Returns 0 when both trees are published, 2 when the output overlaps the content, and 1 for the
// other failures it reports. m_out and m_progress go on referring to `out`, so the stream must
// outlive their use.
int PackCommand::Execute(std::ostream& out, std::ostream& err) {
  m_out = &out;
  m_progress = std::make_unique<ProgressDisplay>(
      out, m_options.live_progress ? ProgressDisplay::Mode::Live : ProgressDisplay::Mode::Lines,
      [&out](const std::string& line) { out << line << std::endl; });
  m_files = 0;
  m_bytes = 0;
  std::string error;
  bool overlap = false;
  if (!ResolveDirectories(error, overlap)) {
    err << "sandtray pack: " << error << std::endl;
    return overlap ? 2 : 1;
  }

  // The content is checked before anything is made in the output directory.
  ContentManifest manifest;
  const fs::path package_dir = m_content / kPackageTree;
  std::error_code ec;
  if (!fs::is_directory(package_dir, ec)) {
    err << "sandtray pack: application package directory '" << package_dir.string() << "' is missing" << std::endl;
    return 1;
  }
  if (!ContentManifest::Read(m_content / "server" / "products.json", manifest, error)) {
    err << "sandtray pack: " << error << std::endl;
    return 1;
  }

  {
    // Resources are optional: when none are present the manifest is dropped, and WriteResources
    // then has nothing to do.
    auto resources = std::make_unique<ResourceManifest>();
    bool present = false;
    if (!ResourceManifest::Read(m_content, *resources, present, error)) {
      err << "sandtray pack: " << error << std::endl;
      return 1;
    }
    if (present) m_resources = std::move(resources);
  }
  // The key is read only when one of the two sets holds scripts, so content without scripts packs
  // without a settings file. Reading it here makes a bad file fail before staging begins.
  if (m_resources && (HasScripts(m_resources->shipped) || HasScripts(m_resources->update)) && !ReadScriptKey(error)) {
    err << "sandtray pack: " << error << std::endl;
    return 1;
  }

  out << "packing " << m_content.string() << " into " << m_output.string() << std::endl;
  bool package_published = false;
  // The order matters: both trees are complete before the first is published, and && stops at the
  // first failure so that `error` keeps its cause. The assignment inside the chain records whether
  // the package had been swapped when a later step failed.
  const bool packed = MakeStaging(error) && CopyPackage(error) && WriteServerTree(manifest, error) &&
                      WriteResources(manifest, error) &&
                      (package_published = Publish(kPackageTree, error)) && Publish(kServerTree, error);
  // Ends the progress display before other text is printed.
  m_progress->Finish();
  RemoveStaging();
  if (!packed) {
    err << "sandtray pack: " << error << std::endl;
    // The two swaps are separate, so a failure in the second leaves a new package beside the old
    // server tree, and the user is told so.
    if (package_published) {
      err << "sandtray pack: " << (m_output / kPackageTree).string() << " was replaced, "
          << (m_output / kServerTree).string() << " was not" << std::endl;
    } else {
      err << "sandtray pack: nothing was changed in " << m_output.string() << std::endl;
    }
    return 1;
  }
  out << fmt::format("packed {} files, {} bytes\n", m_files, m_bytes);
  out << "  application package: " << (m_output / kPackageTree).string() << "\n";
  out << "  content server tree: " << (m_output / kServerTree).string() << " (scene directories";
  for (const std::string& base : manifest.bases())
    out << " " << base << "/" << SceneDirectory().generic_string() << "/";
  out << ")\n";
  if (m_resources) {
    out << fmt::format("  resource bundles: version {} in {}, version {} in", m_resources->shipped.version,
                       (m_output / kPackageTree / "AssetBundles").string(), m_resources->update.version);
    for (const std::string& base : manifest.bases())
      out << " " << base << "/" << ResourceDirectory().generic_string() << "/";
    out << "\n";
  }
  out << "  serve it with: sandtray serve --root " << (m_output / kServerTree).string() << std::endl;
  return 0;
}

bool PackCommand::ResolveDirectories(std::string& error, bool& overlap) {
  std::error_code ec;
  const fs::path content = m_options.content_dir.empty() ? DefaultContentDir() : fs::path(m_options.content_dir);
  const fs::path output = m_options.out_dir.empty() ? DefaultOutDir() : fs::path(m_options.out_dir);
  if (!fs::is_directory(content, ec)) {
    error = "content directory '" + content.string() + "' is missing";
    return false;
  }
  // The output may not exist yet, which weakly_canonical allows. Links in the existing part are
  // resolved, so the overlap test compares real places; if that fails, a cleaned absolute path is
  // used instead.
  m_content = fs::weakly_canonical(content, ec);
  if (ec) m_content = fs::absolute(content).lexically_normal();
  m_output = fs::weakly_canonical(output, ec);
  if (ec) m_output = fs::absolute(output).lexically_normal();

  // The trees pack replaces must not hold the content, nor the content hold the output.
  const bool overlaps = IsPathWithin(m_content, m_output) || IsPathWithin(m_output / kPackageTree, m_content) ||
                        IsPathWithin(m_output / kServerTree, m_content);
  // With output /o, content in /o/package/x is refused, but content in /o/content is accepted,
  // because only the two published trees are replaced. Output /c/out inside content /c is refused.
  if (overlaps) {
    error = "output directory '" + m_output.string() + "' overlaps the content directory '" + m_content.string() +
            "'; choose an --out outside it";
    overlap = true;
    return false;
  }
  return true;
}

bool PackCommand::MakeStaging(std::string& error) {
  std::error_code ec;
  fs::create_directories(m_output, ec);
  if (ec || !fs::is_directory(m_output)) {
    error = "output directory '" + m_output.string() + "' cannot be made" + (ec ? ": " + ec.message() : "");
    return false;
  }
  // Runs before this run's own directory is made and clears what killed runs left behind.
  RemoveAbandonedStaging();
  // The process id keeps two packs into the same output apart while both run.
  m_staging = m_output / (kStagingPrefix + std::to_string(::getpid()));
  // A directory with this very number can be left from an earlier process with the same id.
  // RemoveAbandonedStaging keeps it, since that id is now alive.
  fs::remove_all(m_staging, ec);
  fs::create_directories(m_staging / kPackageTree, ec);
  // Both trees are made up front, so Publish has a directory to move even when nothing is written
  // into one of them.
  if (!ec) fs::create_directories(m_staging / kServerTree, ec);
  if (ec) {
    error = "staging directory '" + m_staging.string() + "' cannot be made: " + ec.message();
    return false;
  }
  return true;
}

bool PackCommand::CopyPackage(std::string& error) {
  const fs::path source = m_content / kPackageTree;
  std::vector<fs::path> entries;
  std::error_code ec;
  // increment(ec) reports a failure through `ec` where ++ would throw. The iterator does not
  // descend into linked directories by default.
  for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path());
  if (ec) {
    error = "application package directory '" + source.string() + "' cannot be listed: " + ec.message();
    return false;
  }
  // Directory order is unspecified; sorting makes the copy order repeatable and puts a directory
  // before its contents.
  std::sort(entries.begin(), entries.end());

  std::uint64_t total = 0, copied = 0;
  // The total serves the progress display only. Links to files count with the size of their
  // target, as they are copied below.
  for (const fs::path& entry : entries)
    if (fs::is_regular_file(entry, ec)) total += fs::file_size(entry, ec);
  m_progress->Start("  copying the package:", total, ProgressDisplay::SteadySeconds());

  for (const fs::path& entry : entries) {
    // For content/package/a/b.txt this is package/a/b.txt, which fits under the staging directory
    // and, in messages, under the output directory.
    const fs::path relative = fs::path(kPackageTree) / entry.lexically_relative(source);
    const fs::file_status link = fs::symlink_status(entry, ec);
    const fs::file_status target = fs::status(entry, ec);
    // One status describes the entry itself, the other what it points to. A link to a file is
    // copied as a plain file, while a link to a directory and a link to nothing both fail at the
    // next test.
    if (fs::is_directory(target) && !fs::is_symlink(link)) {
      // Directories are made for their own sake, so that empty ones reach the package too.
      fs::create_directories(m_staging / relative, ec);
      if (ec) {
        error = "'" + (m_output / relative).string() + "' cannot be made: " + ec.message();
        return false;
      }
      continue;
    }
    if (!fs::is_regular_file(target)) {
      error = "'" + entry.string() + "' is not a regular file or directory (" +
              (fs::is_directory(target) ? "a link to a directory, which is not followed" : "cannot be copied") + ")";
      return false;
    }
    std::string bytes, why;
    if (!ReadBytes(entry, bytes, why)) {
      error = "'" + entry.string() + "' " + why;
      return false;
    }
    if (!WriteFile(relative, AsBytes(bytes), error)) return false;
    copied += bytes.size();
    m_progress->Update(copied, ProgressDisplay::SteadySeconds());
  }
  m_progress->Finish();
  return true;
}

// Each product's scene is checked and packed once, then written for each base and bundle name: two
// bases and three bundle names give six files.
bool PackCommand::WriteServerTree(const ContentManifest& manifest, std::string& error) {
  for (const ContentProduct& product : manifest.products()) {
    const fs::path scene_file = m_content / "scenes" / (product.scene + ".scene.json");
    std::string document, why;
    // The second check runs only if the read succeeded, so `why` holds the reason of the one that
    // failed.
    if (!ReadBytes(scene_file, document, why) || !CheckSceneDocument(document, why)) {
      error = "scene document '" + scene_file.string() + "' (main scene of " + product.key + "): " + why;
      return false;
    }
    AssetBundleWriter writer;
    if (!writer.Add(product.scene, AssetFormat::Scene, std::string_view(document))) {
      error = "scene bundle of " + product.key + " from '" + scene_file.string() + "': " + writer.error();
      return false;
    }
    for (const std::string& base : manifest.bases()) {
      for (const std::string& bundle : product.bundles) {
        const fs::path relative = fs::path(kServerTree) / SceneLayout::Directory(base, AppChannel::AppVersion) /
                                  SceneLayout::BundleFile(bundle, product.version);
        std::error_code ec;
        fs::create_directories((m_staging / relative).parent_path(), ec);
        // If the directory could not be made, Write is not called and `ec` has the reason;
        // otherwise the reason is the writer's.
        if (ec || !writer.Write((m_staging / relative).string(), BundleForm::Download)) {
          error = "scene bundle '" + (m_output / relative).string() + "' from '" + scene_file.string() +
                  "' cannot be built: " + (ec ? ec.message() : writer.error());
          return false;
        }
        // The size is taken from the file on disk, so the totals count the finished bundle and not
        // the scene text.
        Report(relative, fs::file_size(m_staging / relative, ec), "bundle of " + product.scene);
      }
    }
  }
  // The version files come last, so that each names bundles that are already written.
  for (const std::string& base : manifest.bases())
    for (const ContentProduct& product : manifest.products())
      if (!WriteFile(fs::path(kServerTree) / SceneLayout::Directory(base, AppChannel::AppVersion) / product.version_file,
                     AsBytes(product.version), error))
        return false;
  return true;
}

// Without resources this succeeds at once, so the chain in Execute goes on. Otherwise both sets
// are built in memory before the first file is written.
bool PackCommand::WriteResources(const ContentManifest& manifest, std::string& error) {
  if (!m_resources) return true;
  // Both sets use the download form, so that a bundle that did not change between the versions
  // has the same bytes, hence the same hash, in both: a client fetches only what changed.
  std::vector<BuiltResourceFile> shipped, update;
  // The binary_dep option reaches the shipped set only; the update set is built with false.
  if (!BuildResourceSet(m_content / "resources" / m_resources->shipped.tree, m_resources->shipped,
                        BundleForm::Download, m_options.binary_dep, shipped, error, m_scriptKey) ||
      !BuildResourceSet(m_content / "resources" / m_resources->update.tree, m_resources->update, BundleForm::Download,
                        false, update, error, m_scriptKey))
    return false;
  auto write = [&](const fs::path& directory, const std::vector<BuiltResourceFile>& files) {
    for (const BuiltResourceFile& file : files) {
      if (!WriteFile(directory / file.name, file.bytes, error, file.note)) return false;
    }
    return true;
  };
  // The shipped set goes into the package once, the update set into the server tree once for each
  // base.
  if (!write(fs::path(kPackageTree) / "AssetBundles", shipped)) return false;
  for (const std::string& base : manifest.bases())
    if (!write(fs::path(kServerTree) / base / ResourceDirectory(), update)) return false;
  return true;
}

bool PackCommand::ReadScriptKey(std::string& error) {
  const fs::path file =
      m_options.settings_file.empty() ? m_content / "settings" / "demo.json" : fs::path(m_options.settings_file);
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // One test after reading covers a file that could not be opened as well, since reading from it
  // simply gives no text.
  if (!in || in.bad()) {
    error = "settings file '" + file.string() + "' (for the script key) cannot be read";
    return false;
  }
  std::string parse_error;
  const std::optional<Settings> settings = Settings::Parse(text.str(), parse_error);
  if (!settings) {
    error = "settings file '" + file.string() + "': the text " + parse_error;
    return false;
  }
  // An exception from the settings becomes an error text here, so Execute can report it like other
  // failures and return 1.
  try {
    m_scriptKey = CipherSettings::From(*settings).ScriptKey();
  } catch (const std::exception& e) {
    error = "settings file '" + file.string() + "': " + e.what();
    return false;
  }
  return true;
}

// Writes one file under the staging directory, making its parent directories as needed. Errors
// name the path in the output directory, because the staging path means nothing to the user and is
// removed afterwards.
bool PackCommand::WriteFile(const fs::path& relative, std::span<const std::uint8_t> bytes, std::string& error,
                            const std::string& note) {
  const fs::path target = m_staging / relative;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  AtomicFile file;
  // The steps stop at the first failure. A set `ec` means the directory failed, otherwise the
  // file's own error is used; Report is reached only after Commit.
  if (ec || !file.Open(target.string()) || !file.Write(bytes) || !file.Commit()) {
    error = "'" + (m_output / relative).string() + "' cannot be written: " + (ec ? ec.message() : file.error());
    return false;
  }
  Report(relative, bytes.size(), note);
  return true;
}

// Puts one staged tree in place: a plain rename when the target is absent, an exchange when it
// exists, and two renames where exchange is not supported. The output directory is synced
// afterwards so that the renames reach the disk; the result of that sync does not affect the
// return value.
bool PackCommand::Publish(const std::string& name, std::string& error) {
  const fs::path staged = m_staging / name, target = m_output / name;
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link that leads nowhere still counts as
  // existing and is swapped out.
  const bool exists = fs::exists(fs::symlink_status(target, ec));
  if (!exists) {
    fs::rename(staged, target, ec);
  } else if (!Exchange(staged, target)) {
    // No atomic exchange on this file system: move the old tree aside first.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      // Other errors, such as missing permission, are real failures, and the fallback is not
      // tried.
      ec = std::error_code(errno, std::generic_category());
    } else {
      // The old tree is moved into the staging directory, so RemoveStaging deletes it later. Until
      // the second rename the target does not exist.
      const fs::path aside = m_staging / (name + ".old");
      fs::rename(target, aside, ec);
      if (!ec) {
        fs::rename(staged, target, ec);
        if (ec) {
          std::error_code ignored;
          // Puts the old tree back. A failure here goes to a separate code, so `ec` keeps the
          // reason the new tree could not be moved in.
          fs::rename(aside, target, ignored);
        }
      }
    }
  }
  if (ec) {
    error = "'" + target.string() + "' cannot be replaced: " + ec.message();
    return false;
  }
  // After an exchange the staging path holds the old tree; it goes with the staging directory.
  if (int dir = ::open(m_output.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void PackCommand::Report(const fs::path& relative, std::uintmax_t size, const std::string& note) {
  // Counted before the early return below, so the totals include files that are not listed.
  // Without `verbose`, package/a.txt is counted silently, while server/a.txt is also printed.
  ++m_files;
  m_bytes += size;
  // A large package would list thousands of files; its progress shows instead.
  if (!m_out || (!m_options.verbose && *relative.begin() == kPackageTree)) return;
  // The progress display is taken down while the line is printed and restored after it, so the two
  // do not mix.
  m_progress->Hide();
  *m_out << "  " << relative.generic_string() << "  " << size << " bytes";
  if (!note.empty()) *m_out << " (" << note << ")";
  *m_out << std::endl;
  m_progress->Show();
}

// Clearing the path makes a second call do nothing, which lets both Execute and the destructor
// call this. Errors are ignored, so a leftover directory does not turn a finished pack into a
// failure.
void PackCommand::RemoveStaging() {
  if (m_staging.empty()) return;
  std::error_code ec;
  fs::remove_all(m_staging, ec);
  m_staging.clear();
}

void PackCommand::RemoveAbandonedStaging() {
  std::error_code ec;
  for (fs::directory_iterator it(m_output, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // rfind with position 0 can match only at the start, so this tests for the prefix.
    if (name.rfind(kStagingPrefix, 0) != 0) continue;
    const std::string digits = name.substr(std::strlen(kStagingPrefix));
    // Only names that end in plain digits are considered; ".pack-staging-12a" is left alone.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    // A staging directory whose process is gone was left by a pack that was killed.
    const long pid = std::strtol(digits.c_str(), nullptr, 10);
    // Signal 0 sends nothing and only asks whether the process exists. ESRCH means it does not; a
    // refusal for lack of permission means it does, so that directory stays. Zero is excluded
    // because kill would take it as the caller's own process group.
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
  }
}

}  // namespace sandtray
