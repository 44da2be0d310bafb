#pragma once
// Errors are values: a command answers a value or one user-facing string.
#include <expected>
#include <string>

namespace tl {

using Error = std::string;

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(std::move(message));
}

}  // namespace tl
