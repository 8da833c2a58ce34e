// Result codes. Each export names its codes in an enum class in its own source
// file (the public header's prose stays the reference for callers); the
// export hands its caller the number.
#pragma once

#include <cstdint>
#include <type_traits>

namespace kestrin {

template <class Result>
constexpr auto Code(Result result) {
  static_assert(std::is_enum_v<Result>, "a named result code");
  return static_cast<std::underlying_type_t<Result>>(result);
}

}  // namespace kestrin
