#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "module/resources/AssetBundleData.h"
#include "module/resources/AssetBundleDataReader.h"
#include "module/resources/AssetBundleDataWriter.h"
#include "module/resources/AssetBundleManager.h"
#include "module/resources/BundleNaming.h"
#include "module/resources/DownloadSourceModel.h"
#include "module/resources/UpdateAssetBundleManager.h"
#include "module/util/MD5Utils.h"
#include "platform/assets/AssetBundleWriter.h"
#include "platform/runtime/AtomicFile.h"
#include "tests/module/resources/BundleFixture.h"
#include "tests/support/LoopbackServer.h"

namespace sandtray::testing {

// How the test server answers a file (see UpdateTest::Misbehave).
enum class Fault {
  None,
  CutShort,    // announces the whole length, sends half, closes
  ChunkedCut,  // a chunked body that ends after half, without its last chunk
  Status500,
  Status404,
  Partial206,  // 206 with the second half only
  WrongBytes,  // 200 with as many bytes of something else
  Stall,       // announces the whole length, sends half, then holds the rest until the server stops
  Endless,     // a chunked body that never ends
};

// A shipped set in the package, a remote directory on a loopback server ("/res/"), the bundle
// manager and the update manager. Bundles hold one text asset; their records' hash is the MD5 of
// the file, as the packer makes them.
class UpdateTest : public BundleTest {
 protected:
  // One version of a bundle: its record and its file's bytes.
  struct Built {
    AssetBundleData record;
    std::string bytes;
  };

  void SetUp() override {
    m_server.server().Get(R"(/res/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
      Answer(request.matches[1], response);
    });
    m_server.Start();
    BundleTest::SetUp();
  }

  void TearDown() override {
    BundleTest::TearDown();
    m_server.Stop();
  }

  // The bundle of the asset at `path` holding `text`, with `deps` (asset paths).
  static Built Bundle(const std::string& path, const std::string& text, const std::vector<std::string>& deps = {}) {
    Built built;
    AssetBundleData& record = built.record;
    record.debugName = path;
    record.fullName = BundleFullName(path);
    record.shortName = ToLowerAscii(path.substr(path.rfind('/') + 1));
    for (const std::string& dep : deps) record.dependencies.push_back(BundleFullName(dep));
    AssetBundleWriter writer;
    EXPECT_TRUE(writer.Add(path, AssetFormat::Text, text)) << writer.error();
    const auto bytes = writer.ToBytes(BundleForm::Download, 1);
    built.bytes.assign(bytes.begin(), bytes.end());
    record.hash = MD5Utils::GetMD5FromContent(built.bytes);
    return built;
  }

  // Writes the shipped set (files, dep.all, version.all) into the package.
  void ShipSet(const std::vector<Built>& set, std::int64_t version) {
    std::vector<AssetBundleData> records;
    for (const Built& b : set) {
      WriteFile(shipped() / b.record.fullName, b.bytes);
      records.push_back(b.record);
    }
    AssetBundleDataWriter().Save((shipped() / "dep.all").string(), records);
    WriteFile(shipped() / "version.all", std::to_string(version));
  }

  // Puts the set (bundles, dep.all, version.all) on the server.
  void ServeSet(const std::vector<Built>& set, std::int64_t version) {
    std::vector<AssetBundleData> records;
    for (const Built& b : set) {
      Serve(b.record.fullName, b.bytes);
      records.push_back(b.record);
    }
    std::string dep;
    AssetBundleDataWriter().Save(dep, AssetBundleDataWriter::Pointers(records));
    Serve("dep.all", dep);
    Serve("version.all", std::to_string(version));
  }

