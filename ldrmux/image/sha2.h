#pragma once
// SHA-256 and SHA-512 over data given in pieces, from the platform's library (see
// cmake/platform.cmake): OpenSSL's libcrypto on Linux, the system's CNG on Windows.
#include <cstdint>
#include <memory>
#include <span>

#include "ldr_types.h"

namespace ldr {

enum class sha2_kind { sha256, sha512 };

class sha2_hasher {
 public:
  static result<sha2_hasher> start(sha2_kind kind);

  sha2_hasher(sha2_hasher&&) noexcept;
  sha2_hasher& operator=(sha2_hasher&&) noexcept;
  sha2_hasher(const sha2_hasher&) = delete;
  sha2_hasher& operator=(const sha2_hasher&) = delete;
  ~sha2_hasher();

  result<void> update(std::span<const std::uint8_t> data);
  // The digest (32 or 64 bytes) of everything given to update.
  result<byte_vector> finish();

 private:
  struct state;
  explicit sha2_hasher(std::unique_ptr<state> s);
  std::unique_ptr<state> state_;
};

}  // namespace ldr
