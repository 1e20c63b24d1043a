#include "platform/web/WebRequestAsyncOperation.h"

#include <utility>

namespace sandtray {

WebRequestAsyncOperation::WebRequestAsyncOperation(std::shared_ptr<WebRequest> request)
    : m_request(std::move(request)) {}

}  // namespace sandtray
