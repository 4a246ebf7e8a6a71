// Characters that look like ASCII ones, or like nothing, but are other bytes:
// a name copied from a word processor, a web page or a spreadsheet holds them
// where the user sees a blank, a minus or a quote, and the system takes them
// as they are.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace topmoist::check {

struct Lookalike {
  std::string_view bytes;       // its UTF-8 form
  std::string_view code_point;  // "U+00A0"
  std::string_view name;        // "no-break space"
  std::string_view plain;       // the ASCII it passes for; empty for one that looks like nothing
};

struct FoundLookalike {
  std::size_t offset = 0;  // of its first byte in the text
  const Lookalike* character = nullptr;
};

// The look-alike whose bytes begin at `at` of `text`, if any.
const Lookalike* lookalike_at(std::string_view text, std::size_t at);

// The first look-alike in `text`.
std::optional<FoundLookalike> first_lookalike(std::string_view text);

// `text` with every look-alike in place of the ASCII it passes for.
std::string with_plain_characters(std::string_view text);

// The name meant by a name that holds look-alikes: in plain characters,
// without the blanks the run drops at its end, and without quotes around it
// (curly quotes are quotes all the same, which would be part of the name).
std::string plain_name(std::string_view name);

}  // namespace topmoist::check
