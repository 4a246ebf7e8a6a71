// Who the program is, as its banner, its usage text and the listing's first
// line show it. The version is the build's project version.
#pragma once

#include <string>
#include <string_view>

namespace run::identity {

inline constexpr std::string_view name = "topmoist";
inline constexpr std::string_view version = TOPMOIST_VERSION;
// The release, in the two forms the texts have always shown it.
inline constexpr std::string_view release_numeric = "11/2022";
inline constexpr std::string_view release_words = "Nov 2022";
inline constexpr std::string_view credit =
    "topmoist developers (open-source soil water tools), topmoist@example.org";

// "TOPMOIST v0.7, 11/2022"
inline std::string title() {
  std::string text;
  for (char c : name) text.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
  return text.append(" v").append(version).append(", ").append(release_numeric);
}

}  // namespace run::identity
