// Ciphers and digests, each beside OpenSSL (or memcpy) doing the same work in the same run.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include "bench/BenchReport.h"
#include "module/util/EncryptHelper.h"
#include "module/util/HashUtil.h"
#include "module/util/MD5Utils.h"

namespace sandtray {
namespace {

// 16 × 1,048,576 = 16,777,216 bytes; the cipher and digest input below is 1,048,576.
constexpr std::size_t kPhdSize = 16u << 20;
constexpr std::size_t kCipherSize = 1u << 20;
// Bench-only keys: any text of the right length does.
constexpr const char* kAesKey = "BekxoGunIxb07azf";
// DES takes an 8-byte key and, in CBC mode, an 8-byte initialisation vector. EVP reads these
// through bare pointers with no length, so a shorter text would be read past its end.
constexpr const char* kDesKey = "BenchDes";
constexpr const char* kDesIv = "BenchIv8";
constexpr const char* kPhdKey = "PhdKey08";

// Takes the low byte of one 64-bit draw per output byte. The fixed seed makes every run work on
// the same data, and makes the 1 MB text equal to the start of the 16 MB source.
std::vector<std::uint8_t> RandomBytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::mt19937_64 random(7);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// Built on the first call and kept until exit. Callers fetch it before their timing loop, so
// generating it is not measured.
const std::vector<std::uint8_t>& Source16M() {
  static const auto bytes = RandomBytes(kPhdSize);
  return bytes;
}

// The bytes are arbitrary and can include zeros, so the text has to be handled by its size and not
// as a C string.
const std::string& Text1M() {
  static const std::string text = [] {
    const auto bytes = RandomBytes(kCipherSize);
    return std::string(bytes.begin(), bytes.end());
  }();
  return text;
}

// A view into the string, not a copy: it is valid only while the string lives and is not changed.
const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// ---- PHD against memcpy ----

void BM_PHDApply_16MB(benchmark::State& state) {
  const auto& source = Source16M();
  // Allocated and zero-filled before the loop, so the timed passes write to pages that have
  // already been touched and pay for no allocation.
  std::vector<std::uint8_t> target(source.size());
  for (auto _ : state) {
    EncryptHelper::PHDApply(source, target, kPhdKey);
    // The first call makes the buffer's address visible to the optimiser's outside world, the
    // second makes its contents count as read. Without them the writes could be dropped as unused.
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_PHDApply_16MB)->Unit(benchmark::kMillisecond);

void BM_PHDApplyInPlace_16MB(benchmark::State& state) {
  // A copy, because the pass overwrites its input and the shared source is still needed unchanged
  // by the other benchmarks.
  std::vector<std::uint8_t> buffer = Source16M();
  for (auto _ : state) {
    EncryptHelper::PHDApply(buffer, buffer, kPhdKey);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_PHDApplyInPlace_16MB)->Unit(benchmark::kMillisecond);

// The reference for both the second-buffer and the in-place measurement.
void BM_Memcpy_16MB(benchmark::State& state) {
  const auto& source = Source16M();
  std::vector<std::uint8_t> target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_Memcpy_16MB)->Unit(benchmark::kMillisecond);

// The result is a new vector in each pass, so its allocation and release are timed too. That is
// why its reference is a copy into a new vector and not memcpy into a ready one.
void BM_PHDDecrypt_16MB(benchmark::State& state) {
  const auto& source = Source16M();
  for (auto _ : state) benchmark::DoNotOptimize(EncryptHelper::PHDDecrypt(source, kPhdKey));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_PHDDecrypt_16MB)->Unit(benchmark::kMillisecond);

void BM_CopyToNewVector_16MB(benchmark::State& state) {
  const auto& source = Source16M();
  for (auto _ : state) benchmark::DoNotOptimize(std::vector<std::uint8_t>(source.begin(), source.end()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_CopyToNewVector_16MB)->Unit(benchmark::kMillisecond);

// ---- ciphers against EVP ----

// The reference's own library context, with the providers DES needs.
OSSL_LIB_CTX* ReferenceContext() {
  // Created once and kept for the life of the process, since ciphers fetched from it depend on it.
  static OSSL_LIB_CTX* context = [] {
    OSSL_LIB_CTX* made = OSSL_LIB_CTX_new();
    // Loading any provider explicitly turns off the automatic loading of the default one in that
    // context, so it is named here as well: AES comes from it, and single DES from the legacy
    // provider. A separate context keeps this choice away from the default context.
    OSSL_PROVIDER_load(made, "default");
    OSSL_PROVIDER_load(made, "legacy");
    return made;
  }();
  return context;
}

// The same job as AESEncrypt and DESEncrypt done with OpenSSL's calls alone, the plain way: EVP
// encryption into a new buffer, then EVP_EncodeBlock into a new result text.
std::string EvpEncryptBase64(const EVP_CIPHER* cipher, const std::string& text, const char* key, const char* iv) {
  // Padding adds between 1 byte and one full block, and 16 covers both AES (16) and DES (8). The
  // 1,048,576-byte text is already a multiple of both, so a whole block is added: 1,048,592 bytes
  // for AES and 1,048,584 for DES.
  std::vector<unsigned char> sealed(text.size() + 16);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  // ECB uses no initialisation vector, so iv may be null for it; CBC needs one.
  EVP_EncryptInit_ex2(context, cipher, reinterpret_cast<const unsigned char*>(key),
                      reinterpret_cast<const unsigned char*>(iv), nullptr);
  int out = 0, final_out = 0;
  EVP_EncryptUpdate(context, sealed.data(), &out, Bytes(text), static_cast<int>(text.size()));
  // Writes the padded last block right behind the bytes that Update produced, so the total is the
  // sum of the two counts.
  EVP_EncryptFinal_ex(context, sealed.data() + out, &final_out);
  EVP_CIPHER_CTX_free(context);
  const int size = out + final_out;
  // Four characters for each started group of three bytes: 1,048,592 bytes give 349,531 groups and
  // 1,398,124 characters.
  std::string encoded(static_cast<std::size_t>((size + 2) / 3 * 4), '\0');
  // Also writes a terminating zero after the text, which falls on the string's own terminator.
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), sealed.data(), size);
  return encoded;
}

// The same job as AESDecrypt and DESDecrypt: EVP_DecodeBlock into a new buffer, then EVP
// decryption into a new result text.
std::string EvpBase64Decrypt(const EVP_CIPHER* cipher, const std::string& base64, const char* key, const char* iv) {
  // The reverse of the encoding size: 1,398,124 characters give 349,531 groups and room for
  // 1,048,593 bytes.
  std::vector<unsigned char> sealed(base64.size() / 4 * 3);
  // EVP_DecodeBlock counts each '=' as a decoded zero byte, so the padding has to be counted here
  // and taken off: 1,048,593 − 1 = 1,048,592, a whole number of AES blocks again. The text must
  // not be empty, as the scan starts from its last character.
  std::size_t padding = 0;
  while (padding < 2 && base64[base64.size() - 1 - padding] == '=') ++padding;
  const int decoded = EVP_DecodeBlock(sealed.data(), Bytes(base64), static_cast<int>(base64.size()));
  // EVP may need up to one block more than the input while decrypting; the surplus is cut off by
  // the resize at the end.
  std::string plain(sealed.size() + 16, '\0');
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_DecryptInit_ex2(context, cipher, reinterpret_cast<const unsigned char*>(key),
                      reinterpret_cast<const unsigned char*>(iv), nullptr);
  int out = 0, final_out = 0;
  auto* target = reinterpret_cast<unsigned char*>(plain.data());
  EVP_DecryptUpdate(context, target, &out, sealed.data(), decoded - static_cast<int>(padding));
  // Fails when the padding of the last block is wrong, as a different key would usually cause. The
  // result is then an empty text, which the comparison in EvpDecryptBench notices.
  const bool ok = EVP_DecryptFinal_ex(context, target + out, &final_out) == 1;
  EVP_CIPHER_CTX_free(context);
  plain.resize(ok ? static_cast<std::size_t>(out + final_out) : 0);
  return plain;
}

// The cipher is fetched once before the loop, so the lookup by name is not timed. If it is not
// available the benchmark ends with an error, records no time, and its pair is reported as not
// measured.
void EvpEncryptBench(benchmark::State& state, const char* name, const char* key, const char* iv) {
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(ReferenceContext(), name, nullptr);
  if (!cipher) return state.SkipWithError("cipher not available");
  const std::string& text = Text1M();
  for (auto _ : state) benchmark::DoNotOptimize(EvpEncryptBase64(cipher, text, key, iv));
  EVP_CIPHER_free(cipher);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The Base64 text comes from EncryptHelper, so both decryption benchmarks work on the same input.
void EvpDecryptBench(benchmark::State& state, const std::string& base64, const char* name, const char* key,
                     const char* iv) {
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(ReferenceContext(), name, nullptr);
  if (!cipher) return state.SkipWithError("cipher not available");
  // Checked once before timing: it shows that EncryptHelper's output and the reference agree on
  // mode, padding and encoding. After an error the loop below runs no pass, and the cipher is
  // still released.
  if (EvpBase64Decrypt(cipher, base64, key, iv) != Text1M()) state.SkipWithError("reference decryption failed");
  for (auto _ : state) benchmark::DoNotOptimize(EvpBase64Decrypt(cipher, base64, key, iv));
  EVP_CIPHER_free(cipher);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text1M().size()));
}

void BM_AESEncrypt_1MB(benchmark::State& state) {
  const std::string& text = Text1M();
  for (auto _ : state) benchmark::DoNotOptimize(EncryptHelper::AESEncrypt(text, kAesKey));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AESEncrypt_1MB)->Unit(benchmark::kMicrosecond);

// The word order in these names gives the direction: cipher then Base64 is encryption, Base64 then
// cipher is decryption.
void BM_EvpAes128EcbBase64_1MB(benchmark::State& state) {
  EvpEncryptBench(state, "AES-128-ECB", kAesKey, nullptr);
}
BENCHMARK(BM_EvpAes128EcbBase64_1MB)->Unit(benchmark::kMicrosecond);

void BM_AESDecrypt_1MB(benchmark::State& state) {
  // Encrypted once outside the loop, so only decryption is timed. The throughput is counted in
  // plain bytes, not in the longer Base64 ones.
  const std::string sealed = EncryptHelper::AESEncrypt(Text1M(), kAesKey);
  for (auto _ : state) benchmark::DoNotOptimize(EncryptHelper::AESDecrypt(sealed, kAesKey));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text1M().size()));
}
BENCHMARK(BM_AESDecrypt_1MB)->Unit(benchmark::kMicrosecond);

void BM_EvpBase64Aes128Ecb_1MB(benchmark::State& state) {
  EvpDecryptBench(state, EncryptHelper::AESEncrypt(Text1M(), kAesKey), "AES-128-ECB", kAesKey, nullptr);
}
BENCHMARK(BM_EvpBase64Aes128Ecb_1MB)->Unit(benchmark::kMicrosecond);

void BM_DESEncrypt_1MB(benchmark::State& state) {
  const std::string& text = Text1M();
  for (auto _ : state) benchmark::DoNotOptimize(EncryptHelper::DESEncrypt(text, kDesKey, kDesIv));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DESEncrypt_1MB)->Unit(benchmark::kMillisecond);

void BM_EvpDesCbcBase64_1MB(benchmark::State& state) { EvpEncryptBench(state, "DES-CBC", kDesKey, kDesIv); }
BENCHMARK(BM_EvpDesCbcBase64_1MB)->Unit(benchmark::kMillisecond);

void BM_DESDecrypt_1MB(benchmark::State& state) {
  const std::string sealed = EncryptHelper::DESEncrypt(Text1M(), kDesKey, kDesIv);
  for (auto _ : state) benchmark::DoNotOptimize(EncryptHelper::DESDecrypt(sealed, kDesKey, kDesIv));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text1M().size()));
}
BENCHMARK(BM_DESDecrypt_1MB)->Unit(benchmark::kMillisecond);

