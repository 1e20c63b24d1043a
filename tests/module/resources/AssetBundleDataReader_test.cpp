/*
 * Checks the text form of the bundle records from raw lines to linked records, and how the form of
 * a file picks its reader. Text is built by TextRecord or written out by hand where it must be
 * wrong, then read, and the result is examined through lookups by full name, by index key and
 * through the dependency links. Reading also links the dependencies, so the tests inspect
 * dependList without calling Analyze first. Refused input must leave no record or key behind.
 */
#include "module/resources/AssetBundleDataReader.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/resources/AssetBundleDataBinaryReader.h"
#include "module/resources/AssetBundleDataForm.h"

namespace sandtray {
namespace {

using Kind = AssetBundleDataError::Kind;

// One record of the text form.
std::string TextRecord(const std::string& debugName, const std::string& fullName, const std::string& shortName,
                       const std::vector<std::string>& deps, const std::string& kind = "1",
                       const std::string& eol = "\n") {
  // The lines follow the order in which the reader takes them. The dependency count comes from the
  // list and so matches it, which is why tests of wrong counts write their text by hand. The hash
  // repeats the full name, so x.ab gets hash-x.ab and a mixed-up record shows.
  std::string out = debugName + eol + fullName + eol + shortName + eol + "hash-" + fullName + eol + kind + eol +
                    std::to_string(deps.size()) + eol;
  for (auto& d : deps) out += d + eol;
  return out + "<------------->" + eol;
}

// A carriage return left at the end of a line would spoil the string comparisons and the lookup of
// b.ab, so exact fields show that it is stripped.
TEST(AssetBundleDataReaderTest, HeaderEndingInCrLfOrLfReadsTheSameRecords) {
  for (const std::string eol : {"\n", "\r\n"}) {
    AssetBundleDataReader reader;
    reader.Read("ABDT" + eol + TextRecord("Art/UI/Icon.png", "a.ab", "icon", {"b.ab"}, "3", eol) +
                TextRecord("Art/Shared/Mat.mat", "b.ab", "mat", {}, "4", eol));
    ASSERT_EQ(reader.infoMap.size(), 2u) << "eol " << eol.size();
    const AssetBundleData* a = reader.GetAssetBundleInfo("a.ab");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->debugName, "Art/UI/Icon.png");
    EXPECT_EQ(a->shortName, "icon");
    EXPECT_EQ(a->hash, "hash-a.ab");
    EXPECT_EQ(a->compositeType, AssetBundleExportType::RootAsset);
    EXPECT_EQ(a->dependencies, std::vector<std::string>{"b.ab"});
    ASSERT_EQ(a->dependList.size(), 1u);
    // b.ab is read after a.ab, so the link can be made only once the later record is known.
    EXPECT_EQ(a->dependList[0], reader.GetAssetBundleInfo("b.ab"));
    EXPECT_EQ(reader.GetAssetBundleInfo("b.ab")->compositeType, AssetBundleExportType::Standalone);
  }
}

TEST(AssetBundleDataReaderTest, ByteOrderMarkIsSkipped) {
  AssetBundleDataReader reader;
  // The literal is split because the letters A, B and D are hex digits and would be taken into the
  // escape "\xBF".
  reader.Read("\xEF\xBB\xBF" "ABDT\n" + TextRecord("x.png", "x.ab", "x", {}));
  EXPECT_NE(reader.GetAssetBundleInfo("x.ab"), nullptr);
}

// The magic must be the first line and is case-sensitive. Text without it, or with nothing after
// it, gives an empty reader and no exception; lookups then return null and Analyze may still be
// called.
TEST(AssetBundleDataReaderTest, WrongOrMissingMagicOrHeaderOnlyLeavesTheReaderEmpty) {
  for (const std::string& text : std::vector<std::string>{"", "ABDT", "ABDT\n", "ABDB\n" + TextRecord("x.png", "x.ab", "x", {}),
                                 "abdt\n" + TextRecord("x.png", "x.ab", "x", {}), "XX\nABDT\n"}) {
    AssetBundleDataReader reader;
    EXPECT_NO_THROW(reader.Read(text)) << text;
    EXPECT_TRUE(reader.empty()) << text;
    EXPECT_EQ(reader.GetAssetBundleInfo("x.ab"), nullptr);
    EXPECT_EQ(reader.GetFullName("x.png"), nullptr);
    EXPECT_NO_THROW(reader.Analyze());
  }
}

TEST(AssetBundleDataReaderTest, EmptyDebugNameEndsReading) {
  AssetBundleDataReader reader;
  // The record for b.ab has an empty first line, which marks the end. The record for c.ab is well
  // formed but comes after it and is not read.
  reader.Read("ABDT\n" + TextRecord("a.png", "a.ab", "a", {}) + TextRecord("", "b.ab", "b", {}) +
              TextRecord("c.png", "c.ab", "c", {}));
  EXPECT_NE(reader.GetAssetBundleInfo("a.ab"), nullptr);
  EXPECT_EQ(reader.GetAssetBundleInfo("b.ab"), nullptr);
  EXPECT_EQ(reader.GetAssetBundleInfo("c.ab"), nullptr);
  EXPECT_EQ(reader.infoMap.size(), 1u);
}

TEST(AssetBundleDataReaderTest, SeparatorContentIsNotCheckedAndMayBeMissingAtTheEnd) {
  AssetBundleDataReader reader;
  // The line after the dependencies is skipped whatever it says. The last record ends right after
  // its count, with neither a separator nor a final line break, and still counts as complete.
  reader.Read("ABDT\na.png\na.ab\na\nh\n1\n0\nanything at all\nb.png\nb.ab\nb\nh\n1\n0");
  EXPECT_NE(reader.GetAssetBundleInfo("a.ab"), nullptr);
  EXPECT_NE(reader.GetAssetBundleInfo("b.ab"), nullptr);
}

TEST(AssetBundleDataReaderTest, ShortNameKeysAreEveryPathSuffixAndTheFirstRecordKeepsAKey) {
  AssetBundleDataReader reader;
  // Each record is indexed under its lower-cased debug name and under what follows each slash.
  // A/X.png gives a/x.png and x.png. b/x.png then adds only b/x.png, since x.png is taken, and
  // Art/UI/Icon.png adds three, which makes six keys.
  reader.Read("ABDT\n" + TextRecord("A/X.png", "ax.ab", "x", {}) + TextRecord("b/x.png", "bx.ab", "x", {}) +
              TextRecord("Art/UI/Icon.png", "icon.ab", "icon", {}));
  // The vectors are compared in order, so the index has to be listed sorted by key.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a/x.png", "ax.ab"},          {"art/ui/icon.png", "icon.ab"}, {"b/x.png", "bx.ab"},
      {"icon.png", "icon.ab"},       {"ui/icon.png", "icon.ab"},     {"x.png", "ax.ab"}};
  EXPECT_EQ(reader.ShortNameIndex(), expected);
}

