#pragma once

#include <stdexcept>

namespace sandtray {

// A cipher, digest or cipher-settings operation that cannot give its result: malformed Base64,
// a wrong key, damaged cipher text or bad padding, a key or vector of a length the cipher does
// not accept, an unreadable stream, a missing or malformed cipher setting. The message names
// what was wrong; it never holds a key, a vector or any plain text.
class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace sandtray
