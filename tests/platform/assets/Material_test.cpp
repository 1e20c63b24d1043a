/*
 * Checks how a material stores named properties and hands them on. Values are set and read back by
 * name, first within one material and then across two, through CopyPropertiesFromMaterial and
 * Clone. The colour and texture shortcuts are checked against the named entries _Color and
 * _MainTex.
 */
#include "platform/assets/Material.h"

#include <gtest/gtest.h>

#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using MaterialTest = testing::EngineTest;

TEST_F(MaterialTest, PropertiesExistOnceSet) {
  Material material("Standard");
  EXPECT_EQ(material.shader(), "Standard");
  EXPECT_FALSE(material.HasProperty("_Glossiness"));
  EXPECT_EQ(material.GetFloat("_Glossiness"), 0.0f);
  // Reading an unset name yields a default instead of failing, so HasProperty is what tells an
  // unset float from one set to 0.
  EXPECT_EQ(material.GetColor("_Color"), Color::Clear());
  material.SetFloat("_Glossiness", 0.25f);
  EXPECT_TRUE(material.HasProperty("_Glossiness"));
  EXPECT_EQ(material.GetFloat("_Glossiness"), 0.25f);
  material.SetInt("_Mode", 3);
  EXPECT_EQ(material.GetInt("_Mode"), 3);
}

TEST_F(MaterialTest, ColorShortcutIsTheColorProperty) {
  Material material;
  material.SetColor(Color{0.1f, 0.2f, 0.3f, 0.4f});
  EXPECT_EQ(material.GetColor("_Color"), (Color{0.1f, 0.2f, 0.3f, 0.4f}));
  material.SetColor("_Color", Color::White());
  EXPECT_EQ(material.color(), Color::White());
}

TEST_F(MaterialTest, ColourAndVectorOfOneNameReadEachOther) {
  Material material;
  material.SetVector("_Tint", {1, 2, 3, 4});
  EXPECT_EQ(material.GetColor("_Tint"), (Color{1, 2, 3, 4}));
  material.SetColor("_Tint", Color{0.5f, 0.5f, 0.5f, 1});
  EXPECT_EQ(material.GetVector("_Tint"), glm::vec4(0.5f, 0.5f, 0.5f, 1));
  // Once the colour is written, the vector map has no entry for the name, so the older {1, 2, 3,
  // 4} cannot compete with the newer value.
  EXPECT_EQ(material.vectors().count("_Tint"), 0u);
}

TEST_F(MaterialTest, TexturesAreHeldWeakly) {
  Material material;
  auto* texture = Object::New<Texture2D>(2, 2);
  material.SetMainTexture(texture);
  EXPECT_EQ(material.GetTexture("_MainTex"), texture);
  Object::DestroyImmediate(texture);
  // The entry outlives its texture: the name still counts as set, while the getter reads the
  // destroyed texture as null.
  EXPECT_TRUE(material.HasProperty("_MainTex"));
  EXPECT_EQ(material.mainTexture(), nullptr);
}

TEST_F(MaterialTest, CopyPropertiesFromMaterialCopiesEveryKind) {
  auto* texture = Object::New<Texture2D>(2, 2);
  Material source("Custom/Water");
  source.SetColor(Color{1, 0, 0, 1});
  source.SetFloat("_Speed", 2.5f);
  source.SetVector("_Wave", {1, 0, 1, 0});
  source.SetTexture("_MainTex", texture);
  Material target("Standard");
  target.SetFloat("_Speed", 9.0f);
  target.SetFloat("_Own", 1.0f);
  target.CopyPropertiesFromMaterial(source);
  // The copy merges into the target: _Speed goes from 9 to 2.5, _Own stays because the source
  // lacks it, and the shader is not taken over.
  EXPECT_EQ(target.shader(), "Standard");
  EXPECT_EQ(target.color(), (Color{1, 0, 0, 1}));
  EXPECT_EQ(target.GetFloat("_Speed"), 2.5f);
  EXPECT_EQ(target.GetVector("_Wave"), glm::vec4(1, 0, 1, 0));
  EXPECT_EQ(target.GetTexture("_MainTex"), texture);
  EXPECT_EQ(target.GetFloat("_Own"), 1.0f);
  // A copy, not a link.
  source.SetFloat("_Speed", 3.0f);
  EXPECT_EQ(target.GetFloat("_Speed"), 2.5f);
}

TEST_F(MaterialTest, CloneIsANewMaterialWithTheSameState) {
  Material source("Custom/Water");
  source.SetName("water");
  source.SetFloat("_Speed", 2.5f);
  Ref<Material> copy = Material::Clone(source);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), &source);
  EXPECT_EQ(copy->name(), "water");
  EXPECT_EQ(copy->shader(), "Custom/Water");
  EXPECT_EQ(copy->GetFloat("_Speed"), 2.5f);
  // The clone has property storage of its own, so writing 1 here leaves the source at 2.5.
  copy->SetFloat("_Speed", 1.0f);
  EXPECT_EQ(source.GetFloat("_Speed"), 2.5f);
}

}  // namespace
}  // namespace sandtray
