/*
 * Finds UTF-8 characters that pass for ASCII ones and puts the plain ones in their place, by one
 * fixed table. `lookalike_at` tests a single offset; the search and the replacement both walk the
 * text with it, and `plain_name` builds on the replacement to get at the name the user meant.
 */
#include "tools/check/lookalikes.h"

#include <array>

#include "units/units.h"

namespace topmoist::check {
namespace {

// The count must equal the rows. A spare row would have empty bytes, which match at a byte of 0xC2
// or above, and `with_plain_characters` would then step 0 bytes and never end.
constexpr std::array<Lookalike, 25> lookalikes = {{
    {"\xC2\xA0", "U+00A0", "no-break space", " "},
    {"\xC2\xAD", "U+00AD", "soft hyphen", ""},
    {"\xE2\x80\x82", "U+2002", "en space", " "},
    {"\xE2\x80\x83", "U+2003", "em space", " "},
    {"\xE2\x80\x87", "U+2007", "figure space", " "},
    {"\xE2\x80\x89", "U+2009", "thin space", " "},
    {"\xE2\x80\x8B", "U+200B", "zero-width space", ""},
    {"\xE2\x80\x8C", "U+200C", "zero-width non-joiner", ""},
    {"\xE2\x80\x8D", "U+200D", "zero-width joiner", ""},
    {"\xE2\x80\x8E", "U+200E", "left-to-right mark", ""},
    {"\xE2\x80\x90", "U+2010", "hyphen", "-"},
    {"\xE2\x80\x91", "U+2011", "non-breaking hyphen", "-"},
    {"\xE2\x80\x92", "U+2012", "figure dash", "-"},
    {"\xE2\x80\x93", "U+2013", "en dash", "-"},
    {"\xE2\x80\x94", "U+2014", "em dash", "-"},
    {"\xE2\x80\x98", "U+2018", "left single quotation mark", "'"},
    {"\xE2\x80\x99", "U+2019", "right single quotation mark", "'"},
    {"\xE2\x80\x9C", "U+201C", "left double quotation mark", "\""},
    {"\xE2\x80\x9D", "U+201D", "right double quotation mark", "\""},
    {"\xE2\x80\xAF", "U+202F", "narrow no-break space", " "},
    {"\xE2\x81\xA0", "U+2060", "word joiner", ""},
    {"\xE2\x88\x92", "U+2212", "minus sign", "-"},
    {"\xE2\x88\x95", "U+2215", "division slash", "/"},
    {"\xE3\x80\x80", "U+3000", "ideographic space", " "},
    {"\xEF\xBB\xBF", "U+FEFF", "zero-width no-break space (a byte-order mark)", ""},
}};

}  // namespace

const Lookalike* lookalike_at(std::string_view text, std::size_t at) {
  // Every one of them begins with a byte of 0xC2 or above, no ASCII byte.
  if (at >= text.size() || static_cast<unsigned char>(text[at]) < 0xC2) return nullptr;
  for (const Lookalike& character : lookalikes)
    if (text.substr(at).starts_with(character.bytes)) return &character;
  return nullptr;
}

std::optional<FoundLookalike> first_lookalike(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at)
    if (const Lookalike* character = lookalike_at(text, at)) return FoundLookalike{at, character};
  return std::nullopt;
}

std::string with_plain_characters(std::string_view text) {
  std::string plain;
  for (std::size_t at = 0; at < text.size();) {
    if (const Lookalike* character = lookalike_at(text, at)) {
      plain += character->plain;
      // Steps over the whole character: an en dash is 3 bytes and adds one "-", a soft hyphen is 2
      // and adds nothing.
      at += character->bytes.size();
    } else {
      plain += text[at++];
    }
  }
  return plain;
}

std::string plain_name(std::string_view name) {
  // Characters are replaced first, so that curly quotes are plain ones when the quotes are tested.
  std::string plain(units::file_name_text(with_plain_characters(name)));
  // At least two characters, or a lone quote would count as both the opening and the closing one.
  if (plain.size() >= 2 && (plain.front() == '"' || plain.front() == '\'') &&
      plain.back() == plain.front())
    plain = plain.substr(1, plain.size() - 2);
  return plain;
}

}  // namespace topmoist::check
