#include "tools/check/lint.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "tools/check/messages.h"

namespace check {
namespace {

constexpr std::uint64_t unset_bits = 0x7ff4'0000'5eed'5eedULL;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

void LintState::add(Severity severity, const std::string& file, std::size_t line,
                    std::size_t column, std::string message, std::string_view line_text,
                    std::string hint, const std::string& kind) {
  diagnostics.add(
      {severity, file, line, column, std::move(message), std::string(line_text), std::move(hint)},
      kind);
}

void LintState::end_with_report(int report, int unit, std::string place) {
  ending.kind = Outcome::Kind::report;
  ending.report = report;
  ending.unit = unit;
  ending.place = std::move(place);
}

void LintState::end_at_record(int report, int unit, std::size_t record) {
  end_with_report(report, unit, {});
  ending.weather_record = record;
  ending.daily_records = daily_records;
}

void LintState::warn_byte_order_mark(const FoundFile& found) {
  ByteLines lines = opens.lines(found);
  const auto first = lines.next_line();
  if (!first || !first->starts_with("\xEF\xBB\xBF")) return;
  add(Severity::warning, found.name, 1, 1, std::string(messages::byte_order_mark), *first,
      std::string(messages::byte_order_mark_hint));
}

void LintState::warn_decimal_commas(const std::string& file, std::size_t number,
                                    std::string_view line, std::size_t from, std::size_t to) {
  to = std::min(to, line.size());
  for (std::size_t i = from + 1; i + 1 < to; ++i) {
    if (line[i] != ',' || !is_digit(line[i - 1]) || !is_digit(line[i + 1])) continue;
    std::size_t start = i - 1;
    while (start > from && (is_digit(line[start - 1]) || line[start - 1] == '.')) --start;
    std::size_t end = i + 1;
    while (end < to && (is_digit(line[end]) || line[end] == '.')) ++end;
    add(Severity::warning, file, number, i + 1,
        quoted(line.substr(start, end - start)) + " is read as two values", line,
        std::string(messages::decimal_comma_hint), "decimal comma");
  }
}

std::string read_only_reason(const FoundFile& found) {
  if (found.shared_with)
    return "this file is also unit " + std::to_string(found.holder) +
           "'s, which keeps it from being written";
  return "this file may only be read";
}

std::string ends_here(int report, int unit) {
  std::string text = "; the run ends here with report " + std::to_string(report) + " on unit " +
                     std::to_string(unit);
  if (unit == 25) text += ", the scratch file that stages this record";
  return text;
}

double unset() { return std::bit_cast<double>(unset_bits); }
bool is_unset(double v) { return std::bit_cast<std::uint64_t>(v) == unset_bits; }

std::string number_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  std::array<char, 32> text;
  auto end = std::to_chars(text.data(), text.data() + text.size(), v).ptr;
  return std::string(text.data(), end);
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string join(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? " and " : ", ";
    text += words[i];
  }
  return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_value_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

std::string_view token_at(std::string_view line, std::size_t at, std::size_t from) {
  at = std::min(at, line.size());
  std::size_t start = at;
  while (start > from && !is_value_separator(line[start - 1])) --start;
  std::size_t end = at;
  while (end < line.size() && !is_value_separator(line[end])) ++end;
  if (end == start && end < line.size()) ++end;  // the separator itself is the fault
  return line.substr(start, end - start);
}

std::string fault_message(int report, std::string_view token) {
  // A token may run on for a whole line of any length; its start tells enough.
  constexpr std::size_t longest_shown = 40;
  const std::string shown = token.size() > longest_shown
                                ? std::string(token.substr(0, longest_shown)) + "..."
                                : std::string(token);
  if (report == 64) return quoted(shown) + " cannot be read as a number";
  return quoted(shown) + " is not a number";
}

std::string fault_hint(int report, std::string_view token, bool heading_possible) {
  if (token.find(';') != std::string_view::npos) return std::string(messages::semicolon_hint);
  if (report == 64) {
    if (!token.empty() && (token[0] == '\'' || token[0] == '"'))
      return std::string(messages::quoted_text_hint);
    char first = token.empty() ? ' ' : token[0] == '.' && token.size() > 1 ? token[1] : token[0];
    if (first == 'T' || first == 'F' || first == 't' || first == 'f')
      return std::string(messages::logical_value_hint);
    return std::string(messages::out_of_range_hint);
  }
  bool digits = false, letters = false;
  for (char c : token) {
    digits = digits || is_digit(c);
    letters = letters || is_letter(c);
  }
  if (letters && !digits && heading_possible) return std::string(messages::heading_hint);
  if (letters) return std::string(messages::letter_hint);
  return std::string(messages::number_hint);
}

}  // namespace check
