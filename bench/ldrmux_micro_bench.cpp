// The checksum, the cipher and the ID block digests against the libraries they are measured
// against, side by side in one run (Google Benchmark; bytes per second for each).
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cipher.h"
#include "idblock.h"
#include "qv_mod.h"

namespace {

// 64 MiB is 67,108,864 bytes, which fits the int length OpenSSL takes, and it must stay at least
// twice IDB_IMAGE because the digest benchmarks read that much from the same buffer.
constexpr std::size_t LARGE = std::size_t{64} << 20;
// ID blocks count sectors in 16 bits, so two images of 15 MiB is about the most one block holds.
constexpr std::size_t IDB_IMAGE = std::size_t{15} << 20;

// Built on the first call and then shared by the benchmarks. The cipher ones overwrite it in
// place, so its content depends on what ran before; its size stays LARGE.
std::vector<std::uint8_t>& large_input() {
  static std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> d(LARGE);
    // The product is taken before the shift, and the cast keeps the low eight bits: i = 1 gives
    // 2654435761 >> 13 = 324027, stored as 187.
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    return d;
  }();
  return data;
}

// Call it after the timing loop, when iterations() holds the final count; the library divides the
// total by the measured time.
void bytes_per_second(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void rc4_module(benchmark::State& state) {
  auto& data = large_input();
  for (auto _ : state) {
    ::rc4(data.data(), data.data(), data.size());
    benchmark::ClobberMemory();
  }
  bytes_per_second(state, LARGE);
}

void rc4_openssl(benchmark::State& state) {
  // Loading a provider explicitly turns off OpenSSL's automatic loading of the default one, so
  // both are named here: RC4 lives in legacy, the usual digests in default.
  OSSL_PROVIDER_load(nullptr, "legacy");
  OSSL_PROVIDER_load(nullptr, "default");
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
  if (cipher == nullptr) {
    state.SkipWithError("OpenSSL's legacy provider has no RC4");
    return;
  }
  const unsigned char key[16] = {'Q', 'v', 'L', 'd', 'r', 'S', 't', 'a', 'g', 'e', 'C', 'i', 'p', 'h', 'e', 'r'};
  auto& data = large_input();
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  for (auto _ : state) {
    // Keyed afresh every time, as the module's calls are.
    EVP_EncryptInit_ex2(ctx.get(), cipher, key, nullptr, nullptr);
    int len = 0;
    // RC4 is a stream cipher, so the output is as long as the input, may overwrite it and needs no
    // final call. With the same key each time, every second pass restores the bytes.
    EVP_EncryptUpdate(ctx.get(), data.data(), &len, data.data(), static_cast<int>(data.size()));
    benchmark::ClobberMemory();
  }
  EVP_CIPHER_free(cipher);
  bytes_per_second(state, LARGE);
}

void rc4_per_sector(benchmark::State& state) {
  auto& data = large_input();
  for (auto _ : state) {
    ldr::rc4_per_sector(data);
    benchmark::ClobberMemory();
  }
  bytes_per_second(state, LARGE);
}

void memory_copy(benchmark::State& state) {
  auto& data = large_input();
  // Allocated and zero-filled before the loop, so the first touch of its pages is not timed.
  std::vector<std::uint8_t> target(LARGE);
  for (auto _ : state) {
    std::memcpy(target.data(), data.data(), data.size());
    benchmark::ClobberMemory();
  }
  bytes_per_second(state, LARGE);
}

void crc32_module(benchmark::State& state) {
  auto& data = large_input();
  // The result is otherwise unused; DoNotOptimize stops the compiler from dropping the call.
  for (auto _ : state) benchmark::DoNotOptimize(::crc32(data.data(), data.size(), 0));
  bytes_per_second(state, LARGE);
}

void crc32_libdeflate(benchmark::State& state) {
  auto& data = large_input();
  for (auto _ : state) benchmark::DoNotOptimize(libdeflate_crc32(0, data.data(), data.size()));
  bytes_per_second(state, LARGE);
}

// One ID block over two images, as --create_head builds it, against OpenSSL's digest of the
// same bytes alone.
void idblock(benchmark::State& state) {
  const auto kind = static_cast<ldr::digest_kind>(state.range(0));
  auto& data = large_input();
  // The two spans are adjacent, bytes 0 to 15 MiB and 15 to 30 MiB, so digest_openssl can cover
  // the same data in one run.
  const std::span<const std::uint8_t> images[] = {std::span(data).first(IDB_IMAGE), std::span(data).subspan(IDB_IMAGE, IDB_IMAGE)};
  std::vector<std::string> errors;
  for (auto _ : state) benchmark::DoNotOptimize(ldr::build_new_idb(images, false, kind, errors));
  bytes_per_second(state, 2 * IDB_IMAGE);
}

void digest_openssl(benchmark::State& state) {
  // The argument must select the same algorithm here as its cast to digest_kind does in idblock,
  // or the paired rows stop being comparable.
  const EVP_MD* md = state.range(0) == 1 ? EVP_sha256() : EVP_sha512();
  auto& data = large_input();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  for (auto _ : state) {
    EVP_Digest(data.data(), 2 * IDB_IMAGE, out, &len, md, nullptr);
    benchmark::DoNotOptimize(out);
  }
  bytes_per_second(state, 2 * IDB_IMAGE);
}

}  // namespace

BENCHMARK(rc4_module)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(rc4_openssl)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(rc4_per_sector)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(memory_copy)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(crc32_module)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(crc32_libdeflate)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// Each Arg makes a separate run, read back through state.range(0); keep this list equal to
// digest_openssl's.
BENCHMARK(idblock)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(digest_openssl)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