TEST(AssetBundleDataReaderTest, OnlyTheByShortNameLookupLowerCases) {
  AssetBundleDataReader reader;
  reader.Read("ABDT\n" + TextRecord("Art/UI/Icon.png", "icon.ab", "icon", {}));
  // The index holds lower-cased keys and GetFullName compares its argument as given, so a caller
  // has to lower the case first or use GetAssetBundleInfoByShortName, which does it.
  EXPECT_EQ(reader.GetFullName("Icon.png"), nullptr);
  ASSERT_NE(reader.GetFullName("icon.png"), nullptr);
  EXPECT_EQ(*reader.GetFullName("icon.png"), "icon.ab");
  ASSERT_NE(reader.GetAssetBundleInfoByShortName("Icon.png"), nullptr);
  EXPECT_EQ(reader.GetAssetBundleInfoByShortName("UI/ICON.PNG")->fullName, "icon.ab");
  EXPECT_EQ(reader.GetAssetBundleInfoByShortName("missing.png"), nullptr);
  EXPECT_EQ(reader.GetAssetBundleInfo("ICON.ab"), nullptr) << "full names are exact";
}

TEST(AssetBundleDataReaderTest, LaterRecordOfTheSameFullNameReplacesTheEarlierOne) {
  AssetBundleDataReader reader;
  reader.Read("ABDT\n" + TextRecord("first.png", "same.ab", "one", {}) + TextRecord("second.png", "same.ab", "two", {}));
  ASSERT_EQ(reader.infoMap.size(), 1u);
  EXPECT_EQ(reader.GetAssetBundleInfo("same.ab")->shortName, "two");
  // The index maps a key to a full name, not to a record. first.png still leads to same.ab, and
  // that name now finds the second record.
  EXPECT_EQ(reader.GetAssetBundleInfoByShortName("first.png")->shortName, "two");
  // The replaced record stays in records(), while CurrentRecords leaves it out. Code that writes
  // or counts bundles needs the latter to avoid duplicates.
  EXPECT_EQ(reader.records().size(), 2u);
  ASSERT_EQ(reader.CurrentRecords().size(), 1u);
  EXPECT_EQ(reader.CurrentRecords()[0]->shortName, "two");
}

