/*
 * Checks that sprites must fit their texture and that an atlas owns the sprites added to it. Tests
 * cut named sprites from a texture, add them to an atlas, then look them up by name or destroy one
 * of the parts. Destruction runs one way: an atlas takes its sprites along, while a sprite
 * outlives its texture and reads it as null.
 */
#include "platform/assets/SpriteAtlas.h"

#include <gtest/gtest.h>

#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using SpriteAtlasTest = testing::EngineTest;

// The atlas finds sprites by their object name, so the name is set before AddSprite sees them. The
// rectangle must fit the texture, because Create returns null otherwise and the name could not be
// set.
Sprite* Named(Texture2D* texture, const char* name, Rect rect) {
  Sprite* sprite = Sprite::Create(texture, rect);
  sprite->SetName(name);
  return sprite;
}

TEST_F(SpriteAtlasTest, SpriteCreateChecksTheRectangle) {
  auto* texture = Object::New<Texture2D>(64, 32);
  Sprite* sprite = Sprite::Create(texture, {8, 0, 16, 32}, {0.0f, 1.0f});
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->texture(), texture);
  EXPECT_EQ(sprite->rect(), (Rect{8, 0, 16, 32}));
  // The pivot is a fraction of the rectangle, scaled by its size: (0, 1) of 16 x 32 gives (0, 32).
  EXPECT_EQ(sprite->pivotPixels(), glm::vec2(0.0f, 32.0f));
  // 60 + 16 is 76, past the texture's width of 64.
  EXPECT_EQ(Sprite::Create(texture, {60, 0, 16, 16}), nullptr);
  EXPECT_TRUE(Logged(LogType::Error, "leaves texture"));
  EXPECT_EQ(Sprite::Create(nullptr, {0, 0, 1, 1}), nullptr);
}

TEST_F(SpriteAtlasTest, SpriteReadsNullOnceItsTextureIsDestroyed) {
  auto* texture = Object::New<Texture2D>(4, 4);
  Ref<Sprite> sprite = Sprite::Create(texture, {0, 0, 4, 4});
  Object::DestroyImmediate(texture);
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->texture(), nullptr);
}

TEST_F(SpriteAtlasTest, FindsSpritesByUtf8Name) {
  auto* texture = Object::New<Texture2D>(64, 64);
  auto* atlas = Object::New<SpriteAtlas>();
  atlas->SetTexture(texture);
  EXPECT_TRUE(atlas->AddSprite(Named(texture, "正在下载更新资源…", {0, 0, 32, 32})));
  EXPECT_TRUE(atlas->AddSprite(Named(texture, "QuitButton@3x", {32, 0, 32, 32})));
  EXPECT_EQ(atlas->spriteCount(), 2u);
  ASSERT_NE(atlas->GetSprite("正在下载更新资源…"), nullptr);
  EXPECT_EQ(atlas->GetSprite("正在下载更新资源…")->rect(), (Rect{0, 0, 32, 32}));
  EXPECT_EQ(atlas->GetSprite("QuitButton@3x")->name(), "QuitButton@3x");
  // The beginning of a stored name is not a match.
  EXPECT_EQ(atlas->GetSprite("正在下载"), nullptr);
  EXPECT_EQ(atlas->GetSprite("missing"), nullptr);
  auto all = atlas->GetSprites();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1]->name(), "QuitButton@3x");
}

TEST_F(SpriteAtlasTest, DuplicateNameIsRefused) {
  auto* texture = Object::New<Texture2D>(8, 8);
  auto* atlas = Object::New<SpriteAtlas>();
  atlas->AddSprite(Named(texture, "a", {0, 0, 4, 4}));
  Ref<Sprite> second = Named(texture, "a", {4, 4, 4, 4});
  EXPECT_FALSE(atlas->AddSprite(second.get()));
  EXPECT_TRUE(Logged(LogType::Warning, "already present"));
  // The refused sprite is destroyed, so the caller must not use its pointer after this refusal.
  EXPECT_FALSE(second);
  EXPECT_EQ(atlas->GetSprite("a")->rect(), (Rect{0, 0, 4, 4}));
}

TEST_F(SpriteAtlasTest, SpritesAreDestroyedWithTheAtlas) {
  auto* texture = Object::New<Texture2D>(8, 8);
  auto* atlas = Object::New<SpriteAtlas>();
  Ref<Sprite> sprite = Named(texture, "a", {0, 0, 8, 8});
  atlas->AddSprite(sprite.get());
  Object::DestroyImmediate(atlas);
  EXPECT_FALSE(sprite);
}

TEST_F(SpriteAtlasTest, DestroyedSpriteIsNoLongerListed) {
  auto* texture = Object::New<Texture2D>(8, 8);
  auto* atlas = Object::New<SpriteAtlas>();
  Sprite* sprite = Named(texture, "a", {0, 0, 8, 8});
  atlas->AddSprite(sprite);
  atlas->AddSprite(Named(texture, "b", {0, 0, 8, 8}));
  Object::DestroyImmediate(sprite);
  EXPECT_EQ(atlas->spriteCount(), 1u);
  EXPECT_EQ(atlas->GetSprite("a"), nullptr);
  EXPECT_EQ(atlas->GetSprites().size(), 1u);
}

}  // namespace
}  // namespace sandtray
