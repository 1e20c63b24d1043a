#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sandtray {

// Where the launch of a product stands, for the host to show: a stage name that the launcher
// sets at each of its steps and a progress of that stage from 0 to 1 (a download's share of its
// bytes, a scene load's progress). The platform knows no stage names; the launcher defines
// them. The status belongs to one engine run: it is empty (stage "", progress 0) until the
// launcher first sets it, and again after every engine start and stop. Any thread.
class LaunchStatus {
 public:
  struct Value {
    std::string stage;
    double progress = 0.0;
    // Moves on every change, so that a reader can tell whether anything happened.
    std::uint64_t version = 0;
  };

  // Enters `stage` with `progress`. A progress that is not a number reads as 0; one outside
  // 0..1 is clamped.
  static void Set(std::string_view stage, double progress = 0.0);
  // Changes the progress of the current stage (clamped as above).
  static void SetProgress(double progress);
  static Value Get();
  // Back to empty (also done at every engine start and stop).
  static void Reset();
};

}  // namespace sandtray
