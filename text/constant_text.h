// Texts the program knows when it is compiled (its name, its title, the lines
// of its usage text), joined then rather than each time they are written.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace topmoist::text {

// Exactly N characters, no terminating NUL; made from a string literal and
// joined with + to other constant texts or literals.
template <std::size_t N>
struct ConstantText {
  std::array<char, N> chars{};

  constexpr ConstantText() = default;
  // Not explicit: a literal stands for its text wherever one is joined.
  constexpr ConstantText(const char (&literal)[N + 1]) { std::copy_n(literal, N, chars.begin()); }

  constexpr std::string_view view() const { return {chars.data(), N}; }
  constexpr operator std::string_view() const { return view(); }
};

template <std::size_t M>
ConstantText(const char (&)[M]) -> ConstantText<M - 1>;

template <std::size_t N, std::size_t M>
constexpr ConstantText<N + M> operator+(const ConstantText<N>& left, const ConstantText<M>& right) {
  ConstantText<N + M> joined;
  std::copy(right.chars.begin(), right.chars.end(),
            std::copy(left.chars.begin(), left.chars.end(), joined.chars.begin()));
  return joined;
}

template <std::size_t N, std::size_t M>
constexpr ConstantText<N + M - 1> operator+(const ConstantText<N>& left, const char (&right)[M]) {
  return left + ConstantText<M - 1>(right);
}

template <std::size_t N, std::size_t M>
constexpr ConstantText<N + M - 1> operator+(const char (&left)[M], const ConstantText<N>& right) {
  return ConstantText<M - 1>(left) + right;
}

}  // namespace topmoist::text
