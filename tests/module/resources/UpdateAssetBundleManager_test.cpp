// The update manager's views, its update check against a loopback server and its answers to the
// bundle manager.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/TextAsset.h"
#include "tests/module/resources/UpdateFixture.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;
using testing::Fault;

// Adds a question to the update fixture: was the server asked for a certain file? The usual order
// in these tests is to ship one set of bundles, serve another, let the update check run, and then
// compare the manager's answers with the files in the cache directory.
class UpdateManagerTest : public testing::UpdateTest {
 protected:
  // Takes over the requests gathered so far and searches them, so ask once per check: a second
  // call is not meant to see the same requests again.
  bool Asked(const std::string& name) {
    const auto asked = TakeRequests();
    return std::find(asked.begin(), asked.end(), name) != asked.end();
  }
};

TEST_F(UpdateManagerTest, VersionCasesDecideWhetherTheDependencyFileIsFetched) {
  // One path with three contents gives one full name but three hashes. The hash of a listed record
  // therefore tells which set it came from: a1 is shipped, a2 served and a3 cached.
  const Built a1 = Bundle("Art/A.png", "a one"), a2 = Bundle("Art/A.png", "a two"), a3 = Bundle("Art/A.png", "a three");
  const struct {
    const char* name;
    std::int64_t shipped;
    std::optional<std::int64_t> cached;  // with a dep.all of its own (a3's set) when set
    std::int64_t server;
    bool fetchesDep;
    std::int64_t cacheVersionAfter;
    bool higherAfter;
    const Built* depAfter;  // the set the cache's dep.all describes afterwards (null: none)
  } cases[] = {
      {"shipped 5, none cached, server 5", 5, std::nullopt, 5, false, 5, false, nullptr},
      {"cached 7, server 6", 5, 7, 6, false, 6, true, &a3},
      {"shipped 5, cached 6, server 7", 5, 6, 7, true, 7, true, &a2},
  };
  // Only the third case fetches dep.all, since 7 is above both the cached 6 and the shipped 5. In
  // the second, the server's 6 is below the cached 7, so a3's file stays, but the cached version
  // still moves to 6, which counts as higher than the shipped 5. In the first, server and shipped
  // set are both at 5 and the cache gets no dep.all.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the version and dependency file left by the case before would count as cached
    // in this one.
    ClearCache();
    ShipSet({a1}, c.shipped);
    if (c.cached) {
      testing::WriteFile(cacheDir() / "version.all", std::to_string(*c.cached));
      AssetBundleDataWriter().Save((cacheDir() / "dep.all").string(), std::vector<AssetBundleData>{a3.record});
    }
    ServeSet({a2}, c.server);
    UpdateAssetBundleManager& update = Update();
    // Drops the requests made up to here, so that Asked below judges this check alone.
    TakeRequests();
    EXPECT_EQ(Check(update), "");
    EXPECT_EQ(Asked("dep.all"), c.fetchesDep);
    EXPECT_EQ(update.DownloadVersionAll, c.server);
    EXPECT_EQ(update.CacheVersionAll, c.cacheVersionAfter);
    // The server's version is stored in each case, even where no dependency file was fetched with
    // it.
    EXPECT_EQ(testing::ReadFile(cacheDir() / "version.all"), std::to_string(c.server));
    EXPECT_EQ(update.IsDownloadABVersionHigher, c.higherAfter);
    ASSERT_TRUE(update.DownloadDepAll);
    const AssetBundleData* listed = update.DownloadDepAll->GetAssetBundleInfo(a1.record.fullName);
    ASSERT_NE(listed, nullptr);
    // With no dependency file in the cache, the downloaded set is the shipped one, hence a1 for a
    // null depAfter.
    EXPECT_EQ(listed->hash, (c.depAfter ? c.depAfter : &a1)->record.hash) << "the downloaded set";
    EXPECT_EQ(fs::exists(cacheDir() / "dep.all"), c.depAfter != nullptr);
  }
}

