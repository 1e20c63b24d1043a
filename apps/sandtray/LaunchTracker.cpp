/*
 * Recognises launch steps in the launcher's log by comparing each line with fixed texts, either
 * whole or by prefix. OnLog is fed one line at a time and remembers the version, the bundle name
 * and the last percent reported. Step copies the remembered names into each result, so lines must
 * arrive in the order they were logged.
 */
#include "apps/sandtray/LaunchTracker.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace sandtray {
namespace {

// The launcher's log lines, as it writes them.
constexpr std::string_view kNetwork = "Has Network!";
// This prefix and the next differ before either ends, so a line can match only one of them. The
// closing colon and space belong to the prefix; what follows is the bare value.
constexpr std::string_view kVersionPrefix = "#trc#==>当前场景资源AB的版本号： ";
constexpr std::string_view kBundlePrefix = "#trc#==>当前场景资源AB的版本： ";
constexpr std::string_view kOnDisk = "存在场景资源，不需要更新";
constexpr std::string_view kDownloadNeeded = "检测到版本不同，更新场景资源";
constexpr std::string_view kDownloadStarted = "Into Function: Get()";
constexpr std::string_view kProgressPrefix = "Progress: ";
constexpr std::string_view kDownloaded = "Download Finished!";
constexpr std::string_view kRecompressed = "Recompress Finished!";
constexpr std::string_view kOpened = "Bundle Load Finished";
constexpr std::string_view kFromDisk = "Load ab from disk";

// substr shortens its count to what is there, so a text shorter than the prefix compares unequal
// instead of reading past its end.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The progress a "Progress: " line carries; nothing when the rest is not a number.
std::optional<float> ReadProgress(std::string_view text) {
  float value = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole rest must be a number: "0.42" is taken, "0.42x" is not. from_chars also accepts
  // "inf" and "nan", hence the isfinite test.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return std::clamp(value, 0.0f, 1.0f);
}

}  // namespace

const char* LaunchStep::Name(Kind kind) {
  switch (kind) {
    case Kind::Network: return "network";
    case Kind::Version: return "version";
    case Kind::BundleOnDisk: return "bundle_on_disk";
    case Kind::DownloadNeeded: return "download_needed";
    case Kind::DownloadStarted: return "download_started";
    case Kind::DownloadProgress: return "download_progress";
    case Kind::Downloaded: return "downloaded";
    case Kind::Recompressed: return "recompressed";
    case Kind::BundleOpened: return "bundle_opened";
    case Kind::LoadingFromDisk: return "loading_from_disk";
  }
  return "unknown";
}

bool LaunchTracker::IsProgressLine(std::string_view message) { return StartsWith(message, kProgressPrefix); }

// Records the kind as the last step and takes a snapshot of the names seen so far; they are empty
// if no line has carried them yet.
LaunchStep LaunchTracker::Step(LaunchStep::Kind kind) {
  m_last = kind;
  LaunchStep step{kind, m_version, m_bundle};
  return step;
}

std::optional<LaunchStep> LaunchTracker::OnLog(std::string_view message) {
  using Kind = LaunchStep::Kind;
  if (message == kNetwork) return Step(Kind::Network);
  if (StartsWith(message, kVersionPrefix)) {
    m_version = std::string(message.substr(kVersionPrefix.size()));
    return Step(Kind::Version);
  }
  if (StartsWith(message, kBundlePrefix)) {
    // Completes the version step; reported with the step it leads to.
    m_bundle = std::string(message.substr(kBundlePrefix.size()));
    // The version step has already gone out by now, so it carries the bundle name known before
    // this line; the steps after it carry the new one.
    return std::nullopt;
  }
  if (message == kOnDisk) return Step(Kind::BundleOnDisk);
  if (message == kDownloadNeeded) return Step(Kind::DownloadNeeded);
  if (message == kDownloadStarted) {
    // Starts the percent count afresh for another download; -1 lets 0 percent be reported too.
    m_percent = -1;
    return Step(Kind::DownloadStarted);
  }
  if (StartsWith(message, kProgressPrefix)) {
    const std::optional<float> progress = ReadProgress(message.substr(kProgressPrefix.size()));
    if (!progress) return std::nullopt;
    // The fraction is cut, not rounded: 0.427 gives 42, and a following 0.429 also gives 42 and is
    // dropped. A value that falls back is dropped as well.
    const int percent = static_cast<int>(*progress * 100.0f);
    if (percent <= m_percent) return std::nullopt;
    m_percent = percent;
    LaunchStep step = Step(Kind::DownloadProgress);
    step.progress = *progress;
    return step;
  }
  if (message == kDownloaded) {
    m_downloaded = true;
    LaunchStep step = Step(Kind::Downloaded);
    // Set to full here because the last progress line may have stopped short of 1.
    step.progress = 1.0f;
    return step;
  }
  if (message == kRecompressed) return Step(Kind::Recompressed);
  if (message == kOpened) return Step(Kind::BundleOpened);
  if (message == kFromDisk) return Step(Kind::LoadingFromDisk);
  return std::nullopt;
}

}  // namespace sandtray
