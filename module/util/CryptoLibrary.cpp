/*
 * Fetches a fixed set of ciphers and digests once into a private OpenSSL context and computes
 * digests with them. The first request for an algorithm builds the Algorithms object, which keeps
 * the outcome of each fetch for later requests. Both DigestOf forms run the same start, update and
 * finish steps on a digest context of their own, so the fetched algorithms are the only state they
 * share. Failures become message text through TakeError.
 */
#include "module/util/CryptoLibrary.h"

#include <memory>
#include <string>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include "module/util/CryptoError.h"
#include "platform/runtime/Encoding.h"

namespace sandtray {
namespace {

// The module's library context and what was fetched from it. Built once; a failure to load the
// legacy provider or to fetch one algorithm is kept as text and reported when that algorithm
// is asked for, so the others stay usable.
class Algorithms {
 public:
  Algorithms() {
    m_context = OSSL_LIB_CTX_new();
    if (!m_context) {
      m_context_error = "OpenSSL could not make a library context: " + CryptoLibrary::TakeError("out of memory");
      return;
    }
    if (!OSSL_PROVIDER_load(m_context, "default"))
      m_context_error = "OpenSSL's default provider could not be loaded: " + CryptoLibrary::TakeError("unknown error");
    if (!OSSL_PROVIDER_load(m_context, "legacy"))
      m_legacy_error = "OpenSSL's legacy provider (needed for DES) could not be loaded: " +
                       CryptoLibrary::TakeError("unknown error");
    // The order must match CipherId, since Cipher casts the enum value to an index. DesCbc is 3,
    // which is also the index marked below as needing the legacy provider.
    const char* cipher_names[] = {"AES-128-ECB", "AES-192-ECB", "AES-256-ECB", "DES-CBC"};
    for (int i = 0; i < 4; ++i) {
      m_ciphers[i] = EVP_CIPHER_fetch(m_context, cipher_names[i], nullptr);
      if (!m_ciphers[i]) m_cipher_errors[i] = Unavailable(cipher_names[i], i == 3);
    }
    const char* digest_names[] = {"MD5", "SHA1"};
    for (int i = 0; i < 2; ++i) {
      m_digests[i] = EVP_MD_fetch(m_context, digest_names[i], nullptr);
      if (!m_digests[i]) m_digest_errors[i] = Unavailable(digest_names[i], false);
    }
  }

  const EVP_CIPHER* Cipher(int index) const {
    if (!m_ciphers[index]) throw CryptoError(m_cipher_errors[index]);
    return m_ciphers[index];
  }

  const EVP_MD* Digest(int index) const {
    if (!m_digests[index]) throw CryptoError(m_digest_errors[index]);
    return m_digests[index];
  }

 private:
  std::string Unavailable(const char* name, bool legacy) const {
    // Taken before the stored errors are considered, because TakeError also empties the queue;
    // returning first would leave this fetch's error behind for a later call to report.
    const std::string reason = CryptoLibrary::TakeError("not provided");
    if (!m_context_error.empty()) return m_context_error;
    if (legacy && !m_legacy_error.empty()) return m_legacy_error;
    return std::string("OpenSSL does not provide ") + name + ": " + reason;
  }

  OSSL_LIB_CTX* m_context = nullptr;
  std::string m_context_error;
  std::string m_legacy_error;
  EVP_CIPHER* m_ciphers[4] = {};
  std::string m_cipher_errors[4];
  EVP_MD* m_digests[2] = {};
  std::string m_digest_errors[2];
};

const Algorithms& Fetched() {
  // Deliberately never destroyed: see the class comment in the header.
  static const Algorithms* algorithms = new Algorithms();
  return *algorithms;
}

// Closes the stream when the digest is done or has failed.
class CloseOnExit {
 public:
  explicit CloseOnExit(std::ifstream& stream) : m_stream(stream) {}
  ~CloseOnExit() {
    if (m_stream.is_open()) m_stream.close();
  }
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;

 private:
  std::ifstream& m_stream;
};

Encoding::DigestContext StartDigest(const EVP_MD* md) {
  Encoding::DigestContext context = Encoding::NewDigestContext();
  if (!context || !EVP_DigestInit_ex(context.get(), md, nullptr))
    throw CryptoError("digest could not be started: " + CryptoLibrary::TakeError("out of memory"));
  return context;
}

std::vector<std::uint8_t> FinishDigest(EVP_MD_CTX* context) {
  // Sized for the largest digest OpenSSL can give, then cut to the real length: 16 bytes for MD5,
  // 20 for SHA-1.
  std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  if (!EVP_DigestFinal_ex(context, digest.data(), &size))
    throw CryptoError("digest could not be finished: " + CryptoLibrary::TakeError("unknown error"));
  digest.resize(size);
  return digest;
}

}  // namespace

const EVP_CIPHER* CryptoLibrary::Cipher(CipherId id) { return Fetched().Cipher(static_cast<int>(id)); }

const EVP_MD* CryptoLibrary::Digest(DigestId id) { return Fetched().Digest(static_cast<int>(id)); }

std::vector<std::uint8_t> CryptoLibrary::DigestOf(DigestId id, std::span<const std::uint8_t> data) {
  auto context = StartDigest(Digest(id));
  if (!EVP_DigestUpdate(context.get(), data.data(), data.size()))
    throw CryptoError("digest update failed: " + TakeError("unknown error"));
  return FinishDigest(context.get());
}

std::vector<std::uint8_t> CryptoLibrary::DigestOf(DigestId id, std::ifstream& stream) {
  // Declared ahead of the checks so that their throws also close the stream.
  CloseOnExit closer(stream);
  if (!stream.is_open()) throw CryptoError("cannot digest a stream that is not open");
  if (!stream.good()) throw CryptoError("cannot digest a stream that has already failed");
  auto context = StartDigest(Digest(id));
  constexpr std::size_t kChunk = 64 * 1024;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
  std::uint64_t total = 0;
  // A short read sets the fail state but its bytes still count, so they are digested before the
  // state is tested again. For 100000 bytes the first pass takes 65536 and the second 34464, which
  // ends the loop; for exactly 65536 the second pass gets 0 and skips the update.
  while (stream) {
    stream.read(buffer.get(), kChunk);
    const auto got = static_cast<std::size_t>(stream.gcount());
    if (got && !EVP_DigestUpdate(context.get(), buffer.get(), got))
      throw CryptoError("digest update failed: " + TakeError("unknown error"));
    total += got;
  }
  // A clean end of file sets eof and fail together; bad, or fail without eof, is a read error.
  if (stream.bad() || !stream.eof())
    throw CryptoError("reading the stream failed after " + std::to_string(total) + " bytes");
  return FinishDigest(context.get());
}

std::string CryptoLibrary::TakeError(const char* fallback) {
  // The queue gives its oldest entry first, so reading until it returns 0 leaves the newest code
  // in last.
  unsigned long last = 0;
  while (const unsigned long code = ERR_get_error()) last = code;
  // OpenSSL returns null for a code without a reason text, so the fallback covers that case as
  // well as an empty queue.
  const char* reason = last ? ERR_reason_error_string(last) : nullptr;
  return reason ? reason : fallback;
}

}  // namespace sandtray
