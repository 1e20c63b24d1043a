#include "module/util/EncryptHelper.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include <openssl/evp.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "module/util/CipherSettings.h"
#include "module/util/CryptoError.h"
#include "module/util/CryptoLibrary.h"
#include "platform/runtime/Encoding.h"

namespace sandtray {
namespace {

using CipherId = CryptoLibrary::CipherId;

// Bytes per cipher step. The text goes through the cipher and Base64 in pieces of this size,
// so only the result is written to memory at full size; the piece buffers stay in the
// first-level cache. A multiple of 3 (whole Base64 groups) and of every block size.
constexpr std::size_t kPiece = 12 * 1024;
constexpr std::size_t kPieceChars = kPiece / 3 * 4;
// Room past a piece: a cipher step may give one block more than it took, and up to two bytes
// wait for the next Base64 group.
constexpr std::size_t kSlack = 32;

const std::uint8_t* BytesOf(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

using CipherContext = Encoding::CipherContext;

// `cipher` with PKCS#7 padding, set up for one text. `iv` may be null for ECB.
CipherContext StartCipher(const EVP_CIPHER* cipher, bool encrypt, std::string_view key, const std::uint8_t* iv,
                          const char* operation) {
  CipherContext context = Encoding::NewCipherContext();
  if (!context || !EVP_CipherInit_ex2(context.get(), cipher, BytesOf(key), iv, encrypt ? 1 : 0, nullptr))
    throw CryptoError(std::string(operation) + ": the cipher could not be set up: " +
                      CryptoLibrary::TakeError("unknown error"));
  return context;
}

// One cipher step of at most kPiece bytes; returns the bytes written to `out`.
std::size_t CipherStep(EVP_CIPHER_CTX* context, const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                       const char* operation) {
  int written = 0;
  if (!EVP_CipherUpdate(context, out, &written, in, static_cast<int>(size)))
    throw CryptoError(std::string(operation) + ": " + CryptoLibrary::TakeError("the cipher failed"));
  return static_cast<std::size_t>(written);
}

// The last bytes of the text; for decryption this is the padding check.
std::size_t CipherFinish(EVP_CIPHER_CTX* context, bool encrypt, std::uint8_t* out, const char* operation) {
  int written = 0;
  if (!EVP_CipherFinal_ex(context, out, &written)) {
    const std::string reason = CryptoLibrary::TakeError("the cipher failed");
    if (encrypt) throw CryptoError(std::string(operation) + ": " + reason);
    throw CryptoError(std::string(operation) + ": wrong key or damaged cipher text (the padding check failed: " +
                      reason + ")");
  }
  return static_cast<std::size_t>(written);
}

// Encrypts `content` and gives the cipher bytes as standard Base64 with padding.
std::string Encrypt(const EVP_CIPHER* cipher, std::string_view content, std::string_view key, const std::uint8_t* iv,
                    const char* operation) {
  const std::size_t block = static_cast<std::size_t>(EVP_CIPHER_get_block_size(cipher));
  const std::size_t sealed_size = (content.size() / block + 1) * block;
  CipherContext context = StartCipher(cipher, true, key, iv, operation);
  // One scratch block for the cipher bytes and their Base64 text of a piece, taken before the
  // result so that it does not sit between the result and the free memory after it.
  const std::size_t sealed_room = std::min(kPiece, content.size()) + kSlack;
  const auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(sealed_room + sealed_room / 3 * 4 + 8);
  std::uint8_t* const sealed = scratch.get();
  char* const text = reinterpret_cast<char*>(scratch.get() + sealed_room);
  std::string out;
  out.reserve((sealed_size + 2) / 3 * 4);
  std::size_t waiting = 0;  // cipher bytes at the start of `sealed` not yet in a Base64 group
  const auto emit = [&](std::size_t count) {
    out.append(text, Encoding::Base64EncodeTo({sealed, count}, text));
  };
  for (std::size_t at = 0; at < content.size(); at += kPiece) {
    const std::size_t piece = std::min(kPiece, content.size() - at);
    const std::size_t total =
        waiting + CipherStep(context.get(), BytesOf(content) + at, piece, sealed + waiting, operation);
    const std::size_t groups = total / 3 * 3;
    emit(groups);
    waiting = total - groups;
    std::memmove(sealed, sealed + groups, waiting);
  }
  emit(waiting + CipherFinish(context.get(), true, sealed + waiting, operation));
  return out;
}

bool IsBase64Whitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsBase64Letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Trailing '=' characters of `text` (at most 2 are counted).
std::size_t PaddingOf(std::string_view text) {
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  return padding;
}

// Throws unless `sealed_size` is a whole non-zero number of cipher blocks.
void CheckBlocks(std::size_t sealed_size, std::size_t block, const char* operation) {
  if (sealed_size == 0 || sealed_size % block != 0)
    throw CryptoError(std::string(operation) + ": the cipher text is " + std::to_string(sealed_size) +
                      " bytes, not a whole non-zero number of " + std::to_string(block) +
                      "-byte blocks (damaged, or not cipher text of this cipher)");
}

// Decodes and decrypts `text`, whose length is a multiple of 4 and whose bytes are whole
// blocks. Returns none when it is not strict Base64 (Encoding::Base64DecodeTo).
std::optional<std::string> DecryptBase64(const EVP_CIPHER* cipher, std::string_view text,
                                         std::string_view key, const std::uint8_t* iv, const char* operation) {
  CipherContext context = StartCipher(cipher, false, key, iv, operation);
  // One scratch block for the cipher bytes and plain bytes of a piece, taken before the result
  // (see Encrypt).
  const std::size_t sealed_room = std::min(kPieceChars, text.size()) / 4 * 3;
  const auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(2 * sealed_room + kSlack);
  std::uint8_t* const sealed = scratch.get();
  std::uint8_t* const plain = scratch.get() + sealed_room;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += kPieceChars) {
    const std::size_t chars = std::min(kPieceChars, text.size() - at);
    const std::string_view piece = text.substr(at, chars);
    // Padding belongs to the last piece only.
    if (at + chars != text.size() && piece.back() == '=') return std::nullopt;
    const auto bytes = Encoding::Base64DecodeTo(piece, sealed);
    if (!bytes) return std::nullopt;
    const std::size_t written = CipherStep(context.get(), sealed, *bytes, plain, operation);
    out.append(reinterpret_cast<const char*>(plain), written);
  }
  const std::size_t written = CipherFinish(context.get(), false, plain, operation);
  out.append(reinterpret_cast<const char*>(plain), written);
  return out;
}

// Decrypts standard Base64 cipher text with padding. Spaces, tabs and line breaks anywhere are
// skipped (wrapped text decodes). Throws CryptoError naming the first fault: a character
// outside the alphabet and its position, a length that is not a multiple of 4, '=' anywhere
// but in the last two places, bytes that are not whole blocks, a failed padding check.
std::string Decrypt(const EVP_CIPHER* cipher, std::string_view content, std::string_view key, const std::uint8_t* iv,
                    const char* operation) {
  const std::size_t block = static_cast<std::size_t>(EVP_CIPHER_get_block_size(cipher));
  // Usual case: one unwrapped line, checked here for length, padding and size and by the
  // decoder for the alphabet.
  if (content.size() % 4 == 0 && !content.empty() && !IsBase64Whitespace(content.front()) &&
      !IsBase64Whitespace(content.back())) {
    const std::size_t padding = PaddingOf(content);
    const std::size_t sealed_size = content.size() / 4 * 3 - padding;
    if (sealed_size % block == 0)
      if (auto plain = DecryptBase64(cipher, content, key, iv, operation)) return std::move(*plain);
  }
  // Otherwise look at every character, to skip whitespace and to name the fault.
  const std::string prefix = std::string(operation) + ": the cipher text is not valid Base64: ";
  std::string letters;
  letters.reserve(content.size());
  for (std::size_t i = 0; i < content.size(); ++i) {
    const char c = content[i];
    if (IsBase64Whitespace(c)) continue;
    if (!IsBase64Letter(c) && c != '=') {
      const std::uint8_t byte = static_cast<std::uint8_t>(c);
      throw CryptoError(prefix + "character 0x" + Encoding::HexUpper({&byte, 1}) + " at position " +
                        std::to_string(i) + " is not a Base64 character");
    }
    letters.push_back(c);
  }
  if (letters.size() % 4 != 0)
    throw CryptoError(prefix + std::to_string(letters.size()) +
                      " Base64 characters (whitespace not counted) are not a multiple of 4");
  const std::size_t padding = PaddingOf(letters);
  const std::size_t first_pad = letters.find('=');
  if (first_pad != std::string::npos && first_pad < letters.size() - padding)
    throw CryptoError(prefix + "padding '=' before the end (Base64 character " + std::to_string(first_pad) + " of " +
                      std::to_string(letters.size()) + ")");
  CheckBlocks(letters.size() / 4 * 3 - padding, block, operation);
  auto plain = DecryptBase64(cipher, letters, key, iv, operation);
  if (!plain) throw CryptoError(prefix + "OpenSSL's decoder refused it");
  return std::move(*plain);
}

const EVP_CIPHER* AesCipher(std::string_view key, const char* operation) {
  switch (key.size()) {
    case 16: return CryptoLibrary::Cipher(CipherId::Aes128Ecb);
    case 24: return CryptoLibrary::Cipher(CipherId::Aes192Ecb);
    case 32: return CryptoLibrary::Cipher(CipherId::Aes256Ecb);
    default:
      throw CryptoError(std::string(operation) + ": the AES key must be 16, 24 or 32 bytes of UTF-8, not " +
                        std::to_string(key.size()));
  }
}

const EVP_CIPHER* DesCipher(std::string_view key, std::string_view ivs, const char* operation) {
  if (key.size() != 8)
    throw CryptoError(std::string(operation) + ": the DES key must be 8 bytes of UTF-8, not " +
                      std::to_string(key.size()));
  if (ivs.size() != 8)
    throw CryptoError(std::string(operation) + ": the DES initialisation vector must be 8 bytes of UTF-8, not " +
                      std::to_string(ivs.size()));
  return CryptoLibrary::Cipher(CipherId::DesCbc);
}

// ---- PHD ----

// Bytes handled per step of the XOR loop.
constexpr std::size_t kStride = 64;
// From this output size on, a separate output buffer is written with non-temporal stores (as
// large memcpy calls do): it cannot stay in cache anyway, and writing around the cache saves
// reading every output line before overwriting it.
constexpr std::size_t kStreamingSize = std::size_t{4} << 20;

using Lane = std::uint8_t __attribute__((vector_size(16)));

Lane LoadLane(const std::uint8_t* at) {
  Lane lane;
  std::memcpy(&lane, at, sizeof lane);
  return lane;
}

void StoreLane(std::uint8_t* at, Lane lane) { std::memcpy(at, &lane, sizeof lane); }

// A store that bypasses the cache where the processor has one; `at` must be 16-byte aligned.
void StreamLane(std::uint8_t* at, Lane lane) {
#if defined(__SSE2__)
  __m128i bits;
  std::memcpy(&bits, &lane, sizeof bits);
  _mm_stream_si128(reinterpret_cast<__m128i*>(at), bits);
#else
  StoreLane(at, lane);
#endif
}

// Orders the streamed stores before any later store (they are weakly ordered).
void EndStreaming() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// The key laid out repeated, so that the kStride key-stream bytes for any key offset
// o < key size are at(o) .. at(o) + kStride, and the XOR loop reads whole 16-byte lanes.
class KeyStream {
 public:
  KeyStream(const std::uint8_t* key, std::size_t key_size) : m_key_size(key_size) {
    const std::size_t size = key_size + kStride;
    m_bytes = m_local.data();
    if (size > m_local.size()) {
      m_heap = std::make_unique_for_overwrite<std::uint8_t[]>(size);
      m_bytes = m_heap.get();
    }
    for (std::size_t i = 0; i < size; ++i) m_bytes[i] = key[i % key_size];
  }
  KeyStream(const KeyStream&) = delete;
  KeyStream& operator=(const KeyStream&) = delete;