  void Serve(const std::string& name, std::string body) {
    std::lock_guard lock(m_mutex);
    m_files[name] = std::move(body);
  }
  // The next `times` requests for `name` get `fault` (-1: every request).
  void Misbehave(const std::string& name, Fault fault, int times = -1) {
    std::lock_guard lock(m_mutex);
    m_faults[name] = {fault, times};
  }
  // `name` is sent in pieces of 64 KiB with a pause of 1 ms after each.
  void Throttle(const std::string& name) {
    std::lock_guard lock(m_mutex);
    m_throttled.insert(name);
  }
  // Names asked for since the last call, in order.
  std::vector<std::string> TakeRequests() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_requests, {});
  }
  std::string RemoteDir() const { return m_server.Url("/res/"); }

  // The bundle manager after it read the shipped files, and the update manager with its views
  // built and the remote directory set.
  UpdateAssetBundleManager& Update() {
    Manager();
    UpdateAssetBundleManager* update = UpdateAssetBundleManager::Instance();
    update->InitDepFileHelper(nullptr);
    update->DownloadDepAllUrl = RemoteDir();
    return *update;
  }

  // Empties the cache directory and forgets what the update manager read from it, for the next
  // case of a table (the manager is made once per engine run).
  void ClearCache() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(cacheDir(), ec)) std::filesystem::remove_all(entry.path(), ec);
    if (UpdateAssetBundleManager* update = UpdateAssetBundleManager::Instance()) {
      update->CacheVersionAll = 0;
      update->DownloadVersionAll = 0;
      update->ReadCacheDepAll();
    }
  }

  // Runs InitDepFile to its end; the error text, or empty on success.
  std::string Check(UpdateAssetBundleManager& update) {
    bool done = false;
    std::string error;
    update.InitDepFile([&] { done = true; }, [&](const std::string& e) {
      error = e.empty() ? "(empty error)" : e;
      done = true;
    });
    EXPECT_TRUE(RunUntil([&] { return done; })) << "InitDepFile never ended";
    return error;
  }

  // A batch of `shortNames`, filled.
  DownloadSourceModel* Batch(UpdateAssetBundleManager& update, const std::vector<std::string>& shortNames,
                             DownloadPriority priority = DownloadPriority::Normal) {
    auto* batch = Object::New<DownloadSourceModel>(priority);
    update.FillDownloadSourceData(batch, shortNames);
    return batch;
  }

  // The records "cache.all" holds, by full name.
  std::map<std::string, AssetBundleData> CacheFileRecords() const {
    std::map<std::string, AssetBundleData> out;
    const auto path = cacheDir() / "cache.all";
    if (!std::filesystem::exists(path)) return out;
    AssetBundleDataReader reader;
    reader.ReadFile(path.string());
    for (const AssetBundleData* record : reader.CurrentRecords()) out[record->fullName] = *record;
    return out;
  }

  // Every file of the cache directory is a known file or a complete bundle matching its record
  // in cache.all (no temporary or partial file), and cache.all lists only such files.
  void ExpectCacheSound(const std::string& when) const {
    SCOPED_TRACE(when);
    const auto records = CacheFileRecords();
    std::set<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(cacheDir(), ec)) {
      const std::string name = entry.path().filename().string();
      files.insert(name);
      if (name == "version.all" || name == "dep.all" || name == "cache.all") continue;
      auto found = records.find(name);
      if (found == records.end()) {
        ADD_FAILURE() << "the cache directory holds '" << name << "', which cache.all does not list";
        continue;
      }
      EXPECT_EQ(MD5Utils::GetMD5FromFile(entry.path().string()), found->second.hash) << name;
    }
    for (const auto& [name, record] : records) EXPECT_TRUE(files.count(name)) << "cache.all lists the missing " << name;
  }

  std::string CachedBytes(const std::string& fullName) const { return ReadFile(cacheDir() / fullName); }

  LoopbackServer m_server{100000, std::chrono::seconds(120)};

 private:
  void Answer(const std::string& name, httplib::Response& response) {
    std::string body;
    Fault fault = Fault::None;
    {
      std::lock_guard lock(m_mutex);
      m_requests.push_back(name);
      auto file = m_files.find(name);
      if (file == m_files.end()) {
        response.status = 404;
        return;
      }
      body = file->second;
      auto found = m_faults.find(name);
      if (found != m_faults.end() && found->second.second != 0) {
        fault = found->second.first;
        if (found->second.second > 0) --found->second.second;
      }
    }
    bool throttled = false;
    {
      std::lock_guard lock(m_mutex);
      throttled = m_throttled.count(name) > 0;
    }
    if (fault == Fault::None && throttled) {
      response.set_content_provider(body.size(), "application/octet-stream",
                                    [this, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      const std::size_t piece = std::min<std::size_t>(64 * 1024, body.size() - offset);
                                      if (!sink.write(body.data() + offset, piece)) return false;
                                      return m_server.Pause(std::chrono::milliseconds(1));
                                    });
      return;
    }
    const std::size_t half = body.size() / 2;
    switch (fault) {
      case Fault::None: response.set_content(body, "application/octet-stream"); break;
      case Fault::Status500: response.status = 500; response.set_content("server error", "text/plain"); break;
      case Fault::Status404: response.status = 404; break;
      case Fault::Partial206:
        response.status = 206;
        response.set_content(body.substr(half), "application/octet-stream");
        break;
      case Fault::WrongBytes: {
        std::string other = body;
        for (char& c : other) c = static_cast<char>(c ^ 0x5a);
        response.set_content(other, "application/octet-stream");
        break;
      }
      case Fault::CutShort:
        response.set_content_provider(body.size(), "application/octet-stream",
                                      [body, half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                        if (offset >= half) return false;
                                        return sink.write(body.data(), half);
                                      });
        break;
      case Fault::Stall:
        response.set_content_provider(body.size(), "application/octet-stream",
                                      [this, body, half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                        if (offset < half) return sink.write(body.data(), half);
                                        while (sink.is_writable() && m_server.Pause(std::chrono::milliseconds(10))) {
                                        }
                                        return false;
                                      });
        break;
      case Fault::Endless:
        response.set_chunked_content_provider("application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
          static const std::string block(64 * 1024, 'e');
          return !m_server.stopping() && sink.is_writable() && sink.write(block.data(), block.size());
        });
        break;
      case Fault::ChunkedCut:
        response.set_chunked_content_provider("application/octet-stream",
                                              [body, half](std::size_t offset, httplib::DataSink& sink) {
                                                if (offset >= half) return false;
                                                return sink.write(body.data(), half);
                                              });
        break;
    }
  }

  std::mutex m_mutex;
  std::map<std::string, std::string> m_files;
  std::map<std::string, std::pair<Fault, int>> m_faults;
  std::vector<std::string> m_requests;
  std::set<std::string> m_throttled;
};

}  // namespace sandtray::testing
