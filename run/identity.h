// Who the program is, as its banner, its usage text and the listing's first
// line show it. The version is the build's project version.
#pragma once

#include "text/constant_text.h"

namespace topmoist::run::identity {

using text::ConstantText;

inline constexpr ConstantText name = "topmoist";
inline constexpr ConstantText version = TOPMOIST_VERSION;
// The release, in the two forms the texts have always shown it.
inline constexpr ConstantText release_numeric = "11/2022";
inline constexpr ConstantText release_words = "Nov 2022";
inline constexpr ConstantText credit =
    "topmoist developers (open-source soil water tools), topmoist@example.org";

template <std::size_t N>
constexpr ConstantText<N> upper_case(ConstantText<N> text) {
  for (char& c : text.chars)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// "TOPMOIST v0.7, 11/2022"
inline constexpr auto title = upper_case(name) + " v" + version + ", " + release_numeric;

}  // namespace topmoist::run::identity
