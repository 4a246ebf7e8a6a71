// The four file names of a run, each a 75-character blank-padded text.
#pragma once

#include <array>
#include <string_view>

namespace run {

inline constexpr std::size_t file_name_length = 75;
using FileName = std::array<char, file_name_length>;

struct RunFiles {
  enum Slot { parameters = 0, weather = 1, listing = 2, daily_output = 3 };
  // A slot nobody has named holds NUL characters, which opening treats as no name.
  std::array<FileName, 4> names{};

  FileName& operator[](Slot slot) { return names[slot]; }
  const FileName& operator[](Slot slot) const { return names[slot]; }
};

inline std::string_view as_text(const FileName& name) { return {name.data(), name.size()}; }

}  // namespace run
