#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sandtray {

// One step of a product launch, as the program reports it on the console and in the trace.
struct LaunchStep {
  enum class Kind {
    Network,          // reachability seen: the version check starts
    Version,          // the version file was read: `version`
    BundleOnDisk,     // the versioned bundle `bundle` is on disk: no download
    DownloadNeeded,   // the versioned bundle `bundle` is not on disk
    DownloadStarted,  // the download of `bundle` began
    DownloadProgress, // `progress` (0..1) reached a new whole percent
    Downloaded,       // the download is complete
    Recompressed,     // the bundle was converted to the run-time form in place
    BundleOpened,     // the converted bundle was opened
    LoadingFromDisk,  // the bundle on disk is being opened and its main scene loaded
  };

  Kind kind;
  std::string version;
  std::string bundle;
  float progress = 0.0f;

  // The trace's name of the step ("version", "download_progress", ...).
  static const char* Name(Kind kind);
};

// Follows a launch through the log lines the launcher writes (the launcher has no other report
// of its progress) and turns them into steps. Lines that are not launch steps give nothing.
//
// Download progress is reported once per whole percent reached, so a download that logs its
// progress every frame gives at most 101 steps. `bundle` is the versioned bundle name the
// launcher logs with the version, carried into the steps that follow it. Main thread only.
class LaunchTracker {
 public:
  std::optional<LaunchStep> OnLog(std::string_view message);
  // A line the launcher writes once per frame while it downloads ("Progress: 0.42").
  static bool IsProgressLine(std::string_view message);

  // The last step seen, or nothing before the first one.
  const std::optional<LaunchStep::Kind>& last() const { return m_last; }
  bool downloaded() const { return m_downloaded; }
  const std::string& version() const { return m_version; }
  const std::string& bundle() const { return m_bundle; }

 private:
  LaunchStep Step(LaunchStep::Kind kind);

  std::optional<LaunchStep::Kind> m_last;
  std::string m_version;
  std::string m_bundle;
  int m_percent = -1;  // the last whole percent reported
  bool m_downloaded = false;
};

}  // namespace sandtray