// Mixes Add with a later Read on the same reader, with enough records to make the containers grow
// repeatedly. Lookups and links must come out right whatever was moved on the way.
TEST(AssetBundleDataReaderTest, RecordsAddedOneByOneAndReadOnTopAreAllFoundThroughEveryGrowth) {
  AssetBundleDataReader reader;
  constexpr int kAdded = 1000;
  for (int i = 0; i < kAdded; ++i) {
    AssetBundleData record;
    record.fullName = "b" + std::to_string(i) + ".ab";
    record.shortName = "s" + std::to_string(i);
    // Dependencies point at half the number: b9 needs b4, and b0 needs itself.
    record.dependencies = {"b" + std::to_string(i / 2) + ".ab"};
    reader.Add(std::move(record), false);
  }
  // Reading adds to what the reader holds. b7.ab replaces an added record and late.ab is new, so
  // the map ends with 1000 + 1 names.
  reader.Read("ABDT\n" + TextRecord("x", "b7.ab", "replaced", {}) + TextRecord("y", "late.ab", "late", {"b3.ab"}));
  ASSERT_EQ(reader.infoMap.size(), kAdded + 1u);
  for (int i = 0; i < kAdded; ++i) {
    const std::string name = "b" + std::to_string(i) + ".ab";
    AssetBundleData* record = reader.GetAssetBundleInfo(name);
    ASSERT_NE(record, nullptr) << name;
    EXPECT_EQ(record->fullName, name);
    EXPECT_EQ(record->shortName, i == 7 ? "replaced" : "s" + std::to_string(i));
    // The replacement for b7 has no dependencies, so it is left out. b14 and b15 are not: their
    // links must lead to the replacement, since the expected pointer comes from a fresh lookup of
    // b7.ab.
    if (i != 7)
      EXPECT_EQ(record->dependList,
                std::vector<AssetBundleData*>{reader.GetAssetBundleInfo("b" + std::to_string(i / 2) + ".ab")});
  }
  EXPECT_EQ(reader.GetAssetBundleInfo("late.ab")->dependList,
            std::vector<AssetBundleData*>{reader.GetAssetBundleInfo("b3.ab")});
  EXPECT_EQ(reader.GetAssetBundleInfo("b1000.ab"), nullptr);
  // Iteration visits each name once, with the record a lookup finds.
  std::size_t visited = 0;
  for (const auto& [name, record] : reader.infoMap) {
    EXPECT_EQ(reader.GetAssetBundleInfo(name), record.get()) << name;
    EXPECT_EQ(record->fullName, name);
    ++visited;
  }
  EXPECT_EQ(visited, reader.infoMap.size());
}

