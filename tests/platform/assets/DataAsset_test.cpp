/*
 * Loads small JSON documents into a DataAsset and reads them back as C++ structs. A document pairs
 * a "type" name with a "data" object; LoadJson or SetRecord stores the pair, and As or TryAs turns
 * the data into a struct. FocusCameraProps carries its own type name and reader, while Plain is
 * read through a DataRecordReader specialisation. Failure cases check both the returned value and
 * the logged error.
 */
#include "platform/assets/DataAsset.h"

#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using DataAssetTest = testing::EngineTest;

// The kind of record later code defines: a focus camera's framing.
struct FocusCameraProps {
  // Matched against the document's "type"; a record declared as "WeatherProps" is refused.
  static constexpr std::string_view kDataType = "FocusCameraProps";
  glm::vec3 FocusPosition{0.0f};
  glm::vec3 FocusRotation{0.0f};
  // Stays 60 when the record has no "Fov", and is also what As gives after a failed read.
  float Fov = 60.0f;

  static void FromJson(FocusCameraProps& out, const rapidjson::Value& record) {
    DataRecord::Read(record, "FocusPosition", out.FocusPosition);
    DataRecord::Read(record, "FocusRotation", out.FocusRotation);
    DataRecord::Read(record, "Fov", out.Fov);
  }
};

// A record without a type check, read by a specialised reader.
struct Plain {
  int count = 0;
};

}  // namespace

// A specialisation must sit in a namespace enclosing its template, so the unnamed namespace closes
// here and reopens below. It must also precede the first As<Plain>.
template <>
struct DataRecordReader<Plain> {
  static void FromJson(Plain& out, const rapidjson::Value& record) { DataRecord::Read(record, "count", out.count); }
};

namespace {

TEST_F(DataAssetTest, ReadsATypedRecord) {
  DataAsset asset;
  ASSERT_TRUE(asset.LoadJson(
      R"({"type": "FocusCameraProps",
          "data": {"FocusPosition": [1, 2.5, -3], "FocusRotation": [30, 180, 0], "Fov": 40}})",
      "career.asset.json"));
  EXPECT_EQ(asset.typeName(), "FocusCameraProps");
  EXPECT_TRUE(asset.record().IsObject());
  auto props = asset.As<FocusCameraProps>();
  EXPECT_EQ(props.FocusPosition, glm::vec3(1, 2.5f, -3));
  EXPECT_EQ(props.FocusRotation, glm::vec3(30, 180, 0));
  EXPECT_EQ(props.Fov, 40.0f);
}

TEST_F(DataAssetTest, MissingMembersKeepTheirDefaults) {
  DataAsset asset;
  ASSERT_TRUE(asset.LoadJson(R"({"type": "FocusCameraProps", "data": {"Fov": 35}})", "x"));
  auto props = asset.As<FocusCameraProps>();
  EXPECT_EQ(props.FocusPosition, glm::vec3(0.0f));
  EXPECT_EQ(props.Fov, 35.0f);
}

TEST_F(DataAssetTest, MalformedMemberIsAnErrorNamingIt) {
  DataAsset asset;
  asset.SetName("lake");
  // Two numbers cannot fill a vec3, so the read fails although "Fov" is valid.
  ASSERT_TRUE(asset.LoadJson(R"({"type": "FocusCameraProps", "data": {"FocusPosition": [1, 2], "Fov": 35}})", "x"));
  FocusCameraProps props;
  EXPECT_FALSE(asset.TryAs(props));
  EXPECT_TRUE(Logged(LogType::Error, "FocusPosition"));
  EXPECT_TRUE(Logged(LogType::Error, "lake"));
  // 60 rather than 35: the valid member of a malformed record is not kept either.
  EXPECT_EQ(asset.As<FocusCameraProps>().Fov, 60.0f);  // a default record
}

TEST_F(DataAssetTest, DeclaredTypeMustMatch) {
  DataAsset asset;
  // "Fov" alone would read well, so only the type name can cause the refusal.
  ASSERT_TRUE(asset.LoadJson(R"({"type": "WeatherProps", "data": {"Fov": 35}})", "x"));
  FocusCameraProps props;
  EXPECT_FALSE(asset.TryAs(props));
  EXPECT_TRUE(Logged(LogType::Error, "not a \"FocusCameraProps\""));
}

TEST_F(DataAssetTest, SpecialisedReaderNeedsNoTypeName) {
  DataAsset asset;
  ASSERT_TRUE(asset.LoadJson(R"({"type": "anything", "data": {"count": 7}})", "x"));
  EXPECT_EQ(asset.As<Plain>().count, 7);
}

TEST_F(DataAssetTest, RefusesDocumentsOfAnotherShape) {
  DataAsset asset;
  // Loaded first so the last check can show that three refused loads leave the earlier record's
  // type in place.
  ASSERT_TRUE(asset.LoadJson(R"({"type": "Kept", "data": {}})", "x"));
  EXPECT_FALSE(asset.LoadJson("{not json", "broken.asset.json"));
  EXPECT_TRUE(Logged(LogType::Error, "broken.asset.json"));
  EXPECT_FALSE(asset.LoadJson(R"({"data": {}})", "untyped.asset.json"));
  EXPECT_TRUE(Logged(LogType::Error, "\"type\""));
  EXPECT_FALSE(asset.LoadJson(R"({"type": "T"})", "nodata.asset.json"));
  EXPECT_TRUE(Logged(LogType::Error, "\"data\""));
  EXPECT_EQ(asset.typeName(), "Kept");
}

TEST_F(DataAssetTest, SetRecordCopiesTheValue) {
  DataAsset asset;
  {
    // The document and its memory end with this block, so the later read depends on SetRecord's
    // own copy.
    rapidjson::Document doc;
    doc.Parse(R"({"Fov": 20})");
    asset.SetRecord("FocusCameraProps", doc);
  }
  EXPECT_EQ(asset.As<FocusCameraProps>().Fov, 20.0f);
}

}  // namespace
}  // namespace sandtray
