// The notation of fixed layouts, e.g. (A7, 2F10.2, 9X, "text", I2): items
// separated by commas inside parentheses, blanks allowed around each item.
// Every layout is a constant of the program, so the notation is read when the
// program is compiled and only what its layouts use is known: no groups, no
// lower-case letters, no quote inside a literal, no empty layout.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace topmoist::text {

struct LayoutItem {
  enum class Kind { literal, move, text, integer, fixed };
  Kind kind = Kind::literal;
  int repeat = 1;            // fields: how many times in a row
  int width = 0;             // move: columns; fields: w (0 for A without width)
  int decimals = 0;          // fixed: d
  std::string_view literal;  // literal: the characters between the quotes
};

// No layout of the program has more items.
inline constexpr std::size_t max_layout_items = 10;

struct LayoutNotation {
  std::array<LayoutItem, max_layout_items> items{};
  std::size_t count = 0;
  const char* fault = nullptr;  // what is wrong with the notation, if anything
  std::size_t fault_offset = 0;
};

namespace layout_notation {

// Reads on after a fault as if at the end, so that every loop ends; the
// first fault is the one kept.
class Parser {
 public:
  constexpr explicit Parser(std::string_view notation) : notation_(notation) {}

  constexpr LayoutNotation layout() {
    skip_blanks();
    if (!take('(')) fail("expected '('");
    do {
      skip_blanks();
      add(item());
      skip_blanks();
    } while (take(','));
    if (!take(')')) fail("expected ')'");
    skip_blanks();
    if (position_ < notation_.size()) fail("text after the closing parenthesis");
    return result_;
  }

 private:
  constexpr void fail(const char* what) {
    if (result_.fault) return;
    result_.fault = what;
    result_.fault_offset = position_;
  }
  constexpr char peek() const {
    return result_.fault || position_ >= notation_.size() ? '\0' : notation_[position_];
  }
  constexpr bool take(char c) {
    if (peek() != c) return false;
    ++position_;
    return true;
  }
  constexpr void skip_blanks() {
    while (take(' ')) {
    }
  }
  constexpr bool at_digit() const { return peek() >= '0' && peek() <= '9'; }

  // Digits, or -1 when there are none.
  constexpr int optional_number() {
    if (!at_digit()) return -1;
    int value = 0;
    while (at_digit()) {
      value = value * 10 + (notation_[position_++] - '0');
      if (value > 1'000'000) fail("number too large");
    }
    return value;
  }
  constexpr int number_at_least(int least) {
    const int value = optional_number();
    if (value < least) fail(value < 0 ? "expected a number" : "number too small");
    return value;
  }

  constexpr void add(const LayoutItem& item) {
    if (result_.count == max_layout_items) return fail("more items than a layout holds");
    result_.items[result_.count++] = item;
  }

  constexpr LayoutItem item() {
    LayoutItem item;
    if (take('"')) {
      item.literal = literal();
      return item;
    }
    const int count = optional_number();
    if (count == 0) fail("count must be at least 1");
    if (peek() != 'X') return field(count < 0 ? 1 : count);
    if (count < 0) fail("X needs a column count");
    ++position_;
    item.kind = LayoutItem::Kind::move;
    item.width = count;
    return item;
  }

  // An A, I or F field after its count.
  constexpr LayoutItem field(int repeat) {
    LayoutItem field;
    field.repeat = repeat;
    if (take('A')) {
      field.kind = LayoutItem::Kind::text;
      field.width = optional_number();  // none: as wide as the value
      if (field.width == 0) fail("width must be at least 1");
      field.width = field.width < 0 ? 0 : field.width;
    } else if (take('I')) {
      field.kind = LayoutItem::Kind::integer;
      field.width = number_at_least(1);
    } else if (take('F')) {
      field.kind = LayoutItem::Kind::fixed;
      field.width = number_at_least(1);
      if (!take('.')) fail("expected '.'");
      field.decimals = number_at_least(0);
    } else {
      fail(peek() == '\0' ? "unexpected end" : "unknown item");
    }
    return field;
  }

  // The characters up to the closing double quote.
  constexpr std::string_view literal() {
    const std::size_t close = notation_.find('"', position_);
    if (close == std::string_view::npos) {
      fail("unterminated literal");
      return {};
    }
    const std::string_view text = notation_.substr(position_, close - position_);
    position_ = close + 1;
    return text;
  }

  std::string_view notation_;
  std::size_t position_ = 0;
  LayoutNotation result_;
};

}  // namespace layout_notation

// The items of `notation`, or the first fault in it. Literals are views into
// the notation, which must outlive them.
constexpr LayoutNotation read_layout_notation(std::string_view notation) {
  return layout_notation::Parser(notation).layout();
}

}  // namespace topmoist::text
