/*
 * Runs AssetBundleManager against bundle files written to disk and checks its start, its choice of
 * file, its loading pipeline and its unloading. Tests describe bundles with Add, write them with
 * Ship and only then start the manager, because it reads the version and dependency files at its
 * start. Requests complete over frames, so tests run frames until a handler is called or the
 * engine clock has moved on. Results are read from reference counts, loaded counts and logged
 * messages. A last test covers the object pool by itself.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/resources/AssetBundleDataReader.h"
#include "module/resources/AssetBundleInfo.h"
#include "module/resources/AssetBundleManager.h"
#include "module/resources/IDownloadedBundleSource.h"
#include "module/resources/ObjectPool.h"
#include "platform/assets/TextAsset.h"
#include "platform/runtime/Time.h"
#include "platform/scene/GameObject.h"
#include "tests/module/resources/BundleFixture.h"

namespace sandtray::testing {
namespace {

using InfoPtr = std::shared_ptr<AssetBundleInfo>;

// Adds two helpers to the bundle fixture that turn work spread over frames into plain calls: one
// waits for a handler, the other for the engine clock.
class AssetBundleManagerTest : public BundleTest {
 protected:
  // Requests `path` through the pipeline and runs frames until its handler ran.
  InfoPtr LoadThrough(AssetBundleManager& manager, const std::string& path, int prority = 0) {
    // A null info is a valid answer for a failed load, so a separate flag tells it from a handler
    // that was not called. The handler refers to these locals, so the method must not return
    // before it has run.
    bool called = false;
    InfoPtr got;
    manager.LoadAsync(path, prority, [&](const InfoPtr& info) {
      called = true;
      got = info;
    });
    RunUntil([&] { return called; });
    EXPECT_TRUE(called) << "no handler call for " << path;
    return got;
  }
  // Runs frames until the engine clock has passed `seconds` more.
  void Wait(double seconds) {
    // The time already reached counts, so a zero or negative value runs no frame. The wait ends on
    // the first frame at or past the target and can overshoot by part of a frame.
    const double until = Time::time() + seconds;
    while (Time::time() < until) RunFrame();
  }
};

// --- shipped files -----------------------------------------------------------------------------

TEST_F(AssetBundleManagerTest, ReadsShippedVersionAndEitherFormOfTheDependencyFile) {
  // Both forms run in one test, so the second start has to replace the version and the records of
  // the first.
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    // Without this the second round would ship the records of the first as well, and the map size
    // checked below would not be two.
    m_records.clear();
    Add("Art/UI/Icon.png", {"Art/Shared/Mat.mat"});
    Add("Art/Shared/Mat.mat");
    // One version file ends in a line break and the other does not; both must parse.
    Ship(binary, binary ? "12\n" : "11");
    AssetBundleManager* manager = AssetBundleManager::Instance();
    bool called = false;
    manager->Init([&] { called = true; });
    RunUntil([&] { return called; });
    ASSERT_TRUE(called);
    EXPECT_EQ(manager->VersionDepAll, binary ? 12 : 11);
    ASSERT_TRUE(manager->depInfoReader);
    // The same key has to work for both forms, although the text form indexes path suffixes and
    // the binary form the short names as stored.
    EXPECT_EQ(manager->GetAssetBundleFullName("icon.png"), BundleFullName("Art/UI/Icon.png"));
    EXPECT_EQ(manager->depInfoReader->infoMap.size(), 2u);
  }
}

// Nothing is shipped here. The completion handler must still run, with version 0 and no reader, so
// code that uses depInfoReader after the start has to allow for null.
TEST_F(AssetBundleManagerTest, MissingShippedFilesAreLoggedAndTheStartGoesOn) {
  AssetBundleManager* manager = AssetBundleManager::Instance();
  bool called = false;
  manager->Init([&] { called = true; });
  RunUntil([&] { return called; });
  EXPECT_TRUE(called);
  EXPECT_EQ(manager->VersionDepAll, 0);
  EXPECT_FALSE(manager->depInfoReader);
  EXPECT_TRUE(Logged(LogType::Log, "package://AssetBundles/version.all not exist!"));
  EXPECT_TRUE(Logged(LogType::Log, "package://AssetBundles/dep.all not exist!"));
}

// The kind line of the single record is not a number, so reading throws. The manager must log that
// and go on without a reader instead of keeping a partly filled one.
TEST_F(AssetBundleManagerTest, DamagedDependencyFileLeavesTheReaderAbsent) {
  WriteFile(shipped() / "dep.all", "ABDT\nArt/a.txt\nx.ab\na.txt\nh\nnot-a-number\n0\n<------------->\n");
  AssetBundleManager& manager = Manager();
  EXPECT_FALSE(manager.depInfoReader);
  EXPECT_TRUE(Logged(LogType::Error, "the dependency file is refused"));
}

// --- direct loading ----------------------------------------------------------------------------

// Which copy LoadBN opens: the cached one only when the downloaded-bundle source says so and the
// file exists; otherwise the shipped one when the shipped set lists the name.
class FixedSource final : public IDownloadedBundleSource {
 public:
  // The answer is fixed and does not depend on the name. The record lookup finds nothing, so the
  // flag is all that the source contributes to a case.
  explicit FixedSource(bool load) : m_load(load) {}
  bool IsLoadDownloadAB(const std::string&) override { return m_load; }
  std::shared_ptr<const AssetBundleData> GetAssetBundleInfoByShortName(const std::string&) override { return nullptr; }

 private:
  bool m_load;
};

TEST_F(AssetBundleManagerTest, LoadBNChoosesTheCopy) {
  struct Case {
    const char* name;
    int source;  // -1 none, 0 says shipped, 1 says cached
    bool cachedExists;
    bool expectCached;
  };
  const Case cases[] = {
      {"no source, cached file present", -1, true, false},
      {"source false, cached file present", 0, true, false},
      {"source true, cached file present", 1, true, true},
      {"source true, no cached file", 1, false, false},
  };
  Add("Art/a.txt");
  Ship();
  AssetBundleManager& manager = Manager();
  manager.pathResolver->BundleCacheDir();  // made on first use
  const std::string name = BundleFullName("Art/a.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the copy left by the case before. Removing a file that is not there is no error, so
    // the first case passes through here too.
    std::filesystem::remove(cacheDir() / name);
    if (c.cachedExists) {
      // The cached copy has the same name as the shipped one and is a valid bundle, so either
      // could be opened and the path tells which one was.
      AssetBundleWriter writer;
      writer.Add("Art/a.txt", AssetFormat::Text, "the downloaded copy");
      ASSERT_TRUE(writer.Write((cacheDir() / name).string(), BundleForm::Runtime));
    }
    FixedSource source(c.source == 1);
    // The manager is given the address of a local object, so it is reset at the end of each round,
    // before that object is gone.
    manager.SetDownloadedBundleSource(c.source < 0 ? nullptr : &source);
    AssetBundle* bundle = manager.LoadBN(name);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->path(), (c.expectCached ? cacheDir() / name : shipped() / name).string());
    bundle->Unload(true);
    manager.SetDownloadedBundleSource(nullptr);
  }
}

TEST_F(AssetBundleManagerTest, UnlistedNamesHaveNoFile) {
  Add("Art/a.txt");
  Ship();
  AssetBundleManager& manager = Manager();
  EXPECT_EQ(manager.LoadBN("0000000000000000000000000000000000000000.ab"), nullptr);
  EXPECT_TRUE(Logged(LogType::Warning, "Load AB Is Null : 0000000000000000000000000000000000000000.ab"));
  EXPECT_EQ(manager.LoadSN("nothing.txt"), nullptr);
  EXPECT_TRUE(Logged(LogType::Warning, "Load AB Is Null : nothing.txt"));
  // Also shows that the two lookups by path ignore case: LoadSN takes the file name and LoadFN the
  // whole path.
  AssetBundle* bySN = manager.LoadSN("A.TXT");  // short names are lower-cased
  ASSERT_NE(bySN, nullptr);
  bySN->Unload(false);
  AssetBundle* byFN = manager.LoadFN("ART/a.TXT");
  ASSERT_NE(byFN, nullptr);
  byFN->Unload(false);

  bool called = false;
  // A non-null start value, never dereferenced, shows that the handler itself set the pointer to
  // null.
  AssetBundle* got = reinterpret_cast<AssetBundle*>(1);
  manager.LoadAsync(std::string("ffffffffffffffffffffffffffffffffffffffff.ab"), std::function<void(AssetBundle*)>(
                                                                                  [&](AssetBundle* ab) {
                                                                                    called = true;
                                                                                    got = ab;
                                                                                  }));
  // No frame is run after the request, so for an unlisted name the handler must be called before
  // LoadAsync returns.
  EXPECT_TRUE(called);
  EXPECT_EQ(got, nullptr);
}

// Names from a dependency file are file names only when plain.
TEST_F(AssetBundleManagerTest, DamagedNamesAreRefused) {
  Add("Art/ok.txt", {"Art/evil.txt"});
  AssetBundleData evil;
  evil.debugName = "Art/evil.txt";
  evil.fullName = "../../outside.ab";
  evil.shortName = "evil.txt";
  evil.hash = "h";
  // The record is put in directly because its full name has to be a path that climbs out of the
  // bundle directory.
  m_records.push_back(evil);
  m_records[0].dependencies = {"../../outside.ab", "/etc/passwd"};
  // A real file in the package directory that is not a bundle. Opening it would log an error that
  // says so, and the last check of this test requires that no such line appears.
  WriteFile(package() / "outside.ab", "not a bundle");
  Ship();
  AssetBundleManager& manager = Manager();

  // The three names cover a climb to a parent directory, an absolute path and a backslash. Each
  // must be refused with its own log line before any bundle comes back.
  for (const char* name : {"../../outside.ab", "/etc/passwd", "a\\b.ab"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(manager.LoadBN(name), nullptr);
    EXPECT_TRUE(Logged(LogType::Error, std::string("refused the bundle name \"") + name));
  }
  InfoPtr evilInfo = LoadThrough(manager, "Art/evil.txt");
  EXPECT_EQ(evilInfo, nullptr);
  // The good bundle still loads; its refused dependencies fail on their own.
  InfoPtr ok = LoadThrough(manager, "Art/ok.txt");
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->deps().empty());
  // A bundle loaded from the package is copied to the cache directory under its name. With a
  // climbing name such a copy could land outside, and this file must not exist.
  EXPECT_FALSE(std::filesystem::exists(m_root / "outside.ab"));
  EXPECT_FALSE(Logged(LogType::Error, "outside.ab' is not a bundle"));
}

// --- pipeline ----------------------------------------------------------------------------------

TEST_F(AssetBundleManagerTest, ReferenceCountsFollowTheDependencyChain) {
  // A needs B and C, B needs C: C is held by two, B by one, A by none.
  Add("Art/A.txt", {"Art/B.txt", "Art/C.txt"});
  // Together with A this makes C a dependency on two routes, which must count as two holds on a
  // single loaded info.
  Add("Art/B.txt", {"Art/C.txt"});
  Add("Art/C.txt");
  Ship();
  AssetBundleManager& manager = Manager();
  InfoPtr a = LoadThrough(manager, "Art/A.txt");
  ASSERT_NE(a, nullptr);
  InfoPtr b = manager.GetBundleInfo("Art/B.txt");
  InfoPtr c = manager.GetBundleInfo("art/c.TXT");
  ASSERT_TRUE(b && c);
  // Requesting a bundle does not add to its count; only bundles that depend on it do. A is needed
  // by none, B by A, and C by A and B.
  EXPECT_EQ(a->refCount, 0);
  EXPECT_EQ(b->refCount, 1);
  EXPECT_EQ(c->refCount, 2);
  EXPECT_EQ(a->deps().size(), 2u);
  // deps() leads to the bundles that this one needs, while depChildren() lists the names of those
  // that need it.
  EXPECT_EQ(c->depChildren().size(), 2u);
  EXPECT_TRUE(a->isReady() && b->isReady() && c->isReady());
  EXPECT_FALSE(manager.isCurrentLoading);
  // With the batch finished the request slots must be back at the maximum, as a slot that is not
  // returned would lower the limit for later loads.
  EXPECT_EQ(manager.requestRemain(), AssetBundleManager::MAX_REQUEST);

  // Disposing A releases its holds; the others stay until their own turn.
  manager.RemoveBundle("Art/A.txt");
  // Removal takes one hold from each direct dependency: B goes from 1 to 0 and C from 2 to 1,
  // because B still needs it. B is not removed along with A even though nothing holds it now, so
  // two bundles stay loaded.
  EXPECT_TRUE(a->isDisposed());
  EXPECT_EQ(b->refCount, 0);
  EXPECT_EQ(c->refCount, 1);
  EXPECT_EQ(c->depChildren(), std::vector<std::string>{b->bundleName()});
  EXPECT_EQ(manager.loadedCount(), 2u);
  EXPECT_TRUE(Logged(LogType::Log, "Unload : Asset >> Art/A.txt"));
}

TEST_F(AssetBundleManagerTest, RepeatedRequestsShareOneLoaderAndReadOnce) {
  Add("Art/a.txt");
  Ship();
  AssetBundleManager& manager = Manager();
  // Without a handler a request still gives its loader. The second one differs only in case and
  // must find the same loader, since paths are matched without case.
  auto first = manager.LoadAsync("Art/a.txt", 0, nullptr);
  auto second = manager.LoadAsync("ART/A.TXT", 0, nullptr);
  EXPECT_EQ(first, second);
  InfoPtr info = LoadThrough(manager, "Art/a.txt");
  ASSERT_NE(info, nullptr);
  // The package copy went to the cache directory; with both gone, a request on the complete
  // loader is still served, on the next frame, from what is loaded.
  EXPECT_TRUE(std::filesystem::exists(cacheDir() / BundleFullName("Art/a.txt")));
  // With both copies gone another read could not succeed, so an answer proves that the loaded info
  // is used again.
  std::filesystem::remove(cacheDir() / BundleFullName("Art/a.txt"));
  std::filesystem::remove(shipped() / BundleFullName("Art/a.txt"));
  bool called = false;
  InfoPtr again;
  manager.LoadAsync("Art/a.txt", [&](const InfoPtr& got) {
    called = true;
    again = got;
  });
  // Even for a loaded bundle the handler waits for the next frame, so callers may rely on
  // LoadAsync returning first.
  EXPECT_FALSE(called);
  RunFrame();
  EXPECT_TRUE(called);
  EXPECT_EQ(again, info);
}

TEST_F(AssetBundleManagerTest, MissingBundlesFailWithNullAndGiveTheirSlotBack) {
  // This bundle stays in the dependency file while its file is deleted after shipping. It fails
  // when the file is opened, whereas the unlisted one has no record at all.
  Add("Art/listed-but-absent.txt");
  Add("Art/present.txt", {"Art/listed-but-absent.txt"});
  Ship();
  std::filesystem::remove(shipped() / BundleFullName("Art/listed-but-absent.txt"));
  AssetBundleManager& manager = Manager();
  struct Case {
    const char* path;
    bool expectInfo;
  };
  // The third path shows that a missing dependency does not fail its parent: present.txt still
  // gives an info.
  for (const Case& c : {Case{"Art/unlisted.txt", false}, Case{"Art/listed-but-absent.txt", false},
                        Case{"Art/present.txt", true}}) {
    SCOPED_TRACE(c.path);
    InfoPtr info = LoadThrough(manager, c.path);
    EXPECT_EQ(info != nullptr, c.expectInfo);
    // Checked after each load, so a slot lost on any of the failure paths shows at the case that
    // caused it.
    EXPECT_EQ(manager.requestRemain(), AssetBundleManager::MAX_REQUEST);
    EXPECT_FALSE(manager.isCurrentLoading);
  }
  EXPECT_TRUE(Logged(LogType::Warning, "Cant load AB : " + BundleFullName("Art/unlisted.txt")));
  EXPECT_TRUE(Logged(LogType::Warning, "Cant load AB : " + BundleFullName("Art/listed-but-absent.txt")));
  // A failed loader stays failed: no second read.
  const int warnings = Count(LogType::Warning, "Cant load AB : " + BundleFullName("Art/listed-but-absent.txt"));
  EXPECT_EQ(LoadThrough(manager, "Art/listed-but-absent.txt"), nullptr);
  // The repeated request logs one more warning and returns null. The count is taken just before
  // it, because the loop above may have logged the same text more than once.
  EXPECT_EQ(Count(LogType::Warning, "Cant load AB : " + BundleFullName("Art/listed-but-absent.txt")), warnings + 1);
}

TEST_F(AssetBundleManagerTest, ProgressCountsTheBatch) {
  Add("Art/a.txt");
  Add("Art/b.txt");
  Ship();
  AssetBundleManager& manager = Manager();
  std::vector<std::pair<int, int>> seen;
  // Both requests are made before a frame runs, so they fall into one batch and the total is 2
  // from the first report on.
  manager.onProgress = [&](const AssetBundleLoadProgress& p) { seen.emplace_back(p.complete, p.total); };
  manager.LoadAsync("Art/a.txt", 0, nullptr);
  manager.LoadAsync("Art/b.txt", 0, nullptr);
  RunUntil([&] { return seen.size() >= 2; });
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
}

TEST_F(AssetBundleManagerTest, PriorityReachesTheDependencies) {
  Add("Art/a.txt", {"Art/b.txt"});
  Add("Art/b.txt", {"Art/c.txt"});
  Add("Art/c.txt");
  Ship();
  AssetBundleManager& manager = Manager();
  // The priority is given to the first bundle alone and has to reach b.txt and, through it, c.txt,
  // or a pressing load would wait for dependencies of low priority.
  auto loader = manager.LoadAsync("Art/a.txt", 3, nullptr);
  RunFrame();  // the batch starts: dependency loaders are made
  ASSERT_EQ(loader->depLoaders.size(), 1u);
  EXPECT_EQ(loader->depLoaders[0]->prority, 3);
  ASSERT_EQ(loader->depLoaders[0]->depLoaders.size(), 1u);
  EXPECT_EQ(loader->depLoaders[0]->depLoaders[0]->prority, 3);
  // Higher priority first, then the earlier loader.
  auto x = std::make_shared<MobileAssetBundleLoader>();
  auto y = std::make_shared<MobileAssetBundleLoader>();
  // A negative result puts the left loader first. With equal priority that is x, created before y;
  // once y has priority 1 it goes ahead of x.
  EXPECT_LT(x->CompareTo(*y), 0);
  y->prority = 1;
  EXPECT_GT(x->CompareTo(*y), 0);
}

// Each bundle waits for the other, so a loader that insisted on finished dependencies would never
// end. The handler must still be called and the batch must close.
TEST_F(AssetBundleManagerTest, DependencyCycleLoadsBoth) {
  Add("Art/a.txt", {"Art/b.txt"});
  Add("Art/b.txt", {"Art/a.txt"});
  Ship();
  AssetBundleManager& manager = Manager();
  InfoPtr a = LoadThrough(manager, "Art/a.txt");
  ASSERT_NE(a, nullptr);
  InfoPtr b = manager.GetBundleInfo("Art/b.txt");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->refCount, 1);
  EXPECT_FALSE(manager.isCurrentLoading);
}

// --- lifetime and the unloading pass -------------------------------------------------------------

TEST_F(AssetBundleManagerTest, MinimumLifetimeThenThePassUnloadsWithTheDependency) {
  Add("Art/a.txt", {"Art/dep.txt"});
  Add("Art/dep.txt");
  Ship();
  AssetBundleManager& manager = Manager();
  manager.StopRoutine("CheckUnusedBundle");  // passes are made by hand here
  InfoPtr a = LoadThrough(manager, "Art/a.txt");
  ASSERT_NE(a, nullptr);
  const double ready = a->readyTime();
  // The time that has passed since the bundle became ready is taken off, so the pass below runs at
  // an age of about 4.9 s, just short of the 5 s minimum.
  Wait(4.9 - (Time::time() - ready));
  manager.UnloadUnusedBundle(false);
  EXPECT_EQ(manager.loadedCount(), 2u) << "unloaded before its minimum lifetime";
  Wait(5.0 - (Time::time() - ready));  // exactly 5 s is not more than 5 s
  // A frame may carry the clock beyond 5 s. The second condition then makes the check pass, so it
  // tests the limit only when the age is still within it.
  EXPECT_FALSE(a->isUnused() && Time::time() - ready <= 5.0);
  // Brings the age to at least 5.2 s, clearly past the limit.
  Wait(0.2);
  manager.UnloadUnusedBundle(false);
  // The dependency, freed by the first removal, goes in a later sweep of the same pass.
  EXPECT_EQ(manager.loadedCount(), 0u);
  EXPECT_TRUE(Logged(LogType::Log, "Unload : Asset >> Art/a.txt"));
  EXPECT_TRUE(Logged(LogType::Log, "Unload : Asset >> Art/dep.txt"));
  // The loader starts over: a later request loads the bundle again.
  InfoPtr again = LoadThrough(manager, "Art/a.txt");
  ASSERT_NE(again, nullptr);
  // The variable a still owns the old info, so the new one cannot have taken over its address, and
  // different pointers mean a different object.
  EXPECT_NE(again, a);
}

TEST_F(AssetBundleManagerTest, PeriodicPassRunsEveryFiveSeconds) {
  Add("Art/a.txt");
  Ship();
  AssetBundleManager& manager = Manager();
  ASSERT_NE(LoadThrough(manager, "Art/a.txt"), nullptr);
  // The first pass, about 5 s after the start, meets a bundle loaded a little later than the start
  // and so younger than 5 s. The pass at about 10 s finds it old enough, within the 10.2 s waited
  // in all.
  Wait(5.2);
  EXPECT_EQ(manager.loadedCount(), 1u) << "the pass after the load came within 5 s of it";
  Wait(5.0);
  EXPECT_EQ(manager.loadedCount(), 0u);
}

TEST_F(AssetBundleManagerTest, OnePassUnloadsAtMostTwenty) {
  std::vector<std::string> paths;
  for (int i = 0; i < 25; ++i) paths.push_back("Art/n" + std::to_string(i) + ".txt");
  for (const std::string& p : paths) Add(p);
  Ship();
  AssetBundleManager& manager = Manager();
  manager.StopRoutine("CheckUnusedBundle");  // passes are made by hand here
  int done = 0;
  // The comparison adds 1 for an info and 0 for null, so done reaches 25 only if no load failed.
  for (const std::string& p : paths) manager.LoadAsync(p, [&](const InfoPtr& info) { done += info != nullptr; });
  RunUntil([&] { return done == 25; });
  ASSERT_EQ(done, 25);
  // While a batch loads the pass does nothing, unless forced.
  Wait(5.5);
  manager.LoadAsync(paths[0], 0, nullptr);
  manager.UnloadUnusedBundle(false);
  EXPECT_EQ(manager.loadedCount(), 25u);
  // The batch has to end before the next pass, which would otherwise do nothing again.
  RunUntil([&] { return !manager.isCurrentLoading; });
  Wait(5.5);
  manager.UnloadUnusedBundle(false);
  // A pass stops at its limit of 20 and leaves 25 - 20 = 5 for the next one.
  EXPECT_EQ(manager.loadedCount(), 5u);
  manager.UnloadUnusedBundle(false);
  EXPECT_EQ(manager.loadedCount(), 0u);
}

TEST_F(AssetBundleManagerTest, HoldersKeepAnInfo) {
  Add("Art/a.txt");
  Ship();
  AssetBundleManager& manager = Manager();
  InfoPtr a = LoadThrough(manager, "Art/a.txt");
  ASSERT_NE(a, nullptr);
  // The inner handler checks the message and throws again, so that the outer check still sees the
  // exception type.
  EXPECT_THROW(
      {
        try {
          a->Retain(nullptr);
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "Please set the user!");
          throw;
        }
      },
      std::invalid_argument);
  GameObject* owner = GameObject::Create("owner");
  // There are two kinds of hold: one tied to an owner, which counts once however often it is
  // taken, and a plain count through Retain() and Release(). The info may be unloaded only when
  // neither is left.
  a->Retain(owner);
  a->Retain(owner);  // once per owner
  EXPECT_EQ(a->liveReferenceCount(), 1);
  a->Retain();
  // Six seconds put the bundle past its minimum lifetime, so from here on nothing but the holds
  // can keep it.
  Wait(6);
  manager.UnloadUnusedBundle(false);
  EXPECT_EQ(manager.loadedCount(), 1u);
  a->Release();
  manager.UnloadUnusedBundle(false);
  EXPECT_EQ(manager.loadedCount(), 1u) << "the owner still holds it";
  // Destroying the owner ends its hold without a call to Release. DestroyImmediate is used because
  // no frame runs before the pass.
  Object::DestroyImmediate(owner);
  manager.UnloadUnusedBundle(false);
  EXPECT_EQ(manager.loadedCount(), 0u);
}

TEST_F(AssetBundleManagerTest, MainObjectAndRequire) {
  Add("Art/a.txt", {}, AssetFormat::Text, "alpha");
  Add("Art/root.txt", {}, AssetFormat::Text, "root", AssetBundleExportType::Root);
  Ship();
  AssetBundleManager& manager = Manager();
  InfoPtr a = LoadThrough(manager, "Art/a.txt");
  ASSERT_NE(a, nullptr);
  GameObject* owner = GameObject::Create("owner");
  // Require returns the main object and records the owner in one step, which is why one live
  // reference is expected without a call to Retain.
  auto* text = dynamic_cast<TextAsset*>(a->Require(owner));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "alpha");
  EXPECT_EQ(a->mainObject(), text);
  EXPECT_EQ(a->liveReferenceCount(), 1);
  EXPECT_EQ(a->Instantiate(), nullptr);  // not a scene object

  InfoPtr root = LoadThrough(manager, "Art/root.txt");
  ASSERT_NE(root, nullptr);
  // For a Root bundle, taking the main object closes the bundle. The object must survive that, so
  // bundle() can be null on an info that is still usable.
  Object* rootText = root->mainObject();
  ASSERT_NE(rootText, nullptr);
  EXPECT_EQ(root->bundle(), nullptr) << "a Root bundle is unloaded once its main object is out";
  EXPECT_TRUE(Object::IsAlive(rootText));
}

TEST_F(AssetBundleManagerTest, InstantiateCopiesAPrefabAndHoldsTheCopy) {
  Add("Art/thing.prefab", {}, AssetFormat::Prefab, R"({"name": "Thing"})");
  Ship();
  AssetBundleManager& manager = Manager();
  InfoPtr info = LoadThrough(manager, "Art/thing.prefab");
  ASSERT_NE(info, nullptr);
  GameObject* copy = info->Instantiate(true);
  ASSERT_NE(copy, nullptr);
  auto* original = dynamic_cast<GameObject*>(info->mainObject());
  ASSERT_NE(original, nullptr);
  EXPECT_NE(copy, original);
  EXPECT_EQ(copy->name(), original->name());
  // The copy itself is the owner of this reference, so the bundle stays held without a Retain by
  // the caller.
  EXPECT_EQ(info->liveReferenceCount(), 1);
}

TEST_F(AssetBundleManagerTest, RemoveAllDropsEverything) {
  Add("Art/a.txt", {"Art/b.txt"});
  Add("Art/b.txt");
  Ship();
  AssetBundleManager& manager = Manager();
  InfoPtr a = LoadThrough(manager, "Art/a.txt");
  ASSERT_NE(a, nullptr);
  manager.RemoveAll();
  EXPECT_EQ(manager.loadedCount(), 0u);
  // The test still owns this info, so the object exists but is marked as disposed. Holding the
  // pointer does not keep the bundle loaded.
  EXPECT_TRUE(a->isDisposed());
  EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 0u);
  // Loading and the periodic pass go on afterwards.
  InfoPtr again = LoadThrough(manager, "Art/a.txt");
  ASSERT_NE(again, nullptr);
  // Two periods of 5 s and a margin: the first pass may come while the bundle is younger than 5 s,
  // and the second then removes it.
  Wait(10.5);
  EXPECT_EQ(manager.loadedCount(), 0u);
}

// --- pools -------------------------------------------------------------------------------------

TEST_F(AssetBundleManagerTest, PoolsReuseAndRefuseADoubleRelease) {
  // The second callback empties a list on its way through the pool, so the next user does not find
  // old elements.
  ObjectPool<std::vector<int>> pool({}, [](std::vector<int>& v) { v.clear(); });
  std::vector<int>* list = pool.Get();
  list->push_back(1);
  pool.Release(list);
  // The second release must be logged and ignored. If the list were stored twice, two later calls
  // to Get would hand the same one to two users.
  pool.Release(list);
  EXPECT_TRUE(Logged(LogType::Error, "Internal error. Trying to destroy object that is already released to pool."));
  EXPECT_EQ(pool.countInactive(), 1u);
  std::vector<int>* again = pool.Get();
  EXPECT_EQ(again, list);
  EXPECT_TRUE(again->empty());
}

}  // namespace
}  // namespace sandtray::testing
