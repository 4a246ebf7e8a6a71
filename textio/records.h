// The two ends every record statement works against: a source of lines to read
// and a sink that takes whole records. Units implement both; tests use strings.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace textio {

// Lines of a unit, one per call. The line has no line feed, the carriage return
// in front of it is dropped, and a line of the single byte 26 already counts as
// the end of the file.
class LineSource {
 public:
  virtual ~LineSource() = default;
  // The next line, or nothing at the end of the file. The view stays valid
  // until the next call on this source.
  virtual std::optional<std::string_view> next_line() = 0;
  // Ends the run with the severe report `number` (24, 59, 64) about this source.
  [[noreturn]] virtual void fail(int number) = 0;
  // As fail, for a fault found at byte `offset` of the line last returned. The
  // run's units have no use for the place; a source that shows it overrides this.
  [[noreturn]] virtual void fail_at(int number, std::size_t offset) {
    static_cast<void>(offset);
    fail(number);
    std::abort();  // not reached: the compiler cannot see that an override of fail never returns
  }
};

// Takes one record per call, as the text without its line end; the sink adds
// CR LF and hands the record over before returning.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual void put_record(std::string_view text) = 0;
};

}  // namespace textio
