// What a read of a record or of values came to: its value, or the fault that
// ends the run, with the report the run then raises and where in the line the
// fault was found (a reader whose file can stop the run in ways of its own
// gives a fault type of its own). The readers raise nothing themselves: the
// caller knows which unit was read, and a checker can say where and read on.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <variant>

namespace topmoist::text {

struct ReadFault {
  int report = 0;  // 24 end of file, 59 syntax, 64 conversion
  // The byte of the line last taken (of its last piece, for a line taken in
  // pieces) where the fault is; none for an end of the file.
  std::optional<std::size_t> offset;

  bool operator==(const ReadFault&) const = default;
};

// How a read that did not fail ended.
enum class ReadEnd { record, end_of_file };

template <class T, class Fault = ReadFault>
class ReadOutcome {
 public:
  // Implicit, so that a reader returns its value or its fault as it is.
  ReadOutcome(T value) : held_(std::in_place_index<0>, std::move(value)) {}
  ReadOutcome(Fault fault) : held_(std::in_place_index<1>, std::move(fault)) {}

  bool failed() const { return held_.index() == 1; }
  // The value of a read that did not fail (std::bad_variant_access otherwise).
  const T& value() const { return std::get<0>(held_); }
  T& value() { return std::get<0>(held_); }
  const Fault& fault() const { return std::get<1>(held_); }

 private:
  std::variant<T, Fault> held_;
};

}  // namespace topmoist::text
