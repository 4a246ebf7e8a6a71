#include "text/fixed_layout.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "text/fixed_fields.h"

namespace textio {
namespace {

using Kind = LayoutItem::Kind;

// ---------------------------------------------------------------------------
// The notation: "(" items ")" with items separated by commas and blanks allowed
// around each item. Layouts are written by this program's own code, so any
// fault in one is a programming error.

class LayoutParser {
 public:
  explicit LayoutParser(std::string_view notation) : notation_(notation) {}

  std::vector<LayoutItem> layout() {
    skip_blanks();
    expect('(');
    std::vector<LayoutItem> items = items_to_close();
    skip_blanks();
    if (position_ != notation_.size()) fail("text after the closing parenthesis");
    return items;
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    throw std::invalid_argument("fixed layout " + std::string(notation_) + ": " + what +
                                " at offset " + std::to_string(position_));
  }

  bool at_end() const { return position_ >= notation_.size(); }
  char peek() const { return at_end() ? '\0' : notation_[position_]; }
  void skip_blanks() {
    while (peek() == ' ') ++position_;
  }
  void expect(char c) {
    if (peek() != c) fail(c == ')' ? "expected ')'" : "expected '('");
    ++position_;
  }
  bool at_digit() const { return peek() >= '0' && peek() <= '9'; }

  // Digits, or -1 when there are none.
  int optional_number() {
    if (!at_digit()) return -1;
    long value = 0;
    while (at_digit()) {
      value = value * 10 + (notation_[position_++] - '0');
      if (value > 1'000'000) fail("number too large");
    }
    return static_cast<int>(value);
  }
  int number_at_least(int least) {
    const int value = optional_number();
    if (value < least) fail(value < 0 ? "expected a number" : "number too small");
    return value;
  }

  // The items after an opening parenthesis, up to and past its closing one.
  std::vector<LayoutItem> items_to_close() {
    std::vector<LayoutItem> items;
    skip_blanks();
    if (peek() == ')') {
      ++position_;
      return items;
    }
    for (;;) {
      items.push_back(item());
      skip_blanks();
      if (peek() == ',') {
        ++position_;
        continue;
      }
      expect(')');
      return items;
    }
  }

  LayoutItem item() {
    skip_blanks();
    LayoutItem item;
    if (peek() == '"') {
      item.kind = Kind::literal;
      item.literal = literal();
      return item;
    }
    const int count = optional_number();
    if (count == 0) fail("count must be at least 1");
    item.repeat = count < 0 ? 1 : count;
    if (at_end()) fail("unexpected end");
    switch (notation_[position_++]) {
      case 'X':
      case 'x':
        if (count < 0) fail("X needs a column count");
        item.kind = Kind::move;
        item.width = count;
        item.repeat = 1;
        break;
      case 'A':
      case 'a':
        item.kind = Kind::text;
        item.width = optional_number();  // none: as wide as the value
        if (item.width == 0) fail("width must be at least 1");
        item.width = std::max(item.width, 0);
        break;
      case 'I':
      case 'i':
        item.kind = Kind::integer;
        item.width = number_at_least(1);
        break;
      case 'F':
      case 'f':
        item.kind = Kind::fixed;
        item.width = number_at_least(1);
        expect_point();
        item.decimals = number_at_least(0);
        break;
      default: --position_; fail("unknown item");
    }
    return item;
  }

  void expect_point() {
    if (peek() != '.') fail("expected '.'");
    ++position_;
  }

  // The characters between the double quotes; a doubled quote stands for one.
  std::string literal() {
    ++position_;
    std::string text;
    for (;;) {
      const std::size_t close = notation_.find('"', position_);
      if (close == std::string_view::npos) fail("unterminated literal");
      text.append(notation_.substr(position_, close - position_));
      position_ = close + 1;
      if (peek() != '"') return text;
      text.push_back('"');
      ++position_;
    }
  }

  std::string_view notation_;
  std::size_t position_ = 0;
};

// ---------------------------------------------------------------------------
// Writing. The record is its text so far (columns 1 to the furthest written)
// and the blanks a move has put in front of the next piece: the current column
// never goes back, so every piece lands at the end of the text.

enum class Pass { layout_ended, values_used, overflow };

constexpr std::size_t no_limit = std::numeric_limits<std::size_t>::max();

[[noreturn]] void wrong_kind(const char* field) {
  throw std::invalid_argument(std::string(field) + " field given a value of another kind");
}

class RecordWriter {
 public:
  RecordWriter(std::span<const FieldValue> values, std::size_t limit, std::string& text)
      : values_(values), limit_(limit), text_(text) {}

  Pass run(std::span<const LayoutItem> items) {
    for (const LayoutItem& item : items) {
      switch (item.kind) {
        case Kind::literal:
          if (!place_text(item.literal)) return Pass::overflow;
          break;
        case Kind::move: pending_blanks_ += item.width; break;
        default:
          for (int i = 0; i < item.repeat; ++i) {
            if (next_value_ == values_.size()) return Pass::values_used;
            if (!place_field(item, values_[next_value_])) return Pass::overflow;
            ++next_value_;
          }
      }
    }
    return Pass::layout_ended;
  }

  bool values_left() const { return next_value_ < values_.size(); }

 private:
  // Room for `width` more columns at the current column; the blanks of a move
  // become part of the record only now that something follows them.
  bool claim(std::size_t width) {
    if (text_.size() + pending_blanks_ + width > limit_) return false;
    text_.append(pending_blanks_, ' ');
    pending_blanks_ = 0;
    return true;
  }

