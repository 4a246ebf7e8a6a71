// Where the values of a parameter file stand, so that a finding about one
// can point at its line and column. The run reads the file in three reads,
// each starting on a new line and ignoring the rest of the last line it used:
// the soil type (with OI, FC and WP after -1), then Zr, pfrac and H, then
// iFM. The places follow that order for the plain case, one number to a
// token between blanks, tabs or single commas; null values, repeat counts and
// slashes leave them unknown, and findings then name the file alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/check/byte_lines.h"

namespace topmoist::check {

struct ValuePlace {
  std::size_t line = 0;    // from 1
  std::size_t column = 0;  // from 1
  std::string token;
  std::string line_text;
};

struct PlacedRead {
  std::vector<std::string_view> names;  // the values the read takes, in order
  std::vector<ValuePlace> places;       // where each was found, as far as the file goes
  // The first token after the read's values on its last line, which no read
  // takes.
  std::optional<ValuePlace> rest;
};

struct ParameterPlaces {
  bool known = false;
  std::vector<PlacedRead> reads;
  // The place of the value `name`; nothing when unknown.
  const ValuePlace* find(std::string_view name) const;
};

// `user_soil`: the soil type is -1, so the first read takes four values.
ParameterPlaces find_parameter_places(ByteLines& lines, bool user_soil);

}  // namespace topmoist::check