// Covers the shapes a dependency graph can take here: two bundles that need each other, one needed
// by both, one that needs itself and a name with no record. Links are plain pointers to existing
// records, so a cycle needs no special form, and the unknown name becomes null in its place.
TEST(AssetBundleDataReaderTest, AnalyzeLinksSharedCyclicAndMissingDependencies) {
  AssetBundleDataReader reader;
  reader.Read("ABDT\n" + TextRecord("a", "a.ab", "a", {"b.ab", "shared.ab"}) +
              TextRecord("b", "b.ab", "b", {"a.ab", "shared.ab", "gone.ab"}) + TextRecord("s", "shared.ab", "s", {}) +
              TextRecord("self", "self.ab", "self", {"self.ab"}));
  AssetBundleData* a = reader.GetAssetBundleInfo("a.ab");
  AssetBundleData* b = reader.GetAssetBundleInfo("b.ab");
  AssetBundleData* shared = reader.GetAssetBundleInfo("shared.ab");
  AssetBundleData* self = reader.GetAssetBundleInfo("self.ab");
  EXPECT_EQ(a->dependList, (std::vector<AssetBundleData*>{b, shared}));
  EXPECT_EQ(b->dependList, (std::vector<AssetBundleData*>{a, shared, nullptr}));
  EXPECT_EQ(self->dependList, std::vector<AssetBundleData*>{self});
  for (auto& [name, record] : reader.infoMap) EXPECT_TRUE(record->isAnalyzed) << name;
  EXPECT_TRUE(shared->dependList.empty());
}

// Each record needs the next one, which makes a chain of 100000. Linking by recursion would take a
// stack frame for each step and could overflow the stack.
TEST(AssetBundleDataReaderTest, LongDependencyChainAnalysesWithoutDeepRecursion) {
  std::string text = "ABDT\n";
  constexpr int kCount = 100000;
  for (int i = 0; i < kCount; ++i)
    text += TextRecord("p" + std::to_string(i), std::to_string(i), "s", {std::to_string(i + 1)});
  AssetBundleDataReader reader;
  reader.Read(text);
  EXPECT_EQ(reader.GetAssetBundleInfo("0")->dependList[0], reader.GetAssetBundleInfo("1"));
  // The last record, 99999, names 100000, which was not written, so the chain ends in a null link.
  EXPECT_EQ(reader.GetAssetBundleInfo(std::to_string(kCount - 1))->dependList[0], nullptr);
}

