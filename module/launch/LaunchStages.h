#pragma once

namespace sandtray::launch_stage {

// The stages the launcher reports through LaunchStatus (platform/host), in launch order. The
// host reads them through sandtray_get_launch_status; the C header lists the same names.
inline constexpr const char* kIdle = "idle";                          // the launcher waits for the host's parameters
inline constexpr const char* kWaitingForNetwork = "waiting_for_network";  // a product is chosen; no network yet
inline constexpr const char* kFetchingVersion = "fetching_version";   // asking the content server for the version
inline constexpr const char* kDownloading = "downloading";            // progress: the share of the bundle received
inline constexpr const char* kConverting = "converting";              // the download becomes the run-time form
inline constexpr const char* kOpeningBundle = "opening_bundle";       // the scene bundle is opened from disk
inline constexpr const char* kLoadingScene = "loading_scene";         // progress: the main scene's load
inline constexpr const char* kDone = "done";                          // the main scene is active (progress 1)
inline constexpr const char* kFailed = "failed";                      // the launch stopped; the reason is on the log

}  // namespace sandtray::launch_stage
