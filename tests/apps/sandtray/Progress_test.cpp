// The progress display: a bar drawn in place on a terminal, periodic lines elsewhere.

#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/sandtray/Progress.h"

namespace sandtray {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(ProgressTextTest, BytesPercentAndRateAreShownInReadableUnits) {
  EXPECT_EQ(ProgressDisplay::Bytes(0), "0 bytes");
  EXPECT_EQ(ProgressDisplay::Bytes(1023), "1023 bytes");
  EXPECT_EQ(ProgressDisplay::Bytes(1536), "1.5 KiB");
  EXPECT_EQ(ProgressDisplay::Bytes(256ull << 20), "256.0 MiB");
  EXPECT_EQ(ProgressDisplay::Bytes(3ull << 40), "3.0 TiB");
  EXPECT_EQ(ProgressDisplay::Describe(0.45, 45ull << 20, 100ull << 20, 9.0), "45% (45.0 MiB of 100.0 MiB, 5.0 MiB/s)");
  // The percent is cut down, not rounded: 99.9 shows as 99%, so a task that is not done does not
  // read 100%.
  EXPECT_EQ(ProgressDisplay::Describe(0.999, 999, 1000, 0.0), "99% (999 bytes of 1000 bytes)") << "no rate at time 0";
  // The percent comes from the fraction passed in, so it still works with a total of 0, where the
  // elapsed time takes the place of byte counts and rate.
  EXPECT_EQ(ProgressDisplay::Describe(0.5, 0, 0, 2.0), "50% (2.0 s)") << "an unknown total";
  EXPECT_EQ(ProgressDisplay::Bar(0.0, 4), "[>   ]");
  EXPECT_EQ(ProgressDisplay::Bar(0.5, 4), "[==> ]");
  EXPECT_EQ(ProgressDisplay::Bar(1.0, 4), "[====]");
  EXPECT_EQ(ProgressDisplay::Bar(7.0, 4), "[====]") << "clamped";
}

TEST(ProgressLinesTest, ALineComesOncePerIntervalAndAShortTaskPrintsNone) {
  std::ostringstream out;
  std::vector<std::string> lines;
  ProgressDisplay display(out, ProgressDisplay::Mode::Lines, [&](const std::string& line) { lines.push_back(line); },
                          1.0);
  display.Start("download", 1000, 10.0);
  display.Update(100, 10.2);
  display.Update(200, 10.9);
  EXPECT_TRUE(lines.empty()) << "less than an interval";
  // 11.0 is exactly one interval after Start and the limit is inclusive, so a line is due. 11.5 is
  // only 0.5 s after that line and stays silent; 12.5 is 1.5 s after it and prints.
  display.Update(500, 11.0);
  display.Update(600, 11.5);
  display.Update(1000, 12.5);
  display.Finish();
  // Rates average over the time since Start, not since the previous line: 500 / 1.0 = 500 and 1000
  // / 2.5 = 400.
  EXPECT_THAT(lines, ElementsAre("download 50% (500 bytes of 1000 bytes, 500 bytes/s)",
                                 "download 100% (1000 bytes of 1000 bytes, 400 bytes/s)"));
  EXPECT_EQ(out.str(), "") << "lines mode never draws on the stream";

  lines.clear();
  display.Start("short", 10, 0.0);
  display.Update(10, 0.5);
  display.Finish();
  EXPECT_TRUE(lines.empty());
}

TEST(ProgressLinesTest, AFractionWithAnUnknownTotalShowsPercentAndTime) {
  std::ostringstream out;
  std::vector<std::string> lines;
  ProgressDisplay display(out, ProgressDisplay::Mode::Lines, [&](const std::string& line) { lines.push_back(line); },
                          1.0);
  display.Start("download", 0, 0.0);
  display.UpdateFraction(0.25, 1.5);
  // A fraction of 2.0 is clamped and reads 100%.
  display.UpdateFraction(2.0, 3.0);
  EXPECT_THAT(lines, ElementsAre("download 25% (1.5 s)", "download 100% (3.0 s)"));
}

TEST(ProgressLiveTest, TheBarIsRedrawnInPlaceAndHiddenAroundOtherLines) {
  std::ostringstream out;
  int printed = 0;
  ProgressDisplay display(out, ProgressDisplay::Mode::Live, [&](const std::string&) { ++printed; });
  display.Start("download", 2048, 0.0);
  display.Update(1024, 1.0);
  const std::string drawn = out.str();
  EXPECT_THAT(drawn, HasSubstr("\rdownload [=============="));
  // The trailing erase sequence clears the rest of the row, so a shorter redraw leaves no remains
  // of a longer one.
  EXPECT_THAT(drawn, HasSubstr(" 50%  1.0 KiB / 2.0 KiB  1.0 KiB/s\x1b[K"));
  EXPECT_EQ(drawn.find('\n'), std::string::npos) << "a live bar never ends a line";

  out.str("");
  display.Hide();
  EXPECT_EQ(out.str(), "\r\x1b[K");
  out.str("");
  display.Hide();
  EXPECT_EQ(out.str(), "") << "already hidden";
  // Show draws from the remembered progress; no new Update is needed after Hide.
  display.Show();
  EXPECT_THAT(out.str(), HasSubstr(" 50%"));
  out.str("");
  display.Finish();
  EXPECT_EQ(out.str(), "\r\x1b[K") << "finishing erases the bar";
  // The stream is not cleared after Finish, so an exact match with one erase sequence shows that
  // neither call below added output.
  display.Show();
  display.Update(2048, 2.0);
  EXPECT_EQ(out.str(), "\r\x1b[K") << "nothing is drawn once finished";
  EXPECT_EQ(printed, 0) << "live mode prints no lines";
}

}  // namespace
}  // namespace sandtray