TEST_F(UpdateManagerTest, AFailedCheckLeavesVersionAndDependencyFileAsTheyWere) {
  const Built a1 = Bundle("Art/A.png", "a one"), a2 = Bundle("Art/A.png", "a two"), a3 = Bundle("Art/A.png", "a three");
  ShipSet({a1}, 5);
  const struct {
    const char* name;
    const char* file;
    Fault fault;
    std::string body;  // served instead of the real file when not empty
  } cases[] = {
      {"version 404", "version.all", Fault::Status404, ""},
      {"version not a number", "version.all", Fault::None, "7 or so"},
      {"version cut short", "version.all", Fault::CutShort, "1234567890"},
      {"dep.all 500", "dep.all", Fault::Status500, ""},
      {"dep.all cut short", "dep.all", Fault::CutShort, ""},
      {"dep.all chunked and cut", "dep.all", Fault::ChunkedCut, ""},
      {"dep.all not a dependency file", "dep.all", Fault::None, "<html>gone</html>"},
      {"dep.all damaged", "dep.all", Fault::None, "ABDT\nArt/A.png\nname\nshort\nhash\nkind?\n0\n<--->\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearCache();
    // The cache stands at 6 and the server at 7, so a check that gets past version.all has to
    // fetch dep.all. That way the faults of either file are reached.
    testing::WriteFile(cacheDir() / "version.all", "6");
    AssetBundleDataWriter().Save((cacheDir() / "dep.all").string(), std::vector<AssetBundleData>{a3.record});
    const std::string depBefore = testing::ReadFile(cacheDir() / "dep.all");
    ServeSet({a2}, 7);
    if (!c.body.empty()) Serve(c.file, c.body);
    // The fault applies on top of a replaced body, and "version cut short" uses both: the first
    // digits of 1234567890 would still read as a number, so the digits alone do not show that the
    // answer is incomplete.
    Misbehave(c.file, c.fault);
    UpdateAssetBundleManager& update = Update();
    int succeeded = 0;
    std::string error;
    bool done = false;
    // Calls InitDepFile with its two handlers to see which of them runs. Either one ends the wait,
    // and the counter shows that success was not reported beside the error.
    update.InitDepFile([&] { ++succeeded, done = true; }, [&](const std::string& e) { error = e, done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_EQ(succeeded, 0) << "a failed check is not reported as success";
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(testing::ReadFile(cacheDir() / "version.all"), "6");
    EXPECT_EQ(testing::ReadFile(cacheDir() / "dep.all"), depBefore);
    // The version in memory must stay at 6 as well. Were it 7 with the old dep.all still in place,
    // the next check would find the server no newer and would not fetch the file.
    EXPECT_EQ(update.CacheVersionAll, 6);
    // The manager goes on with the cached set a3, neither falling back to the shipped a1 nor
    // taking over the served a2.
    EXPECT_EQ(update.DownloadDepAll->GetAssetBundleInfo(a1.record.fullName)->hash, a3.record.hash);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(cacheDir())) left.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no fixed order, so the names are sorted before
    // they are compared with the list. Any fourth name would be a leftover of the failed download.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"cache.all", "dep.all", "version.all"})) << "no side or partial file";
    // The next case may put its fault on the other file and then needs this one served properly
    // again.
    Misbehave(c.file, Fault::None);
  }
}

TEST_F(UpdateManagerTest, WhichCopyIsCurrent) {
  // Shipped: same (kept), changed, dropped. Downloaded: same, changed (v2), added.
  const Built same = Bundle("Art/Same.png", "same"), changed1 = Bundle("Art/Changed.png", "changed one"),
              changed2 = Bundle("Art/Changed.png", "changed two"), added = Bundle("Art/Added.png", "added"),
              dropped = Bundle("Art/Dropped.png", "dropped");
  ShipSet({same, changed1, dropped}, 5);
  ServeSet({same, changed2, added}, 6);
  // A cached copy of the unchanged bundle, listed in cache.all: it is never preferred.
  testing::WriteFile(cacheDir() / same.record.fullName, same.bytes);
  AssetBundleDataWriter().Save((cacheDir() / "cache.all").string(), std::vector<AssetBundleData>{same.record});
  UpdateAssetBundleManager& update = Update();

  // The two answers are separate. A bundle can still need fetching while the cached copy is not
  // the one to open, as changed2 shows under "not higher" with true and false.
  struct Expect {
    const Built* bundle;
    bool reallyToDownload;
    bool loadDownloaded;
  };
  auto check = [&](const char* when, std::vector<Expect> expects, const std::string& shortChanged) {
    SCOPED_TRACE(when);
    for (const Expect& e : expects) {
      SCOPED_TRACE(e.bundle->record.debugName);
      EXPECT_EQ(update.IsReallyToDownload(e.bundle->record.fullName), e.reallyToDownload);
      EXPECT_EQ(update.IsLoadDownloadAB(e.bundle->record.fullName), e.loadDownloaded);
    }
    // Asked in mixed case, so this also checks that the lookup by short name does not depend on
    // case. The hash shows whether the shipped or the downloaded record was given.
    auto record = update.GetAssetBundleInfoByShortName("CHANGED.png");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->hash, shortChanged);
  };
  // Before the check, the downloaded set is the shipped one: nothing to fetch or load.
  check("before", {{&same, false, false}, {&changed1, false, false}, {&added, false, false}, {&dropped, false, false}},
        changed1.record.hash);

  ASSERT_EQ(Check(update), "");
  // The dropped bundle is missing from the served set, so there is nothing to fetch for it, and
  // the unchanged one is served by its shipped copy. Only the changed and the added bundle get
  // true for both questions.
  check("after the check", {{&same, false, false}, {&changed2, true, true}, {&added, true, true}, {&dropped, false, false}},
        changed2.record.hash);

  // Not newer than the shipped set: nothing loads from the cache, cached or not.
  update.IsDownloadABVersionHigher = false;
  // Whether a fetch is needed is still judged by the downloaded set, so those answers stay true.
  // The choice of copy and the lookup by short name go back to the shipped set, hence the hash of
  // changed1.
  check("not higher", {{&same, false, false}, {&changed2, true, false}, {&added, true, false}}, changed1.record.hash);
  update.IsDownloadABVersionHigher = true;

  // The bundle manager opens the copy the update manager names: the shipped one for the
  // unchanged bundle although a cached file exists, the cached one once fetched.
  AssetBundleManager& bundles = *AssetBundleManager::Instance();
  testing::WriteFile(cacheDir() / changed2.record.fullName, changed2.bytes);
  // With the file in place and its record added to cache.all, IsReallyToDownload turns from true
  // to false for this bundle.
  update.WriterCacheDepAll(changed2.record);
  EXPECT_FALSE(update.IsReallyToDownload(changed2.record.fullName));
  // Opens a bundle by its full name and reads the asset by its path. The text is copied into a
  // string first, because Unload(true) destroys the asset together with the bundle. Closing it
  // also means that a later LoadBN has to go to a file again.
  auto textOf = [&](const Built& b) {
    AssetBundle* bundle = bundles.LoadBN(b.record.fullName);
    EXPECT_NE(bundle, nullptr);
    if (!bundle) return std::string();
    auto* text = bundle->LoadAsset<TextAsset>(b.record.debugName);
    std::string out = text ? text->text() : std::string();
    bundle->Unload(true);
    return out;
  };
  EXPECT_EQ(textOf(changed2), "changed two");
  EXPECT_EQ(textOf(same), "same");
  fs::remove(shipped() / same.record.fullName);
  // The shipped file has just been removed and the cached copy is the one left, so null can only
  // mean that the manager did not turn to it.
  EXPECT_EQ(bundles.LoadBN(same.record.fullName), nullptr) << "the cached copy of an unchanged bundle is not used";
  EXPECT_EQ(bundles.GetCurrentRecordByShortName("changed.png")->hash, changed2.record.hash);
}

TEST_F(UpdateManagerTest, CacheRecordsFollowTheFiles) {
  const Built a = Bundle("Art/A.png", "a"), b = Bundle("Art/B.png", "b");
  // An empty shipped set makes both served bundles additions, so each has to come from the cache.
  ShipSet({}, 1);
  ServeSet({a, b}, 2);
  UpdateAssetBundleManager& update = Update();
  ASSERT_EQ(Check(update), "");
  for (const Built* x : {&a, &b}) {
    // File first, then record: cache.all must not name a bundle whose file is not there yet.
    testing::WriteFile(cacheDir() / x->record.fullName, x->bytes);
    update.WriterCacheDepAll(x->record);
  }
  EXPECT_EQ(CacheFileRecords().size(), 2u);
  EXPECT_FALSE(update.IsReallyToDownload(a.record.fullName));

  // A deleted file: its record goes at the next read, and the bundle is fetched again.
  fs::remove(cacheDir() / a.record.fullName);
  // A temporary file that a killed process left (no process has this id) goes too; one of a
  // running process stays.
  const std::string orphan = a.record.fullName + ".tmp-999999999-1";
  // The id of the writing process is part of the temporary name, and the cleaning goes by it. This
  // one carries the id of the test's own process, which is certainly running.
  const std::string ours = b.record.fullName + ".tmp-" + std::to_string(::getpid()) + "-7";
  testing::WriteFile(cacheDir() / orphan, "part");
  testing::WriteFile(cacheDir() / ours, "part");
  // A record whose name is not a plain file name is dropped too.
  AssetBundleData odd = a.record;
  odd.fullName = "../escape.ab";
  {
    // Writes cache.all anew with the records it has plus the odd one. The record of a is still
    // among them, since only its file was removed, so the list has three entries: a, b and the odd
    // name.
    auto records = CacheFileRecords();
    std::vector<AssetBundleData> list;
    for (auto& [n, r] : records) list.push_back(r);
    list.push_back(odd);
    AssetBundleDataWriter().Save((cacheDir() / "cache.all").string(), list);
  }
  // This check is the next read. Of the three records only b's may remain, as its file exists and
  // its name is plain.
  ASSERT_EQ(Check(update), "");
  EXPECT_EQ(CacheFileRecords().count(a.record.fullName), 0u);
  EXPECT_EQ(CacheFileRecords().count(b.record.fullName), 1u);
  EXPECT_EQ(CacheFileRecords().size(), 1u);
  EXPECT_FALSE(fs::exists(cacheDir() / orphan));
  EXPECT_TRUE(fs::exists(cacheDir() / ours));
  // The manager leaves this file alone, so the test removes it before it looks at the cache again.
  fs::remove(cacheDir() / ours);
  EXPECT_TRUE(update.IsReallyToDownload(a.record.fullName));
  // Both bundles are asked for, but b still has its file and record, so the batch names a alone.
  DownloadSourceModel* batch = Batch(update, {"a.png", "b.png"});
  EXPECT_EQ(batch->DownloadNames(), std::vector<std::string>{a.record.fullName});
  update.BeginDownloadSource(batch);
  ASSERT_TRUE(RunUntil([&] { return batch->state == SourceDownloadState::Complete; }));
  EXPECT_EQ(CachedBytes(a.record.fullName), a.bytes);
  ExpectCacheSound("after the new fetch");
}

TEST_F(UpdateManagerTest, ClosureFollowsDependenciesOnceAndInOrder) {
  // a -> b -> c -> a (a cycle), a -> d, d -> x (not listed), d -> c.
  const Built a = Bundle("A", "a", {"B", "D"}), b = Bundle("B", "b", {"C"}), c = Bundle("C", "c", {"A"}),
              d = Bundle("D", "d", {"X", "C"});
  ShipSet({}, 1);
  ServeSet({a, b, c, d}, 2);
  UpdateAssetBundleManager& update = Update();
  ASSERT_EQ(Check(update), "");
  const struct {
    const Built* from;
    std::vector<std::string> closure;  // asset paths
  } cases[] = {
      {&a, {"A", "B", "C", "D", "X"}},
      {&c, {"C", "A", "B", "D", "X"}},
      {&d, {"D", "X", "C", "A", "B"}},
  };
  for (const auto& k : cases) {
    std::vector<std::string> expected;
    for (const auto& path : k.closure) expected.push_back(BundleFullName(path));
    BundleNameSet got;
    update.GetAllABName(got, k.from->record);
    // The walk goes depth first and puts a bundle before its dependencies. From A it takes B, then
    // C under B; C's A is already in the set, which ends the cycle. Then come D and its X, while
    // D's C is there already. The unlisted X is still named, but nothing can be followed from it.
    EXPECT_EQ(got.names(), expected) << k.from->record.debugName;
  }
  // A batch gets the closure's bundles that need fetching, each once, the unlisted one left out.
  DownloadSourceModel* batch = Batch(update, {"b", "d", "unknown"});
  // Starting at "b" gives B, C, then A through C, and D through A. So "d" adds nothing new, X has
  // no record to fetch by, and "unknown" matches no bundle.
  EXPECT_EQ(batch->DownloadNames(), (std::vector<std::string>{b.record.fullName, c.record.fullName, a.record.fullName,
                                                              d.record.fullName}));
  // Filling a batch does not start it; that takes a call of BeginDownloadSource.
  EXPECT_EQ(batch->state, SourceDownloadState::None);
}

TEST_F(UpdateManagerTest, NamesThatAreNotPlainAreNeverFileNames) {
  Built evil = Bundle("Art/Evil.png", "evil");
  // Changed after the bundle was built, so the served dependency file carries a name that would
  // lead out of the cache directory.
  evil.record.fullName = "../../outside.ab";
  const Built good = Bundle("Art/Good.png", "good", {});
  Built needsEvil = Bundle("Art/Needs.png", "needs");
  // The same name comes in a second way, as the dependency of a bundle whose own name is plain.
  needsEvil.record.dependencies = {evil.record.fullName};
  ShipSet({}, 1);
  ServeSet({evil, good, needsEvil}, 2);
  UpdateAssetBundleManager& update = Update();
  ASSERT_EQ(Check(update), "");
  // The bundle is served but not shipped, which for a plain name gives true to both questions, as
  // with the added bundle in WhichCopyIsCurrent. Here the name alone turns both answers to false.
  EXPECT_FALSE(update.IsReallyToDownload(evil.record.fullName));
  EXPECT_FALSE(update.IsLoadDownloadAB(evil.record.fullName));
  DownloadSourceModel* batch = Batch(update, {"evil.png", "needs.png"});
  // The refused dependency is left out without taking along the bundle that needs it.
  EXPECT_EQ(batch->DownloadNames(), std::vector<std::string>{needsEvil.record.fullName});
  EXPECT_TRUE(Logged(LogType::Error, "refused the bundle name \"../../outside.ab\""));
}

TEST_F(UpdateManagerTest, ScriptsReachTheManagerAndTheBatchesThroughTheRegistry) {
  const TypeInfo* manager = TypeRegistry::Find("UpdateAssetBundleManager");
  const TypeInfo* model = TypeRegistry::Find("DownloadSourceModel");
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(model, nullptr);
  // Scripts reach the methods by these strings, so each must be registered under exactly this
  // spelling.
  for (const char* method : {"InitDepFileHelper", "InitDepFile", "IsReallyToDownload", "IsLoadDownloadAB",
                             "GetAssetBundleInfoByShortName", "ReadCacheDepAll", "GetAllABName",
                             "FillDownloadSourceData", "BeginDownloadSource"})
    EXPECT_NE(manager->FindMethod(method), nullptr) << method;
  ASSERT_NE(TypeRegistry::FindEnum("DownloadPriority"), nullptr);
  ASSERT_NE(TypeRegistry::FindEnum("SourceDownloadState"), nullptr);

  // A batch made and queued as a script does, with a script function for its completion.
  const Built a = Bundle("Art/A.png", "a");
  ShipSet({}, 1);
  ServeSet({a}, 2);
  UpdateAssetBundleManager& update = Update();
  ASSERT_EQ(Check(update), "");
  // Picks the constructor by its position in the registered list, so the test depends on that
  // order; at() throws if there is no second one. There is no object yet, hence the null instance.
  // The script's number 3 must arrive as DownloadPriority::High.
  Value made = model->constructors.at(1).invoke(nullptr, std::vector<Value>{Value(std::int64_t{3})});
  auto* batch = dynamic_cast<DownloadSourceModel*>(made.AsObject());
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->priority, DownloadPriority::High);
  int completions = 0;
  // A script function has to return a Value, so the handler gives back an empty one. It changes a
  // local counter by reference and may therefore run only while this test does, which the wait
  // below sees to.
  model->FindProperty("onComplete")->set(batch, Value(ValueFunction([&](std::span<const Value>) {
                                           ++completions;
                                           return Value();
                                         })));
  // Arguments travel as a list of Values in the order of the method's parameters: the batch
  // object, then a nested list with the short names.
  manager->FindMethod("FillDownloadSourceData")
      ->invoke(&update, std::vector<Value>{Value(batch), Value(ValueList{Value("a.png")})});
  manager->FindMethod("BeginDownloadSource")->invoke(&update, std::vector<Value>{Value(batch)});
  // Waits for the script handler itself, so passing shows that the property, the filling and the
  // start all worked through the registry. Exactly one completion is expected.
  ASSERT_TRUE(RunUntil([&] { return completions == 1; }));
  // The bundle is now in the cache, so the same question asked through the registry gives false.
  EXPECT_EQ(manager->FindMethod("IsReallyToDownload")->invoke(&update, std::vector<Value>{Value(a.record.fullName)}).AsBool(),
            false);
}

}  // namespace
}  // namespace sandtray
