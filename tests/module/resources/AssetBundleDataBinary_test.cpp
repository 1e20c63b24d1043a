/*
 * Checks the binary form of the bundle records against the text form, and checks that broken
 * binary input is refused with a specific error. Sample records go through both writers, the
 * outputs go through form detection to a reader, and the readers are compared with the source
 * records and with each other. Damaged input is assembled field by field and handed straight to a
 * binary reader, which must throw and end up empty. File saves are checked through a directory
 * that is private to the process.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "module/resources/AssetBundleDataBinaryReader.h"
#include "module/resources/AssetBundleDataBinaryWriter.h"
#include "module/resources/AssetBundleDataForm.h"
#include "module/resources/AssetBundleDataWriter.h"

namespace sandtray {
namespace {

using Kind = AssetBundleDataError::Kind;
using W = AssetBundleDataBinaryWriter;

// The records cover the linking cases together: p.ab needs mat.ab, which needs p.ab, so there is a
// cycle; atlas.ab names missing.ab, which no record has; u.ab has non-ASCII text, an empty hash
// and no dependencies. The initialisers give short name, full name, hash, debug name, kind and
// dependencies, which is not the order of the lines in the text form.
std::vector<AssetBundleData> SampleBuild() {
  std::vector<AssetBundleData> out(4);
  out[0] = {"prefab", "p.ab", "c3ab8ff13720e8ad9047dd39466b3c89", "Prefabs/Tray.prefab",
            AssetBundleExportType::Root, {"atlas.ab", "mat.ab"}};
  out[1] = {"atlas", "atlas.ab", "0cc175b9c0f1b6a831c399e269772661", "Atlases/UI.spriteatlas",
            AssetBundleExportType::Asset, {"mat.ab", "missing.ab"}};
  out[2] = {"mat", "mat.ab", "92eb5ffee6ae2fec3ad71c777531578f", "Materials/Shared.mat",
            AssetBundleExportType::Standalone, {"p.ab"}};
  out[3] = {"Ünïcode", "u.ab", "", "Text/Ünïcode.txt", AssetBundleExportType::RootAsset, {}};
  return out;
}

// Each prefix byte holds seven bits of the length, lowest first, with the top bit set while more
// follow. 200 is 72 + 128, so the first byte is 0x48 with the top bit, 0xC8, and the second is
// 0x01.
TEST(AssetBundleDataBinaryTest, StringLengthIsABase128Varint) {
  struct Case {
    std::size_t length;
    std::string prefix;
  } cases[] = {{0, "\x00"}, {127, "\x7F"}, {128, "\x80\x01"}, {200, "\xC8\x01"}, {16384, "\x80\x80\x01"}};
  // A string made from the literal "\x00" stops at the NUL and is empty, so the one-byte prefix
  // has to be set by length.
  cases[0].prefix = std::string(1, '\0');
  for (auto& c : cases) {
    std::string out;
    W::PutString(out, std::string(c.length, 'x'));
    EXPECT_EQ(out.substr(0, c.prefix.size()), c.prefix) << c.length;
    // The total size shows that the text follows its prefix with no padding or terminator.
    EXPECT_EQ(out.size(), c.prefix.size() + c.length) << c.length;
  }
  std::string out;
  // Integers take four bytes, lowest first: -2 is 0xFFFFFFFE, so FE comes out before the three FF
  // bytes.
  W::PutInt(out, -2);
  EXPECT_EQ(out, "\xFE\xFF\xFF\xFF");
}

TEST(AssetBundleDataBinaryTest, TextAndBinaryFormsOfOneBuildReadToTheSameRecords) {
  const auto build = SampleBuild();
  const auto pointers = AssetBundleDataWriter::Pointers(build);
  std::string text, binary;
  AssetBundleDataWriter().Save(text, pointers);
  AssetBundleDataBinaryWriter().Save(binary, pointers);
  ASSERT_EQ(DetectAssetBundleDataForm(text), AssetBundleDataForm::Text);
  ASSERT_EQ(DetectAssetBundleDataForm(binary), AssetBundleDataForm::Binary);
  auto fromText = ReadAssetBundleData(text);
  auto fromBinary = ReadAssetBundleData(binary);
  ASSERT_NE(fromText, nullptr);
  ASSERT_NE(fromBinary, nullptr);
  // Both readers go through the same checks, so a field or link that only one form preserves fails
  // here. The raw pointers stay valid because fromText and fromBinary own the readers to the end
  // of the test.
  for (auto* reader : {fromText.get(), fromBinary.get()}) {
    const auto records = reader->CurrentRecords();
    ASSERT_EQ(records.size(), build.size());
    for (std::size_t i = 0; i < build.size(); ++i) EXPECT_TRUE(records[i]->SameFields(build[i])) << build[i].fullName;
    const AssetBundleData* p = reader->GetAssetBundleInfo("p.ab");
    // Links keep the order of the dependency names and point to the very records a lookup returns,
    // not to copies.
    EXPECT_EQ(p->dependList, (std::vector<AssetBundleData*>{reader->GetAssetBundleInfo("atlas.ab"),
                                                            reader->GetAssetBundleInfo("mat.ab")}));
    // An unknown name keeps its place as a null entry, so dependList still lines up with
    // dependencies. Code that walks the list has to expect nulls.
    EXPECT_EQ(reader->GetAssetBundleInfo("atlas.ab")->dependList[1], nullptr);
  }
  // The index differs by form: the text form keys the lower-cased path suffixes, the binary form
  // the short names as stored.
  EXPECT_EQ(*fromText->GetFullName("tray.prefab"), "p.ab");
  EXPECT_EQ(fromText->GetFullName("prefab"), nullptr);
  EXPECT_EQ(*fromBinary->GetFullName("prefab"), "p.ab");
  EXPECT_EQ(*fromBinary->GetFullName("Ünïcode"), "u.ab");
  EXPECT_EQ(fromBinary->GetFullName("tray.prefab"), nullptr);

  // Converting either way and back gives the same bytes.
  std::string again;
  // Equal bytes need the record order to survive as well as the fields, so CurrentRecords must
  // return the records in the order they were read.
  AssetBundleDataWriter().Save(again, fromBinary->CurrentRecords());
  EXPECT_EQ(again, text);
  again.clear();
  AssetBundleDataBinaryWriter().Save(again, fromText->CurrentRecords());
  EXPECT_EQ(again, binary);
}

// Pins the text layout: after the header come debug name, full name, short name, hash, kind and
// dependency count, then one line for each dependency and the separator. Here 3 stands for
// RootAsset and 2 is the number of dependencies.
TEST(AssetBundleDataBinaryTest, TextWriterWritesTheLayoutExactly) {
  AssetBundleData record{"s", "f.ab", "h", "Dir/Main.png", AssetBundleExportType::RootAsset, {"d1.ab", "d2.ab"}};
  std::string out;
  AssetBundleDataWriter().Save(out, std::vector<const AssetBundleData*>{&record});
  EXPECT_EQ(out, "ABDT\nDir/Main.png\nf.ab\ns\nh\n3\n2\nd1.ab\nd2.ab\n<------------->\n");
}

// The text form has no escaping. An empty debug name would be taken as the end of the records, and
// a line break inside a field would shift the fields after it, so the writer must throw instead.
// The message has to name the bundle.
TEST(AssetBundleDataBinaryTest, TextWriterRefusesRecordsThatWouldNotReadBack) {
  AssetBundleData empty{"s", "f.ab", "h", "", AssetBundleExportType::Asset, {}};
  AssetBundleData broken{"s\nx", "f.ab", "h", "a.png", AssetBundleExportType::Asset, {}};
  AssetBundleData brokenDep{"s", "f.ab", "h", "a.png", AssetBundleExportType::Asset, {"d\r"}};
  for (auto* record : {&empty, &broken, &brokenDep}) {
    std::string out;
    try {
      AssetBundleDataWriter().Save(out, std::vector<const AssetBundleData*>{record});
      ADD_FAILURE() << "no error";
    } catch (const AssetBundleDataError& e) {
      EXPECT_EQ(e.kind(), Kind::Format);
      EXPECT_NE(std::string(e.what()).find("f.ab"), std::string::npos) << e.what();
    }
  }
}

TEST(AssetBundleDataBinaryTest, SaveToAFileReplacesItWholeAndReportsFileErrors) {
  // The process id keeps test runs that share the temporary directory apart, which the count of
  // directory entries below relies on.
  const auto dir = std::filesystem::temp_directory_path() / ("sandtray-depfile-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "dep.all").string();
  {
    // The unnamed stream is destroyed at the end of the statement, so the old content is on disk
    // and the file closed before Save replaces it.
    std::ofstream(path) << "old";
  }
  AssetBundleDataBinaryWriter().Save(path, SampleBuild());
  auto reader = ReadAssetBundleDataFile(path);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->infoMap.size(), 4u);
  // One entry means that dep.all is alone. A temporary file left beside it would make the count
  // two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary file left";

  try {
    // The parent directory does not exist, so the save has to fail with a File error that carries
    // the target path.
    AssetBundleDataWriter().Save((dir / "missing" / "dep.all").string(), SampleBuild());
    ADD_FAILURE() << "no error";
  } catch (const AssetBundleDataError& e) {
    EXPECT_EQ(e.kind(), Kind::File);
    EXPECT_NE(std::string(e.what()).find("missing/dep.all"), std::string::npos) << e.what();
  }
  std::ostringstream stream;
  AssetBundleDataWriter().Save(stream, AssetBundleDataWriter::Pointers(SampleBuild()));
  EXPECT_TRUE(stream.str().starts_with("ABDT\nPrefabs/Tray.prefab\n"));
  std::filesystem::remove_all(dir);
}

// A binary file built piece by piece, for damaged variants.
struct Bytes {
  // Starts with the magic, so a case supplies just what follows it. The methods return the object
  // itself and can be chained.
  std::string out = "ABDB";
  Bytes& Int(std::int32_t v) { return W::PutInt(out, v), *this; }
  Bytes& Str(std::string_view s) { return W::PutString(out, s), *this; }
  // Adds bytes without a length prefix, which lets a case write a prefix that does not match its
  // text.
  Bytes& Raw(std::string_view s) { return out += s, *this; }
};

// Name table {"a.ab"}, one record "a.png" whose full name is index `index` and with `deps`
// dependency indices.
std::string OneRecord(std::int32_t index, std::vector<std::int32_t> deps = {}) {
  // After the name table a record holds debug name, full name index, short name, hash, kind,
  // dependency count and dependency indices. Names of bundles are stored as indices into the
  // table, so an index is valid from 0 to the name count less one. No record count is stored;
  // records run to the end of the data.
  Bytes b;
  b.Int(1).Str("a.ab").Str("a.png").Int(index).Str("a").Str("h").Int(1).Int(static_cast<std::int32_t>(deps.size()));
  for (auto d : deps) b.Int(d);
  return b.out;
}

TEST(AssetBundleDataBinaryTest, DamagedBinaryIsRefusedBeforeAllocatingAndLeavesTheReaderEmpty) {
  // Dependency 0 is the record's own name, so the undamaged input also covers a bundle that
  // depends on itself.
  const std::string good = OneRecord(0, {0});
  // The message is a part of the expected error text. In the varint cases FF FF FF 07 decodes to
  // 16777215 with three bytes left, and a fifth byte of 7F carries bits beyond the 32nd. The last
  // literal is split after "\x03" because the hex escape would otherwise take in the letters a and
  // b.
  struct Case {
    const char* what;
    std::string bytes;
    Kind kind;
    const char* message;
  } cases[] = {
      {"full name index past the table", OneRecord(1), Kind::Index, "full name index 1 is outside"},
      {"negative full name index", OneRecord(-1), Kind::Index, "full name index -1"},
      {"dependency index past the table", OneRecord(0, {0, 7}), Kind::Index, "dependency index 7"},
      {"name count cut short", "ABDB\x01\x00", Kind::Damaged, "name count (4 bytes) runs past the end"},
      {"negative name count", Bytes().Int(-1).out, Kind::Damaged, "negative name count"},
      {"name count larger than the file", Bytes().Int(0x7FFFFFFF).Str("a").out, Kind::Damaged,
       "name count 2147483647 is larger"},
      {"string longer than the file", Bytes().Int(1).Raw("\xFF\xFF\xFF\x07").Raw("abc").out, Kind::Damaged,
       "bytes left"},
      {"varint of 6 bytes", Bytes().Int(1).Raw("\x80\x80\x80\x80\x80\x01").out, Kind::Damaged,
       "longer than 5 bytes"},
      {"varint past the end", Bytes().Int(1).Raw("\x80\x80").out, Kind::Damaged, "runs past the end"},
      {"varint beyond 32 bits", Bytes().Int(1).Raw("\xFF\xFF\xFF\xFF\x7F").out, Kind::Damaged, "32 bits"},
      {"negative dependency count",
       Bytes().Int(1).Str("a.ab").Str("a.png").Int(0).Str("a").Str("h").Int(1).Int(-5).out, Kind::Damaged,
       "negative dependency count -5"},
      {"dependency count larger than the file",
       Bytes().Int(1).Str("a.ab").Str("a.png").Int(0).Str("a").Str("h").Int(1).Int(1000000).Int(0).out,
       Kind::Damaged, "dependency count 1000000 is larger"},
      {"record cut in its hash", Bytes().Int(1).Str("a.ab").Str("a.png").Int(0).Str("a").Raw("\x05h").out,
       Kind::Damaged, "a hash of 5 bytes"},
      {"good record then a partial one", good + "\x03" "ab", Kind::Damaged, "a debug name of 3 bytes"},
  };
  for (auto& c : cases) {
    AssetBundleDataBinaryReader reader;
    try {
      reader.Read(c.bytes);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const AssetBundleDataError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.what;
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
    // The last case fails after a complete record was read, so being empty also means that earlier
    // records and their index keys are dropped.
    EXPECT_TRUE(reader.empty()) << c.what;
    EXPECT_EQ(reader.GetFullName("a"), nullptr) << c.what;
  }
  AssetBundleDataBinaryReader reader;
  reader.Read(good);
  ASSERT_NE(reader.GetAssetBundleInfo("a.ab"), nullptr);
  EXPECT_EQ(reader.GetAssetBundleInfo("a.ab")->dependList[0], reader.GetAssetBundleInfo("a.ab"));
}

// Input without the binary magic is not an error: the reader returns without throwing and holds
// nothing. Callers tell it from a damaged file by the absence of an exception.
TEST(AssetBundleDataBinaryTest, ShortOrForeignStreamsLeaveTheBinaryReaderEmpty) {
  for (const std::string& bytes : std::vector<std::string>{"", "ABD", "ABDT\nx", "XBDB\x01\x00\x00\x00"}) {
    AssetBundleDataBinaryReader reader;
    EXPECT_NO_THROW(reader.Read(bytes)) << bytes;
    EXPECT_TRUE(reader.empty());
  }
  // "ABDB" and an empty name table and no records: a valid empty set.
  AssetBundleDataBinaryReader reader;
  EXPECT_NO_THROW(reader.Read(Bytes().Int(0).out));
  EXPECT_TRUE(reader.empty());
}

}  // namespace
}  // namespace sandtray
