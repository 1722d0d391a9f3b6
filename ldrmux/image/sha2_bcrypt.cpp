/*
 * Computes a digest through CNG handles held in a heap-allocated state. start opens the algorithm
 * provider, then makes a hash from it; update feeds that hash and finish closes it into a byte
 * vector. A hasher gives one digest: after finish the hash takes no more data. A moved-from hasher
 * has no state, so it may only be assigned to or destroyed.
 */
#include <windows.h>
// after windows.h, which it needs
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "sha2.h"

namespace ldr {
namespace {

std::string cng_error_text(const char* step, NTSTATUS status) {
  // The longest step used here, "create" or "update" or "finish", gives 41 characters, well within
  // the buffer.
  char text[64];
  std::snprintf(text, sizeof text, "digest failed (%s, status 0x%08lx)", step, static_cast<unsigned long>(status));
  return text;
}

}  // namespace

struct sha2_hasher::state {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ULONG digest_size = 0;

  state() = default;
  state(const state&) = delete;
  state& operator=(const state&) = delete;
  // Also runs when start fails halfway, so either handle may still be null. The hash goes before
  // the provider it was made from.
  ~state() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

sha2_hasher::sha2_hasher(std::unique_ptr<state> s) : state_(std::move(s)) {}
sha2_hasher::sha2_hasher(sha2_hasher&&) noexcept = default;
sha2_hasher& sha2_hasher::operator=(sha2_hasher&&) noexcept = default;
// Defaulted here, where state is complete, because unique_ptr needs the full type to delete it.
sha2_hasher::~sha2_hasher() = default;

result<sha2_hasher> sha2_hasher::start(sha2_kind kind) {
  auto s = std::make_unique<state>();
  const wchar_t* name = kind == sha2_kind::sha256 ? BCRYPT_SHA256_ALGORITHM : BCRYPT_SHA512_ALGORITHM;
  NTSTATUS status = BCryptOpenAlgorithmProvider(&s->algorithm, name, nullptr, 0);
  if (!BCRYPT_SUCCESS(status)) return fail(cng_error_text("open", status));
  // Since Windows 7 CNG keeps the hash object's memory itself when given none.
  status = BCryptCreateHash(s->algorithm, &s->hash, nullptr, 0, nullptr, 0, 0);
  if (!BCRYPT_SUCCESS(status)) return fail(cng_error_text("create", status));
  s->digest_size = kind == sha2_kind::sha256 ? 32 : 64;
  return sha2_hasher(std::move(s));
}

result<void> sha2_hasher::update(std::span<const std::uint8_t> data) {
  // CNG takes lengths of 32 bits.
  constexpr std::size_t MAX_PIECE = std::size_t{1} << 30;
  // 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB; empty data makes no call and succeeds.
  for (std::size_t at = 0; at < data.size(); at += MAX_PIECE) {
    const std::size_t n = std::min(MAX_PIECE, data.size() - at);
    const NTSTATUS status =
        BCryptHashData(state_->hash, const_cast<PUCHAR>(data.data() + at), static_cast<ULONG>(n), 0);
    if (!BCRYPT_SUCCESS(status)) return fail(cng_error_text("update", status));
  }
  return {};
}

result<byte_vector> sha2_hasher::finish() {
  // CNG wants the output length to equal the digest length exactly.
  byte_vector digest(state_->digest_size);
  const NTSTATUS status = BCryptFinishHash(state_->hash, digest.data(), state_->digest_size, 0);
  if (!BCRYPT_SUCCESS(status)) return fail(cng_error_text("finish", status));
  return digest;
}

}  // namespace ldr
