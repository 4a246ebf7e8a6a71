// What a read of a record or of values came to: its value, or the fault that
// ends the run, with the report the run then raises and where in the line the
// fault was found. The readers raise nothing themselves: the caller knows
// which unit was read, and a checker can say where and read on.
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

template <class T>
class ReadOutcome {
 public:
  // Implicit, so that a reader returns its value or its fault as it is.
  ReadOutcome(T value) : held_(std::move(value)) {}
  ReadOutcome(ReadFault fault) : held_(fault) {}

  bool failed() const { return std::holds_alternative<ReadFault>(held_); }
  // The value of a read that did not fail (std::bad_variant_access otherwise).
  const T& value() const { return std::get<T>(held_); }
  T& value() { return std::get<T>(held_); }
  const ReadFault& fault() const { return std::get<ReadFault>(held_); }

 private:
  std::variant<T, ReadFault> held_;
};

}  // namespace topmoist::text
