#pragma once
// One result type for failures: a value or a message saying what went wrong and where.
#include <expected>
#include <string>

namespace qv {

template <class T>
using result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace qv