void BM_EvpBase64DesCbc_1MB(benchmark::State& state) {
  EvpDecryptBench(state, EncryptHelper::DESEncrypt(Text1M(), kDesKey, kDesIv), "DES-CBC", kDesKey, kDesIv);
}
BENCHMARK(BM_EvpBase64DesCbc_1MB)->Unit(benchmark::kMillisecond);

// ---- digests against EVP ----

void EvpDigest(benchmark::State& state, const char* name) {
  // A null context means the default library context, which has MD5 and SHA-1 without loading a
  // further provider. Fetching once keeps the lookup out of the loop.
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (!md) return state.SkipWithError("digest not available");
  const std::string& text = Text1M();
  // EVP_MAX_MD_SIZE is large enough for whichever digest the name selects.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  for (auto _ : state) {
    EVP_Digest(text.data(), text.size(), digest, &size, md, nullptr);
    benchmark::DoNotOptimize(digest);
    benchmark::ClobberMemory();
  }
  EVP_MD_free(md);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_MD5_1MB(benchmark::State& state) {
  const std::string& text = Text1M();
  // A view over the static text, so the timed call hashes the same bytes as the EVP reference with
  // no copy in between.
  const std::span<const std::uint8_t> bytes(Bytes(text), text.size());
  for (auto _ : state) benchmark::DoNotOptimize(MD5Utils::GetMD5FormByte(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MD5_1MB)->Unit(benchmark::kMicrosecond);

void BM_EvpMd5_1MB(benchmark::State& state) { EvpDigest(state, "MD5"); }
BENCHMARK(BM_EvpMd5_1MB)->Unit(benchmark::kMicrosecond);

void BM_SHA1_1MB(benchmark::State& state) {
  const std::string& text = Text1M();
  const std::span<const std::uint8_t> bytes(Bytes(text), text.size());
  for (auto _ : state) benchmark::DoNotOptimize(HashUtil::Get(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SHA1_1MB)->Unit(benchmark::kMicrosecond);

void BM_EvpSha1_1MB(benchmark::State& state) { EvpDigest(state, "SHA1"); }
BENCHMARK(BM_EvpSha1_1MB)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sandtray

int main(int argc, char** argv) {
  using sandtray::bench::Pair;
  // Throughput and time are inverse, so 90 % of the throughput allows 1 / 0.9 ≈ 1.11 times the
  // time: a ratio of 1.10 passes and 1.12 does not.
  constexpr double kOpenSsl = 1.0 / 0.9;  // at least 90 % of OpenSSL's own throughput
  // Decryption also checks the Base64 text ('=' only at the end, which EVP_DecodeBlock does not
  // check: it reads '=' as zero bits anywhere) and builds the result text.
  constexpr double kOpenSslChecked = 1.25;
  // glibc serves large blocks from the heap only after a larger one has been freed, and until
  // then maps and unmaps them with fresh pages on every call. A process that has once held a
  // big buffer is in the first state; so is this one from the start, rather than entering it
  // at whichever benchmark first frees 16 MB.
  free(malloc(30u << 20));
  // Subject and reference repetitions run interleaved, so a change in machine load during the
  // run falls on both; a flag given on the command line still wins.
  std::vector<char*> args(argv, argv + argc);
  // A writable array because argv entries are char*. It must live until RunAndReport returns,
  // which being a local of main ensures.
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  // Placed right after the program name and ahead of the user's own arguments, so that a later
  // flag of the same name is read after it and overrides it.
  args.insert(args.begin() + 1, interleave);
  // Taken before the null pointer is appended, so the count leaves the terminator out, as argc
  // does.
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  // Each pair finds its times by benchmark function name, and one reference may serve several
  // pairs, as the memcpy one does. A limit of 1.0 means that the subject may not be slower than
  // its reference at all.
  return sandtray::bench::RunAndReport(
      count, args.data(),
      {
          {"PHD over 16 MB into a second buffer", "BM_PHDApply_16MB", "BM_Memcpy_16MB", 1.0,
           "memcpy of the same buffer"},
          {"PHD over 16 MB in place", "BM_PHDApplyInPlace_16MB", "BM_Memcpy_16MB", 1.0, "memcpy of the same buffer"},
          // A new vector costs fresh pages on both sides; the subject adds the XOR pass over
          // cached pieces to the copy.
          {"PHDDecrypt over 16 MB into a new vector", "BM_PHDDecrypt_16MB", "BM_CopyToNewVector_16MB", 2.0,
           "copying the bytes into a new vector"},
          {"AESEncrypt (AES-128-ECB + Base64), 1 MB", "BM_AESEncrypt_1MB", "BM_EvpAes128EcbBase64_1MB", kOpenSsl,
           "EVP AES-128-ECB + EVP_EncodeBlock"},
          {"AESDecrypt (Base64 + AES-128-ECB), 1 MB", "BM_AESDecrypt_1MB", "BM_EvpBase64Aes128Ecb_1MB", kOpenSslChecked,
           "EVP_DecodeBlock + EVP AES-128-ECB"},
          {"DESEncrypt (DES-CBC + Base64), 1 MB", "BM_DESEncrypt_1MB", "BM_EvpDesCbcBase64_1MB", kOpenSsl,
           "EVP DES-CBC + EVP_EncodeBlock"},
          {"DESDecrypt (Base64 + DES-CBC), 1 MB", "BM_DESDecrypt_1MB", "BM_EvpBase64DesCbc_1MB", kOpenSslChecked,
           "EVP_DecodeBlock + EVP DES-CBC"},
          {"MD5 of 1 MB (GetMD5FormByte)", "BM_MD5_1MB", "BM_EvpMd5_1MB", kOpenSsl, "EVP_Digest MD5"},
          {"SHA-1 of 1 MB (HashUtil::Get)", "BM_SHA1_1MB", "BM_EvpSha1_1MB", kOpenSsl, "EVP_Digest SHA-1"},
      });
}
