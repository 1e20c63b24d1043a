#pragma once

#include <cstdint>
#include <string>

#include "module/net/BaseRequest.h"

namespace sandtray {

// A one-shot request that downloads a file: Send, then subscribe to OnSuccEvent and
// OnErrorEvent; exactly one of them fires, once, and the component ends as every BaseRequest.
//
// The body is streamed to a temporary file beside the target (its directories are created
// first) and renamed over the target only once the whole body arrived with status 200 and,
// when SetExpectedMd5 was given, its MD5 matched. Anything else (a transport failure, another
// status, a body cut short, a directory or file that cannot be made or written, a body past the
// byte cap, an MD5 mismatch) removes the temporary file, leaves whatever the target held before,
// and fires OnErrorEvent with the target path and the request's error text, which says what
// went wrong ("HTTP/1.1 404 Not Found", "Response ended before its announced length", ...).
//
// A download has no time-out for the whole exchange, but one that receives nothing for
// `downloads.stallSeconds` seconds (default 30; 0 switches the check off) fails as stalled, and
// its body is capped at `downloads.maxBytes` bytes (default 1 GiB). Both settings are read at
// Send; a value out of range is logged as an error naming the key and the default is used.
class DownloadFileRequeset : public BaseRequest {
  SANDTRAY_TYPE(DownloadFileRequeset, BaseRequest)

 public:
  DownloadFileRequeset() = default;

  // Keeps `saveFilePath`, switches the time-out off, logs "DownloadFileRequeset Begin, Url :
  // <url>" and sends a GET of `downloadUrl` into that file (see Request).
  void Send(const std::string& saveFilePath, const std::string& downloadUrl);
  // The MD5 the received file must have, as 32 hex digits (either case); empty checks nothing.
  // Set before Send. A text that is not 32 hex digits fails the download.
  void SetExpectedMd5(std::string md5);

  // Fired with the target path once the file is in place.
  UIEvent<std::string>& OnSuccEvent() { return m_onSuccEvent; }
  // Fired with the target path and the error text when the download failed.
  UIEvent<std::string, std::string>& OnErrorEvent() { return m_onErrorEvent; }

  const std::string& saveFilePath() const { return m_saveFilePath; }
  const std::string& expectedMd5() const { return m_expectedMd5; }

  static constexpr int kDefaultStallSeconds = 30;

 protected:
  void HandleSucc(sandtray::WebRequest& request) override;
  void HandleError(sandtray::WebRequest& request) override;
  // Drops the OnSuccEvent subscribers.
  void HandleEnd() override;

 private:
  UIEvent<std::string> m_onSuccEvent;
  UIEvent<std::string, std::string> m_onErrorEvent;
  std::string m_saveFilePath;
  std::string m_expectedMd5;
};

}  // namespace sandtray
