// `sandtray run --snapshot`: pictures written by the program, and the clear failure on a machine
// where no GL context can be made.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/assets/Texture2D.h"
#include "tests/e2e/ProgramFixture.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kNoRenderer = "--snapshot needs an off-screen OpenGL renderer";

class SnapshotTest : public testing::ProgramFixture {
 protected:
  // Reads a PNG the program wrote into `texture`; false when it cannot be read.
  static bool Decode(const fs::path& path, Texture2D& texture) {
    const std::string bytes = testing::ReadFile(path);
    return texture.LoadImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, path.string());
  }
};

TEST_F(SnapshotTest, TheDemoSceneIsWrittenAfterTheLastFrameAndEveryNthFrame) {
  const auto run = Run({"run", "--scene", "Demo", "--frames", "4", "--snapshot", "shots/demo.png", "--snapshot-every", "2"});
  if (run.exit_code == 1 && run.err.find(kNoRenderer) != std::string::npos) GTEST_SKIP() << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("snapshot: shots/demo.png (1080 x 1920, frame 4)"));
  for (const char* name : {"demo-000002.png", "demo-000004.png", "demo.png"})
    EXPECT_TRUE(fs::is_regular_file(m_dir / "shots" / name)) << name;
  EXPECT_FALSE(fs::exists(m_dir / "shots" / "demo-000001.png"));

  Texture2D picture;
  ASSERT_TRUE(Decode(m_dir / "shots" / "demo.png", picture));
  ASSERT_EQ(picture.width(), 1080);
  ASSERT_EQ(picture.height(), 1920);
  // The sky (the camera's background colour) at the top, the sand tray in the middle.
  EXPECT_EQ(picture.GetPixel32(540, 1900), (Color32{0x9C, 0xC8, 0xEA, 255}));
  const Color32 middle = picture.GetPixel32(540, 800);
  EXPECT_NE(middle, (Color32{0x9C, 0xC8, 0xEA, 255}));
  EXPECT_GT(middle.r, middle.b) << "sand is warm";
}

TEST_F(SnapshotTest, WithoutAGlContextOnlyTheSnapshotFailsWithOneMessage) {
  // Points the GL dispatcher at no driver: no EGL display can be had at all.
  ASSERT_EQ(setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/no-egl-vendor.json", 1), 0);
  const auto refused = Run({"run", "--scene", "Demo", "--frames", "2", "--snapshot", "shot.png"});
  const auto plain = Run({"run", "--scene", "Demo", "--frames", "2"});
  unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");

  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.err, HasSubstr(std::string(kNoRenderer) + ": no OpenGL 3.3 core context could be made"));
  EXPECT_THAT(refused.err, HasSubstr("libgl1-mesa-dri"));
  EXPECT_THAT(refused.out, Not(HasSubstr("ran 2 frames"))) << "nothing runs when the picture cannot be made";
  EXPECT_FALSE(fs::exists(m_dir / "shot.png"));
  EXPECT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_THAT(plain.out, HasSubstr("ran 2 frames"));
}

TEST_F(SnapshotTest, SnapshotEveryNeedsASnapshotAndAPositiveCount) {
  const auto alone = Run({"run", "--scene", "Demo", "--frames", "2", "--snapshot-every", "2"});
  EXPECT_EQ(alone.exit_code, 2);
  EXPECT_THAT(alone.err, HasSubstr("--snapshot-every N goes with --snapshot FILE only"));
  const auto negative = Run({"run", "--scene", "Demo", "--frames", "2", "--snapshot", "a.png", "--snapshot-every", "-1"});
  EXPECT_EQ(negative.exit_code, 2);
  EXPECT_THAT(negative.err, HasSubstr("--snapshot-every N needs N of at least 1"));
}

}  // namespace
}  // namespace sandtray
