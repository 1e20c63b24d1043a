#include "module/net/DownloadFileRequeset.h"

#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/runtime/Debug.h"
#include "platform/runtime/Settings.h"
#include "platform/scene/TypeBuilder.h"
#include "platform/web/DownloadHandlerFile.h"
#include "platform/web/WebRequest.h"

namespace sandtray {

namespace {

constexpr const char* kMaxBytesKey = "downloads.maxBytes";
constexpr const char* kStallKey = "downloads.stallSeconds";

// A whole number from `least` to `most` at `key`, or `fallback` when it is absent; a value out
// of range is logged as an error naming the key, and the fallback used.
std::int64_t ReadLimit(const char* key, std::int64_t least, std::int64_t most, std::int64_t fallback) {
  const Settings& settings = Settings::Current();
  if (!settings.Find(key)) return fallback;
  const std::optional<std::int64_t> value = settings.GetInt(key);  // a wrong kind is logged there
  if (value && *value >= least && *value <= most) return *value;
  if (value)
    Debug::LogError(std::string("settings key '") + key + "' must be a whole number from " + std::to_string(least) +
                    " to " + std::to_string(most) + "; the default " + std::to_string(fallback) + " is used");
  return fallback;
}

}  // namespace

SANDTRAY_REGISTER(DownloadFileRequeset) {
  t.Method("Send", &DownloadFileRequeset::Send);
  t.Method("SetExpectedMd5", [](DownloadFileRequeset& self, const std::string& md5) { self.SetExpectedMd5(md5); });
  t.Event("OnSuccEvent", [](DownloadFileRequeset& self) -> UIEvent<std::string>& { return self.OnSuccEvent(); });
  t.Event("OnErrorEvent",
          [](DownloadFileRequeset& self) -> UIEvent<std::string, std::string>& { return self.OnErrorEvent(); });
}

void DownloadFileRequeset::Send(const std::string& saveFilePath, const std::string& downloadUrl) {
  // A busy component is refused by Request below and keeps the download it runs.
  if (!IsRequesting()) {
    m_saveFilePath = saveFilePath;
    SetTimeOut(-1);
  }
  Debug::Log("DownloadFileRequeset Begin, Url : " + downloadUrl);
  auto request = sandtray::WebRequest::Create(downloadUrl, "GET");
  auto handler = std::make_shared<DownloadHandlerFile>(saveFilePath);
  handler->expectedMd5 = m_expectedMd5;
  request->SetDownloadHandler(std::move(handler));
  request->SetMaxBytes(static_cast<std::uint64_t>(
      ReadLimit(kMaxBytesKey, 1, std::numeric_limits<std::int64_t>::max(),
                static_cast<std::int64_t>(sandtray::WebRequest::kDefaultMaxBytes))));
  const auto stall = static_cast<int>(ReadLimit(kStallKey, 0, 24 * 60 * 60, kDefaultStallSeconds));
  // Counted from the last byte received (curl's low-speed limit averages over several seconds).
  request->SetLowSpeedLimit(0, 0);
  request->SetStallTimeout(stall);
  Request(std::move(request));
}

void DownloadFileRequeset::SetExpectedMd5(std::string md5) { m_expectedMd5 = std::move(md5); }

void DownloadFileRequeset::HandleSucc(sandtray::WebRequest& request) {
  // The web layer has put the whole body in place by now; a target without a file means the
  // body never arrived.
  std::error_code ec;
  auto* handler = dynamic_cast<DownloadHandlerFile*>(request.downloadHandler().get());
  if (!handler || !std::filesystem::is_regular_file(m_saveFilePath, ec)) {
    Debug::LogWarning("Response Url: " + request.url() + ", error: Download Data Is Null!");
    HandleError(request);
    return;
  }
  Debug::Log("DownloadFileRequeset Succ, SavePath : " + m_saveFilePath);
  m_onSuccEvent.Invoke(m_saveFilePath);
}

void DownloadFileRequeset::HandleError(sandtray::WebRequest& request) {
  m_onErrorEvent.Invoke(m_saveFilePath, request.error());
}

void DownloadFileRequeset::HandleEnd() { m_onSuccEvent.RemoveAllListeners(); }

}  // namespace sandtray
