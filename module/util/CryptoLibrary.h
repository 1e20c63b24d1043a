#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <openssl/types.h>

namespace sandtray {

// The OpenSSL algorithms the cipher and digest classes use, fetched once per process from a
// library context of the module's own, with OpenSSL's default and legacy providers loaded into
// it (single DES lives in the legacy one). The process's default library context is left as it
// is: nothing here loads a provider into it or changes its configuration.
//
// The context and the fetched algorithms are made on first use (thread-safe) and live for the
// process; they are never freed, so code running during static destruction can still use them.
// Everything here is safe from any thread.
class CryptoLibrary {
 public:
  enum class CipherId { Aes128Ecb, Aes192Ecb, Aes256Ecb, DesCbc };
  enum class DigestId { Md5, Sha1 };

  // The algorithm, owned by this class. Throws CryptoError when OpenSSL cannot provide it (for
  // DES: when the legacy provider cannot be loaded).
  static const EVP_CIPHER* Cipher(CipherId id);
  static const EVP_MD* Digest(DigestId id);

  // The digest of `data`. Throws CryptoError when OpenSSL fails.
  static std::vector<std::uint8_t> DigestOf(DigestId id, std::span<const std::uint8_t> data);
  // The digest of the rest of `stream`, from its read position to its end. Closes the stream
  // whatever happens. Throws CryptoError when the stream is not open or a read fails (a digest
  // of part of the bytes would look valid but be wrong).
  static std::vector<std::uint8_t> DigestOf(DigestId id, std::ifstream& stream);

  // The reason text of the calling thread's most recent OpenSSL error ("bad decrypt"), or
  // `fallback` when there is none; empties the thread's OpenSSL error queue either way, so a
  // failure here is not reported again by unrelated OpenSSL callers.
  static std::string TakeError(const char* fallback);
};

}  // namespace sandtray
