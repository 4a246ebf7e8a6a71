#include "text/fixed_layout.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "text/fixed_fields.h"

namespace topmoist::text {
namespace {

using Kind = LayoutItem::Kind;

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
// Reading: each target takes the line's next columns, as many as it is long.

// The columns the layout reads into `targets`: their lengths, once the layout
// is found to fit them.
std::size_t columns_read(std::span<const LayoutItem> items,
                         std::span<const std::span<char>> targets) {
  std::size_t next_target = 0;
  std::size_t columns = 0;
  for (const LayoutItem& item : items) {
    if (item.kind != Kind::text)
      throw std::invalid_argument("a fixed-layout read takes text fields only");
    for (int i = 0; i < item.repeat && next_target < targets.size(); ++i) {
      const std::size_t length = targets[next_target++].size();
      if (item.width != 0 && static_cast<std::size_t>(item.width) != length)
        throw std::invalid_argument("a fixed-layout read field is as wide as its target");
      columns += length;
    }
  }
  // Reading on into further lines is never what a caller of this program means.
  if (next_target < targets.size())
    throw std::invalid_argument("fixed layout has fewer text fields than read targets");
  return columns;
}

}  // namespace

void malformed_layout(const char* fault, std::size_t offset) {
  throw std::logic_error("malformed fixed layout: " + std::string(fault) + " at offset " +
                         std::to_string(offset));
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
  // Columns past the last field read are never looked at, so they are never kept.
  const std::optional<std::string_view> line =
      source.next_line_start(columns_read(layout.items(), targets));
  if (!line) {
    if (caller_takes_eof) return ReadEnd::end_of_file;
    return ReadFault{24, std::nullopt};
  }
  std::string_view rest = *line;
  for (const std::span<char> target : targets) {
    const std::string_view field = rest.substr(0, std::min(rest.size(), target.size()));
    std::fill(std::copy(field.begin(), field.end(), target.begin()), target.end(), ' ');
    rest.remove_prefix(field.size());
  }
  return ReadEnd::record;
}

}  // namespace topmoist::text
