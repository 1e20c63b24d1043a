/*
 * Runs a download's overridable hooks behind wrappers that turn refusals and exceptions into error
 * text. Begin takes the handler from Idle to Running, Receive passes on body data, and Complete or
 * Abandon ends in Done. The latest failure is also kept in m_error.
 */
#include "platform/web/DownloadHandler.h"

#include <exception>

#include "platform/runtime/Debug.h"

namespace sandtray {
namespace {

std::string Failure(const char* hook, const std::exception_ptr& error) {
  return std::string("Download handler failed in ") + hook + ": " + DescribeException(error);
}

}  // namespace

DownloadHandler::DownloadHandler() = default;
DownloadHandler::~DownloadHandler() = default;

std::span<const std::uint8_t> DownloadHandler::data() const { return {}; }

std::string DownloadHandler::text() const {
  // The bytes are copied unconverted, with embedded zeros kept because the length is passed
  // explicitly.
  auto bytes = data();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool DownloadHandler::OnBegin(std::string&) { return true; }
void DownloadHandler::OnContentLength(std::uint64_t) {}
bool DownloadHandler::OnComplete(std::string&) { return true; }
void DownloadHandler::OnAbandon(bool) {}

bool DownloadHandler::Begin(std::string& error) {
  // A handler serves one request, as nothing here returns it to Idle. This refusal leaves m_error
  // with the earlier request's result.
  if (m_state != State::Idle) {
    error = "The download handler was already used by another request";
    return false;
  }
  m_state = State::Running;
  m_error.clear();
  bool ok = false;
  try {
    ok = OnBegin(error);
    // The general message is used only when the hook gave no reason of its own.
    if (!ok && error.empty()) error = "Download handler refused to begin";
  } catch (...) {
    error = Failure("OnBegin", std::current_exception());
  }
  if (!ok) m_error = error;
  return ok;
}

void DownloadHandler::ContentLength(std::uint64_t length) {
  try {
    OnContentLength(length);
  } catch (...) {
    // Only a hint for preallocation; the body still arrives.
  }
}

bool DownloadHandler::Receive(const std::uint8_t* data, std::size_t size, std::string& error) {
  bool ok = false;
  try {
    ok = OnReceiveData(data, size, error);
    if (!ok && error.empty()) error = "Download handler refused the data";
  } catch (...) {
    // When the hook throws, ok keeps its initial false, so the failure is recorded below like a
    // refusal.
    error = Failure("OnReceiveData", std::current_exception());
  }
  if (!ok) m_error = error;
  return ok;
}

bool DownloadHandler::Complete(std::string& error) {
  bool ok = false;
  try {
    ok = OnComplete(error);
    if (!ok && error.empty()) error = "Download handler could not complete";
  } catch (...) {
    error = Failure("OnComplete", std::current_exception());
  }
  // Set before the failure branch, so OnAbandon already runs in the Done state there.
  m_state = State::Done;
  if (!ok) {
    m_error = error;
    // The body is not usable; let the handler discard what it holds.
    Abandon(false);
  }
  return ok;
}

void DownloadHandler::Abandon(bool aborted) {
  try {
    OnAbandon(aborted);
  } catch (...) {
    // There is no error parameter to report through, so the exception is logged and the state
    // still becomes Done.
    Debug::LogException(std::current_exception(), "DownloadHandler::OnAbandon");
  }
  m_state = State::Done;
}

}  // namespace sandtray
