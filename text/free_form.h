// Free-form value reading: values in free layout, separated by blanks, tabs,
// commas or line ends, with null values, repeat counts and a closing slash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "text/read_outcome.h"
#include "text/records.h"

namespace topmoist::text {

using FreeFormTarget = std::variant<std::int32_t*, double*>;

// How a value the reader took for a target was written.
enum class ValueForm {
  number,
  pair,      // "(a, b)"; a real target takes a
  null,      // a comma alone, or "2*": the target keeps what it held
  repeated,  // a value a repeat count serves ("3*0.5")
  slash,     // ends the read: this target and those after it keep what they held
};

struct SeenValue {
  std::size_t target = 0;  // the index of the target it was for
  // Where it starts in the line (in the piece, for a line read in pieces,
  // as a fault's offset is).
  std::size_t offset = 0;
  std::string_view text;  // as written; empty where a repeat count serves it again
  ValueForm form = ValueForm::number;
};

// Told of each value as it is stored, in order; the view lives as long as the call.
class ValueWatch {
 public:
  virtual ~ValueWatch() = default;
  virtual void value_seen(const SeenValue& value) = 0;
};

// Fills the targets in order from the next line or lines of `source`; the read
// always starts on a fresh line and ignores the rest of the last line it used.
// Ends with a record read, or at the end of the file when `eof_wanted`; every
// other outcome is a fault: 24 end of file, 59 syntax (where the reading
// stopped), 64 conversion (where the value starts). Values stored before a
// fault stay stored.
//
// Where the input rules leave a choice: an exponent letter with nothing after
// it (1.5E) is exponent zero; a repeat count of zero or written with a sign is
// a conversion error (64), as is a parenthesised pair for an integer target;
// the value after "r*" cannot carry a count of its own (59). Nothing is
// allocated on the heap. A `watch`, when given, is told of every value stored.
ReadOutcome<ReadEnd> read_free_form(LineSource& source, std::span<const FreeFormTarget> targets,
                                    bool eof_wanted, ValueWatch* watch = nullptr);

// Blanks, tabs, commas and slashes end a value.
constexpr bool ends_value(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

// The token around byte `at` of `line`, not reaching before `from`: the
// characters about it that end no value, or the separator at `at` itself.
std::string_view token_around(std::string_view line, std::size_t at, std::size_t from);

// The number `token` stands for when a real target reads it written alone;
// nothing when the whole of it is no number.
std::optional<double> number_value(std::string_view token);

}  // namespace topmoist::text