  bool place_text(std::string_view piece) {
    if (piece.empty()) return true;
    if (!claim(piece.size())) return false;
    text_.append(piece);
    return true;
  }

  bool place_field(const LayoutItem& field, const FieldValue& value) {
    switch (field.kind) {
      case Kind::text: {
        const auto* text = std::get_if<std::string_view>(&value);
        if (!text) wrong_kind("A");
        const std::size_t width = field.width ? field.width : text->size();
        if (width == 0) return true;
        if (!claim(width)) return false;
        // A short text is right-justified, a long one keeps its first columns.
        if (text->size() < width) text_.append(width - text->size(), ' ');
        text_.append(text->substr(0, width));
        return true;
      }
      case Kind::integer: {
        const auto* integer = std::get_if<std::int32_t>(&value);
        if (!integer) wrong_kind("I");
        if (!claim(field.width)) return false;
        append_integer_field(text_, *integer, field.width);
        return true;
      }
      default: {
        const auto* real = std::get_if<double>(&value);
        if (!real) wrong_kind("F");
        if (!claim(field.width)) return false;
        append_fixed_field(text_, *real, field.width, field.decimals);
        return true;
      }
    }
  }

  std::span<const FieldValue> values_;
  std::size_t limit_;
  std::string& text_;
  std::size_t next_value_ = 0;
  std::size_t pending_blanks_ = 0;
};

// Builds the record that `values` make with `layout` into `text`, of at most
// `limit` columns: a piece that would pass it makes this return false, the
// text placed so far staying in `text`.
bool build_record(const FixedLayout& layout, std::span<const FieldValue> values, std::size_t limit,
                  std::string& text) {
  RecordWriter writer(values, limit, text);
  const Pass pass = writer.run(layout.items());
  if (pass == Pass::layout_ended && writer.values_left())
    throw std::invalid_argument("fixed layout has no field for the values left");
  return pass != Pass::overflow;
}

// ---------------------------------------------------------------------------
// Reading: the line's columns are taken from column 1 on; columns past the end
// of the line read as blanks.

class RecordReader {
 public:
  // With `measure_only` the targets are left alone: the pass only finds the
  // column where the last field read ends.
  RecordReader(std::string_view line, std::span<const std::span<char>> targets,
               bool measure_only = false)
      : line_(line), targets_(targets), measure_only_(measure_only) {}

  Pass run(std::span<const LayoutItem> items) {
    for (const LayoutItem& item : items) {
      switch (item.kind) {
        case Kind::move: column_ += item.width; break;
        case Kind::text:
          for (int i = 0; i < item.repeat; ++i) {
            if (next_target_ == targets_.size()) return Pass::values_used;
            take_text(item.width, targets_[next_target_++]);
          }
          break;
        default:
          throw std::invalid_argument("a fixed-layout read takes text fields and moves only");
      }
    }
    return Pass::layout_ended;
  }

  bool targets_left() const { return next_target_ < targets_.size(); }
  std::size_t column() const { return column_; }

 private:
  void take_text(int field_width, std::span<char> target) {
    const std::size_t length = target.size();
    const std::size_t width = field_width ? field_width : length;
    // A wider field keeps only its last columns; a narrower one is blank-filled.
    const std::size_t from = column_ + (width > length ? width - length : 0);
    const std::size_t count = std::min(width, length);
    const std::size_t present = from < line_.size() ? std::min(count, line_.size() - from) : 0;
    column_ += width;
    if (measure_only_) return;
    std::memcpy(target.data(), line_.data() + from, present);
    std::memset(target.data() + present, ' ', length - present);
  }

  std::string_view line_;
  std::span<const std::span<char>> targets_;
  bool measure_only_;
  std::size_t column_ = 0;
  std::size_t next_target_ = 0;
};

}  // namespace

FixedLayout FixedLayout::parse(std::string_view notation) {
  FixedLayout layout;
  layout.items_ = LayoutParser(notation).layout();
  return layout;
}

std::string format_fixed_record(const FixedLayout& layout, std::span<const FieldValue> values) {
  std::string text;
  text.reserve(256);
  build_record(layout, values, no_limit, text);
  return text;
}

void write_fixed_record(RecordSink& sink, const FixedLayout& layout,
                        std::span<const FieldValue> values) {
  sink.put_record(format_fixed_record(layout, values));
}

bool compose_fixed_text(std::span<char> target, const FixedLayout& layout,
                        std::span<const FieldValue> values) {
  std::string text;
  text.reserve(target.size());
  const bool placed_all = build_record(layout, values, target.size(), text);
  std::fill(target.begin(), target.end(), ' ');
  std::copy(text.begin(), text.end(), target.begin());
  return placed_all;
}

ReadOutcome<ReadEnd> read_fixed_record(LineSource& source, const FixedLayout& layout,
                                       std::span<const std::span<char>> targets,
                                       bool caller_takes_eof) {
  // Columns past the last field read are never looked at, so they are never
  // kept: a pass over no line finds where that field ends.
  RecordReader reach(std::string_view(), targets, true);
  reach.run(layout.items());
  const std::optional<std::string_view> line = source.next_line_start(reach.column());
  if (!line) {
    if (caller_takes_eof) return ReadEnd::end_of_file;
    return ReadFault{24, std::nullopt};
  }
  RecordReader reader(*line, targets);
  if (reader.run(layout.items()) == Pass::layout_ended && reader.targets_left()) {
    // Reading on into further lines is never what a caller of this program means.
    throw std::invalid_argument("fixed layout has fewer text fields than read targets");
  }
  return ReadEnd::record;
}

}  // namespace textio
