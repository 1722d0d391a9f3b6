/*
 * Computes a digest with one OpenSSL EVP context, owned by the state and freed with it. start
 * picks the algorithm, update adds data and finish ends the digest, after which the context takes
 * no more data without a new init.
 */
#include <openssl/err.h>
#include <openssl/evp.h>

#include "sha2.h"

namespace ldr {
namespace {

std::string openssl_error_text() {
  // Takes the oldest queued error off the thread's queue. Both an empty queue and a code without a
  // known reason fall back to the general text.
  const unsigned long code = ERR_get_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  return reason != nullptr ? reason : "digest failed";
}

}  // namespace

struct sha2_hasher::state {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

sha2_hasher::sha2_hasher(std::unique_ptr<state> s) : state_(std::move(s)) {}
sha2_hasher::sha2_hasher(sha2_hasher&&) noexcept = default;
sha2_hasher& sha2_hasher::operator=(sha2_hasher&&) noexcept = default;
sha2_hasher::~sha2_hasher() = default;

result<sha2_hasher> sha2_hasher::start(sha2_kind kind) {
  auto s = std::make_unique<state>();
  const EVP_MD* md = kind == sha2_kind::sha256 ? EVP_sha256() : EVP_sha512();
  // The context is tested first, since its allocation may have given null.
  if (!s->ctx || EVP_DigestInit_ex(s->ctx.get(), md, nullptr) != 1) return fail(openssl_error_text());
  return sha2_hasher(std::move(s));
}

result<void> sha2_hasher::update(std::span<const std::uint8_t> data) {
  if (EVP_DigestUpdate(state_->ctx.get(), data.data(), data.size()) != 1) return fail(openssl_error_text());
  return {};
}

result<byte_vector> sha2_hasher::finish() {
  // Room for the largest digest, cut below to the length OpenSSL reports.
  byte_vector digest(static_cast<std::size_t>(EVP_MAX_MD_SIZE));
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->ctx.get(), digest.data(), &length) != 1) return fail(openssl_error_text());
  digest.resize(length);
  return digest;
}

}  // namespace ldr