TEST(AssetBundleDataReaderTest, DamagedTextIsRefusedAndLeavesTheReaderEmpty) {
  const std::string good = TextRecord("ok.png", "ok.ab", "ok", {});
  // Text that is no 32-bit number is a Format error, while a number that cannot fit the data is
  // Damaged. 4294967296 is 2 to the power of 32, so it falls under the first, and 2000000000 is
  // readable but exceeds what is left of the text.
  struct Case {
    const char* what;
    std::string text;
    Kind kind;
    const char* message;
  } cases[] = {
      {"non-numeric kind", "ABDT\n" + good + "a\na.ab\na\nh\nRoot\n0\n-\n", Kind::Format, "line 13: kind"},
      {"non-numeric count", "ABDT\n" + good + "a\na.ab\na\nh\n1\ntwo\n-\n", Kind::Format, "dependency count"},
      {"count beyond 32 bits", "ABDT\na\na.ab\na\nh\n1\n4294967296\n-\n", Kind::Format, "dependency count"},
      {"negative count", "ABDT\na\na.ab\na\nh\n1\n-1\n-\n", Kind::Damaged, "negative dependency count"},
      {"count larger than the file", "ABDT\na\na.ab\na\nh\n1\n2000000000\n", Kind::Damaged, "larger than what remains"},
      {"record cut before its hash", "ABDT\na\na.ab\na", Kind::Damaged, "before its hash"},
      {"record cut in its dependencies", "ABDT\na\na.ab\na\nh\n1\n3\nx.ab\n", Kind::Damaged, "after 1 of 3"},
  };
  for (auto& c : cases) {
    AssetBundleDataReader reader;
    try {
      reader.Read(c.text);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const AssetBundleDataError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.what;
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
    EXPECT_TRUE(reader.empty()) << c.what;
    EXPECT_TRUE(reader.records().empty()) << c.what;
    // The index is checked apart from the records, because a key left over from the valid first
    // record would name a bundle that is no longer there.
    EXPECT_EQ(reader.GetFullName("ok.png"), nullptr) << c.what;
  }
}

TEST(AssetBundleDataReaderTest, BlanksAndSignAroundNumbersAreAccepted) {
  AssetBundleDataReader reader;
  // The kind line has spaces and a plus sign and must read as 2, which is Root. The count line
  // starts with a tab and must read as 1, or b.ab would be taken for the separator.
  reader.Read("ABDT\na\na.ab\na\nh\n +2 \n\t1\nb.ab\n-\n");
  EXPECT_EQ(reader.GetAssetBundleInfo("a.ab")->compositeType, AssetBundleExportType::Root);
  EXPECT_EQ(reader.GetAssetBundleInfo("a.ab")->dependencies.size(), 1u);
}

TEST(AssetBundleDataReaderTest, StreamAndFileReadsAndTheirErrors) {
  std::istringstream stream("ABDT\n" + TextRecord("a.png", "a.ab", "a", {}));
  AssetBundleDataReader reader;
  reader.Read(stream);
  EXPECT_NE(reader.GetAssetBundleInfo("a.ab"), nullptr);
  try {
    reader.ReadFile("/nonexistent/dir/dep.all");
    ADD_FAILURE() << "no error";
  } catch (const AssetBundleDataError& e) {
    EXPECT_EQ(e.kind(), Kind::File);
    EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/dep.all"), std::string::npos) << e.what();
  }
  // The root path exists but is a directory, so this covers a failure other than a missing file.
  // Just the exception type is required here.
  EXPECT_THROW(reader.ReadFile("/"), AssetBundleDataError);
}

TEST(AssetBundleDataFormTest, DetectionNeedsMoreThanFourBytesStartingWithAbd) {
  struct Case {
    std::string bytes;
    AssetBundleDataForm form;
  } cases[] = {
      {"ABDT", AssetBundleDataForm::None},      {"ABDT\n", AssetBundleDataForm::Text},
      {"ABDB\0", AssetBundleDataForm::Binary},  {"ABDX12", AssetBundleDataForm::Binary},
      {"ABD", AssetBundleDataForm::None},       {"", AssetBundleDataForm::None},
      {"XBDT\n", AssetBundleDataForm::None},    {"abdt\n", AssetBundleDataForm::None},
  };
  // The literal in the table loses its final NUL on conversion and would be four bytes long, which
  // counts as None. Giving the length keeps the fifth byte.
  cases[2].bytes = std::string("ABDB\0", 5);
  for (auto& c : cases) {
    EXPECT_EQ(DetectAssetBundleDataForm(c.bytes), c.form) << c.bytes;
    // Compares two truth values: the factory returns null for None and a reader for the other
    // forms.
    EXPECT_EQ(CreateAssetBundleDataReader(c.form) == nullptr, c.form == AssetBundleDataForm::None);
  }
  EXPECT_EQ(ReadAssetBundleData("ABDT"), nullptr);
  auto text = ReadAssetBundleData("ABDT\n" + TextRecord("a.png", "a.ab", "a", {}));
  ASSERT_NE(text, nullptr);
  // The text reader must not be of the binary reader's type. The cast tells them apart, since both
  // are returned through the same pointer type.
  EXPECT_EQ(dynamic_cast<AssetBundleDataBinaryReader*>(text.get()), nullptr);
  EXPECT_NE(text->GetAssetBundleInfo("a.ab"), nullptr);
  // Any fourth byte but "T" selects the binary reader, which then finds no "ABDB" and stays empty.
  auto other = ReadAssetBundleData("ABDX....");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(dynamic_cast<AssetBundleDataBinaryReader*>(other.get()), nullptr);
  EXPECT_TRUE(other->empty());
}

}  // namespace
}  // namespace sandtray
