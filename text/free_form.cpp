#include "text/free_form.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "text/free_form_number.h"

namespace topmoist::text {
namespace {

constexpr int kEndOfLine = -1;
constexpr int kEndOfFileReport = 24;
constexpr int kSyntaxReport = 59;
constexpr int kConversionReport = 64;
// A piece is refilled before a value when fewer characters than this are left.
constexpr std::size_t token_reach = 4096;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_gap_char(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_logical_letter(int c) { return c == 'T' || c == 'F' || c == 't' || c == 'f'; }

// What may follow a number (an asterisk aside, which makes it a repeat count).
// A carriage return inside a line is a gap but does not end a number.
bool ends_number(int c) {
  return c == kEndOfLine || c == ' ' || c == '\t' || c == ',' || c == '/' || c == ')';
}
// A pair is followed like a number, except that it cannot close another pair.
bool ends_pair(int c) { return c == kEndOfLine || ends_value(static_cast<char>(c)); }

// One value form as read from the text.
struct Value {
  enum class Kind { null, number, pair, slash };
  Kind kind = Kind::null;
  NumberToken number;  // views into the line it was read from
  double pair_first = 0.0;
  int copies = 1;               // from a repeat count
  bool took_separator = false;  // "r*," swallowed its comma
};

// How a fault leaves the depths of the reader for read_free_form to return.
struct Stopped {
  ReadFault fault;
};

// The state of one request; nothing outlives it.
class Reader {
 public:
  Reader(LineSource& source, bool eof_wanted, ValueWatch* watch)
      : source_(source), eof_wanted_(eof_wanted), watch_(watch) {}

  ReadEnd read(std::span<const FreeFormTarget> targets) {
    if (!take_line()) return end_of_file();
    for (std::size_t target = 0; target < targets.size(); ++target) {
      // A repeat is served without reading, and no line is taken meanwhile, so
      // the repeated token's views into the line stay valid.
      if (repeats_left_ > 0) {
        --repeats_left_;
        store(repeated_, targets[target]);
        if (watch_ != nullptr)
          watch_->value_seen(
              {target,
               value_start_,
               {},
               repeated_.kind == Value::Kind::null ? ValueForm::null : ValueForm::repeated});
        continue;
      }
      Value value;
      if (!next_value(value)) return end_of_file();
      if (value.kind == Value::Kind::slash) {
        tell(target, value);
        return ReadEnd::record;
      }
      store(value, targets[target]);
      tell(target, value);
      if (value.copies > 1) {
        repeated_ = value;
        repeats_left_ = value.copies - 1;
      }
    }
    return ReadEnd::record;
  }

 private:
  // The value just read, from where it starts to where the reading stands:
  // for one that went on into another line or piece (a pair over two lines,
  // a number read again from a piece of its own), the part in this one.
  void tell(std::size_t target, const Value& value) const {
    if (watch_ == nullptr) return;
    ValueForm form = ValueForm::number;
    if (value.kind == Value::Kind::null)
      form = ValueForm::null;
    else if (value.copies > 1)
      form = ValueForm::repeated;
    else if (value.kind == Value::Kind::pair)
      form = ValueForm::pair;
    else if (value.kind == Value::Kind::slash)
      form = ValueForm::slash;
    const std::size_t start = piece_changed_ ? 0 : std::min(value_start_, at_);
    watch_->value_seen({target, start, line_.substr(start, at_ - start), form});
  }

  // Syntax faults are shown where the reading stopped, conversion faults at the
  // start of the value that could not be stored.
  [[noreturn]] void fail(int number) { throw Stopped{{number, at_}}; }
  [[noreturn]] void fail_at_value(int number) { throw Stopped{{number, value_start_}}; }

  ReadEnd end_of_file() const {
    if (!eof_wanted_) throw Stopped{{kEndOfFileReport, std::nullopt}};
    return ReadEnd::end_of_file;
  }

  // Lines come in pieces, so a line of any length is read in bounded memory.
  bool take_line() {
    std::optional<LinePiece> piece = source_.next_line_piece();
    if (!piece) return false;
    use_piece(*piece);
    return true;
  }

  void use_piece(const LinePiece& piece) {
    line_ = piece.text;
    more_ = piece.more;
    if (!more_)
      while (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
    at_ = 0;
    piece_changed_ = true;
  }

  // Makes sure the piece holds `count` characters from the reading point on,
  // or the rest of the line; the piece then starts at the reading point.
  void reach(std::size_t count) {
    if (more_ && line_.size() - at_ < count) use_piece(source_.more_of_line(at_));
  }

  // Passes over blanks, tabs, carriage returns and line ends; false at the end
  // of the file.
  bool skip_gap() {
    for (;;) {
      std::size_t at = at_;  // a local, so the loop keeps it in a register
      while (at < line_.size() && is_gap_char(line_[at])) ++at;
      at_ = at;
      if (at < line_.size()) return true;
      if (more_)
        reach(token_reach);
      else if (!take_line())
        return false;
    }
  }

  // A number token read whole: one that runs to the end of the piece is read
  // again from a piece that starts with it; one longer than a piece is refused.
  ScannedNumber scan_token() {
    reach(token_reach);
    ScannedNumber scanned = scan_number(line_, at_);
    if (more_ && scanned.end == line_.size() && at_ > 0) {
      use_piece(source_.more_of_line(at_));
      scanned = scan_number(line_, at_);
    }
    if (more_ && scanned.end == line_.size()) fail(kSyntaxReport);
    return scanned;
  }

  int peek(std::size_t at) const {
    return at < line_.size() ? static_cast<unsigned char>(line_[at]) : kEndOfLine;
  }

  // The value forms below fill in a default Value and return false at the end
  // of the file. They take it by reference rather than return it, because a
  // Value is large and every number on every line passes through them.

  // The next value for a target. A comma right after a value (gaps and line
  // ends between allowed) only separates; any other comma is a null value.
  bool next_value(Value& value) {
    for (;;) {
      if (!skip_gap()) return false;
      value_start_ = at_;
      piece_changed_ = false;
      if (line_[at_] != ',') break;
      ++at_;
      if (!separator_pending_) return true;
      separator_pending_ = false;
    }
    // Nearly every value is a number that begins with a digit; it can skip the
    // checks for the other forms.
    bool read = is_digit(line_[at_]) ? read_number(true, value) : read_value_form(true, value);
    if (!read) return false;
    separator_pending_ = !value.took_separator;
    return true;
  }

  bool read_value_form(bool count_allowed, Value& value) {
    reach(token_reach);
    int c = peek(at_);
    if (c == '\'' || c == '"') fail_at_value(kConversionReport);
    if (is_logical_letter(c) || (c == '.' && is_logical_letter(peek(at_ + 1)))) {
      fail_at_value(kConversionReport);
    }
    if (c == '/') {
      ++at_;
      value.kind = Value::Kind::slash;
      return true;
    }
    if (c == '(') {
      ++at_;
      return read_pair(value);
    }
    return read_number(count_allowed, value);
  }

  bool read_number(bool count_allowed, Value& value) {
    ScannedNumber scanned = scan_token();
    if (!scanned.complete) fail(kSyntaxReport);
    at_ = scanned.end;
    int next = peek(at_);
    if (next == '*') {
      // The value after "r*" cannot carry a count of its own.
      if (!count_allowed) fail(kSyntaxReport);
      ++at_;
      return read_repeat(scanned.token, value);
    }
    if (!ends_number(next)) fail(kSyntaxReport);
    value.kind = Value::Kind::number;
    value.number = scanned.token;
    return true;
  }

  // A count must be written as plain digits and be at least 1: a signed or
  // zero count is refused as a conversion error like any count that is not a
  // whole number, since no target could be served by it.
  int repeat_count(const NumberToken& count) {
    if (count.form != NumberToken::Form::decimal || !count.integer_shape || count.negative ||
        count.explicit_plus) {
      fail_at_value(kConversionReport);
    }
    int copies = 0;
    for (char c : count.whole_digits) {
      int digit = c - '0';
      // Copies beyond any target list are dropped anyway, so a huge count saturates.
      copies = copies > (std::numeric_limits<int>::max() - digit) / 10
                   ? std::numeric_limits<int>::max()
                   : copies * 10 + digit;
    }
    if (copies == 0) fail_at_value(kConversionReport);
    return copies;
  }

  bool read_repeat(const NumberToken& count, Value& value) {
    int copies = repeat_count(count);
    reach(token_reach);
    int next = peek(at_);
    if (next == kEndOfLine || next == ' ' || next == '\t' || next == ',') {
      if (next != kEndOfLine) ++at_;
      value.took_separator = next == ',';
    } else if (!read_value_form(false, value)) {
      return false;
    }
    value.copies = copies;
    return true;
  }

  double pair_number() {
    ScannedNumber scanned = scan_token();
    if (!scanned.complete) fail(kSyntaxReport);
    at_ = scanned.end;
    std::optional<double> value = number_to_double(scanned.token);
    if (!value) fail_at_value(kConversionReport);
    return *value;
  }

  bool expect_after_gap(char wanted) {
    if (!skip_gap()) return false;
    if (line_[at_] != wanted) fail(kSyntaxReport);
    ++at_;
    return true;
  }

  // "(first, second)" after its opening parenthesis; gaps may stand around
  // every part, line ends included.
  bool read_pair(Value& value) {
    if (!skip_gap()) return false;
    double first = pair_number();
    if (!expect_after_gap(',')) return false;
    if (!skip_gap()) return false;
    pair_number();
    if (!expect_after_gap(')')) return false;
    reach(1);
    if (!ends_pair(peek(at_))) fail(kSyntaxReport);
    value.kind = Value::Kind::pair;
    value.pair_first = first;
    return true;
  }

  void store(const Value& value, const FreeFormTarget& target) {
    if (value.kind == Value::Kind::null) return;
    if (auto* integer = std::get_if<std::int32_t*>(&target)) {
      // A pair has no integer meaning; it is refused like text for a number.
      if (value.kind == Value::Kind::pair) fail_at_value(kConversionReport);
      std::optional<std::int32_t> converted = number_to_int32(value.number);
      if (!converted) fail_at_value(kConversionReport);
      **integer = *converted;
      return;
    }
    double* real = std::get<double*>(target);
    if (value.kind == Value::Kind::pair) {
      *real = value.pair_first;
      return;
    }
    std::optional<double> converted = number_to_double(value.number);
    if (!converted) fail_at_value(kConversionReport);
    *real = *converted;
  }

  LineSource& source_;
  bool eof_wanted_;
  ValueWatch* watch_;
  std::string_view line_;  // the current piece of the current line
  bool more_ = false;      // the line goes on after the piece
  std::size_t at_ = 0;
  std::size_t value_start_ = 0;  // where the value being read begins in the line
  bool piece_changed_ = false;   // another piece was taken since it began
  bool separator_pending_ = false;
  int repeats_left_ = 0;
  Value repeated_;
};

}  // namespace

std::string_view token_around(std::string_view line, std::size_t at, std::size_t from) {
  at = std::min(at, line.size());
  std::size_t start = at;
  while (start > from && !ends_value(line[start - 1])) --start;
  std::size_t end = at;
  while (end < line.size() && !ends_value(line[end])) ++end;
  if (end == start && end < line.size()) ++end;  // the separator itself
  return line.substr(start, end - start);
}

std::optional<double> number_value(std::string_view token) {
  if (token.empty()) return std::nullopt;
  const ScannedNumber scanned = scan_number(token, 0);
  if (!scanned.complete || scanned.end != token.size()) return std::nullopt;
  return number_to_double(scanned.token);
}

ReadOutcome<ReadEnd> read_free_form(LineSource& source, std::span<const FreeFormTarget> targets,
                                    bool eof_wanted, ValueWatch* watch) {
  try {
    return Reader(source, eof_wanted, watch).read(targets);
  } catch (const Stopped& stopped) {
    return stopped.fault;
  }
}

}  // namespace topmoist::text
