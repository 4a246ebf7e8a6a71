// Fixed-layout records: layouts in the written notation, e.g. (A7, 2F10.2, 9X),
// made constants of the program, and the rules by which values become a
// record, a record becomes text fields, and texts compose one fixed-length value.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "text/layout_notation.h"
#include "text/read_outcome.h"
#include "text/records.h"

namespace topmoist::text {

// Called only by a layout the compiler finds malformed, which stops the
// compilation there, naming the fault; never called in a built program.
[[noreturn]] void malformed_layout(const char* fault, std::size_t offset);

class FixedLayout {
 public:
  // The layout of `notation` (see layout_notation.h), read when the program is
  // compiled: a malformed one does not compile.
  consteval explicit FixedLayout(std::string_view notation)
      : parsed_(read_layout_notation(notation)) {
    if (parsed_.fault) malformed_layout(parsed_.fault, parsed_.fault_offset);
  }
  constexpr std::span<const LayoutItem> items() const {
    return std::span<const LayoutItem>(parsed_.items).first(parsed_.count);
  }

 private:
  LayoutNotation parsed_;
};

// A text value is the whole fixed-length variable, trailing blanks included;
// make it from a char array as std::string_view(data, size), so that NUL bytes
// stay part of it. A field given a value of another kind throws
// std::invalid_argument.
using FieldValue = std::variant<std::string_view, std::int32_t, double>;

// The field texts, exactly `width` characters (asterisks when the value does not fit).
std::string format_integer_field(std::int32_t value, int width);
std::string format_fixed_field(double value, int width, int decimals);

// The record text, without its line end. The record ends at the first field
// left without a value; a value left without a field is a programming error
// (std::invalid_argument), found the first time the record is built.
std::string format_fixed_record(const FixedLayout& layout, std::span<const FieldValue> values);
void write_fixed_record(RecordSink& sink, const FixedLayout& layout,
                        std::span<const FieldValue> values);
inline void write_fixed_record(RecordSink& sink, const FixedLayout& layout,
                               std::initializer_list<FieldValue> values) {
  write_fixed_record(sink, layout, std::span<const FieldValue>(values.begin(), values.size()));
}

// Fills `target` (its size is the declared length) with the composed text and
// blanks. False when a piece would have run past its end: the target then
// holds the pieces placed before, and the caller raises report 66.
[[nodiscard]] bool compose_fixed_text(std::span<char> target, const FixedLayout& layout,
                                      std::span<const FieldValue> values);

// Takes one line from `source` into the text targets (each span is a target of
// its declared length), each target the next columns of the line as many as it
// is long, blanks past the line's end. At the end of the file: ends so,
// changing no target, when `caller_takes_eof` (such a read cannot fail);
// otherwise that is the fault 24. The layout holds text fields only, each of
// no width or its target's length, and at least as many as targets
// (std::invalid_argument otherwise).
ReadOutcome<ReadEnd> read_fixed_record(LineSource& source, const FixedLayout& layout,
                                       std::span<const std::span<char>> targets,
                                       bool caller_takes_eof);

}  // namespace topmoist::text
