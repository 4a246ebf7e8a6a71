// Where the values of a parameter file stand, so that a finding about one
// can point at its line and column: the places the run's reads took them
// from, as the dry run saw them. The run reads the file in three reads, each
// starting on a new line and ignoring the rest of the last line it used: the
// soil type (with OI, FC and WP after -1), then Zr, pfrac and H, then iFM.
// Null values, repeat counts and slashes leave the places unknown, and
// findings then name the file alone.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/line_reader.h"
#include "tools/check/run_seen.h"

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
  // The first value after the read's values on its last line, which no read
  // takes, when it is a number.
  std::optional<ValuePlace> rest;
};

struct ParameterPlaces {
  bool known = false;
  std::vector<PlacedRead> reads;
  // The place of the value `name`; nothing when unknown.
  const ValuePlace* find(std::string_view name) const;
};

// Where the reads from `first_read` on, which the run did not make, would
// take their values, read on from `rest` with the run's reader: added to
// `values` and `lines`.
void read_on_places(text::LineReader& rest, std::size_t first_read, bool user_soil,
                    std::vector<SeenParameter>& values, std::vector<SeenLine>& lines);

// `user_soil`: the soil type is -1, so the first read takes four values.
// `values` and `lines` are what the run read and cut of the file.
ParameterPlaces find_parameter_places(std::span<const SeenParameter> values,
                                      std::span<const SeenLine> lines, bool user_soil);

}  // namespace topmoist::check