  std::size_t key_size() const { return m_key_size; }
  const std::uint8_t* at(std::size_t offset) const { return m_bytes + offset; }

 private:
  std::size_t m_key_size;
  std::uint8_t* m_bytes;
  std::array<std::uint8_t, 1024> m_local;
  std::unique_ptr<std::uint8_t[]> m_heap;
};

template <bool kStreaming>
void PutLane(std::uint8_t* at, Lane lane) {
  if constexpr (kStreaming)
    StreamLane(at, lane);
  else
    StoreLane(at, lane);
}

// XORs whole strides from byte `i` on while at least one is left; returns where it stopped.
// `offset` is the key offset of byte i, < key size, and is kept so.
template <bool kStreaming>
std::size_t XorStrides(const std::uint8_t* in, std::uint8_t* out, std::size_t i, std::size_t size,
                       const KeyStream& keys, std::size_t& offset) {
  static_assert(kStride == 4 * sizeof(Lane));
  // Locals, so the stores through `out` (which may alias anything) do not force reloads.
  const std::uint8_t* const stream = keys.at(0);
  const std::size_t key_size = keys.key_size();
  const std::size_t advance = kStride % key_size;
  std::size_t at = offset;
  for (; i + kStride <= size; i += kStride) {
    const std::uint8_t* pad = stream + at;
    PutLane<kStreaming>(out + i, LoadLane(in + i) ^ LoadLane(pad));
    PutLane<kStreaming>(out + i + 16, LoadLane(in + i + 16) ^ LoadLane(pad + 16));
    PutLane<kStreaming>(out + i + 32, LoadLane(in + i + 32) ^ LoadLane(pad + 32));
    PutLane<kStreaming>(out + i + 48, LoadLane(in + i + 48) ^ LoadLane(pad + 48));
    at += advance;
    if (at >= key_size) at -= key_size;
  }
  offset = at;
  return i;
}

// out[i] = in[i] ^ key[(first + i) % key size] for i < size; `out` may equal `in`. `first`
// is less than the key size.
void XorRepeating(const std::uint8_t* in, std::uint8_t* out, std::size_t size, const KeyStream& keys,
                  std::size_t first) {
  std::size_t offset = first;
  std::size_t i = 0;
  if (in != out && size >= kStreamingSize) {
    // Bytes up to the first 16-byte aligned output address one by one, then streamed strides.
    const std::size_t head = (16 - reinterpret_cast<std::uintptr_t>(out) % 16) % 16;
    for (; i < head; ++i, ++offset) out[i] = in[i] ^ *keys.at(offset);
    offset %= keys.key_size();
    i = XorStrides<true>(in, out, i, size, keys, offset);
    EndStreaming();
  }
  i = XorStrides<false>(in, out, i, size, keys, offset);
  for (; i < size; ++i, ++offset) out[i] = in[i] ^ *keys.at(offset);
}

}  // namespace

std::string EncryptHelper::AESKey() { return CipherSettings::Current().AesKey(); }

std::string EncryptHelper::DESKey() { return CipherSettings::Current().DesKey(); }

std::string EncryptHelper::DESIVs() { return CipherSettings::Current().DesIV(); }

std::string EncryptHelper::AESEncrypt(std::string_view content, std::string_view key) {
  return Encrypt(AesCipher(key, "AESEncrypt"), content, key, nullptr, "AESEncrypt");
}

std::optional<std::string> EncryptHelper::AESDecrypt(std::string_view content, std::string_view key) {
  if (content.empty()) return std::nullopt;
  return Decrypt(AesCipher(key, "AESDecrypt"), content, key, nullptr, "AESDecrypt");
}

std::string EncryptHelper::DESEncrypt(std::string_view content, std::string_view key, std::string_view ivs) {
  return Encrypt(DesCipher(key, ivs, "DESEncrypt"), content, key, BytesOf(ivs), "DESEncrypt");
}

std::string EncryptHelper::DESDecrypt(std::string_view content, std::string_view key, std::string_view ivs) {
  return Decrypt(DesCipher(key, ivs, "DESDecrypt"), content, key, BytesOf(ivs), "DESDecrypt");
}

std::vector<std::uint8_t> EncryptHelper::PHDEncrypt(std::span<const std::uint8_t> content, std::string_view key) {
  if (key.empty()) throw CryptoError("PHD: the key must not be empty");
  const KeyStream keys(BytesOf(key), key.size());
  // A vector cannot be allocated unwritten, so the bytes are appended piece by piece and each
  // piece is XORed in place while it is still in the first-level cache: one pass over memory.
  constexpr std::size_t kPiece = 12 * 1024;
  std::vector<std::uint8_t> out;
  out.reserve(content.size());
  for (std::size_t at = 0; at < content.size(); at += kPiece) {
    const std::size_t piece = std::min(kPiece, content.size() - at);
    out.insert(out.end(), content.begin() + at, content.begin() + at + piece);
    XorRepeating(out.data() + at, out.data() + at, piece, keys, at % key.size());
  }
  return out;
}

std::vector<std::uint8_t> EncryptHelper::PHDDecrypt(std::span<const std::uint8_t> content, std::string_view key) {
  return PHDEncrypt(content, key);
}

void EncryptHelper::PHDApply(std::span<const std::uint8_t> content, std::span<std::uint8_t> out, std::string_view key) {
  if (key.empty()) throw CryptoError("PHD: the key must not be empty");
  if (out.size() != content.size())
    throw CryptoError("PHD: the output holds " + std::to_string(out.size()) + " bytes, the input " +
                      std::to_string(content.size()));
  const auto in_at = reinterpret_cast<std::uintptr_t>(content.data());
  const auto out_at = reinterpret_cast<std::uintptr_t>(out.data());
  if (!content.empty() && in_at != out_at && in_at < out_at + out.size() && out_at < in_at + content.size())
    throw CryptoError("PHD: the output overlaps the input without being the same memory");
  XorRepeating(content.data(), out.data(), content.size(), KeyStream(BytesOf(key), key.size()), 0);
}

}  // namespace sandtray
