/*
 * Gives the checker's passes a shared state, built from a finished dry run and the system it ran
 * on. Through it a pass looks up a unit's name, path and report, reads the file again and adds
 * findings; free helpers word those findings. A lookup goes from unit number to table slot to the
 * dry run's outcome. Handles of reopened files stay open until the state is destroyed, so a line
 * reader must not outlive the state, nor the state the dry run and system it refers to.
 */
#include "tools/check/lint.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tools/check/messages.h"
#include "tools/check/paths.h"

namespace topmoist::check {
namespace {

// The exponent bits are all set and the fraction is not zero, which makes a NaN; the top fraction
// bit is clear, which marks it as signalling.
constexpr std::uint64_t unset_bits = 0x7ff4'0000'5eed'5eedULL;

// ASCII only, so the bytes of a UTF-8 character count as no letter, whatever the locale.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// `system_` is declared before `units_`, so the reference is bound by the time `units_` is built
// from it.
LintState::LintState(const DryRun& dry_run, system::OperatingSystem& system)
    : dry(dry_run), system_(system), units_(system_) {}

LintState::~LintState() {
  for (const system::FileHandle handle : open_)
    static_cast<void>(system_.close_file(handle));  // only read
}

// The line text is copied into the finding, so a pass may hand over a view of a line it is about
// to leave.
void LintState::add(Severity severity, const std::string& file, std::size_t line,
                    std::size_t column, std::string message, std::string_view line_text,
                    std::string hint, const std::string& kind) {
  diagnostics.add(
      {severity, file, line, column, std::move(message), std::string(line_text), std::move(hint)},
      kind);
}

std::optional<std::size_t> slot_of(int unit) {
  for (const run::FileSlot& file : run::file_slots)
    if (units::unit_number(file.unit) == unit) return file.slot;
  return std::nullopt;
}

// The unit must be the project file's or have a slot: `value()` throws for another, such as a
// scratch file's. `path_of` has the same rule.
std::string LintState::name_of(int unit) const {
  if (unit == project_unit) return project_name;
  return dry.outcome.names.at(slot_of(unit).value());
}

std::string LintState::path_of(int unit) const {
  if (unit == project_unit) return units_.resolve(project_name);
  return dry.outcome.paths.at(slot_of(unit).value());
}

const OpenedFile* LintState::opened(int unit) const {
  // Until the run has named its files, its table of paths is not consulted; the project file
  // stands outside that table.
  if (unit != project_unit && !dry.outcome.files_named) return nullptr;
  const std::string path = path_of(unit);
  return path.empty() ? nullptr : dry.file(path);
}

// Points into the dry run's outcome. It is null when the run ended in another way or its report
// was about another unit.
const units::RaisedReport* LintState::report_on(int unit) const {
  const run::RunOutcome& outcome = dry.outcome;
  if (outcome.ending != run::RunOutcome::Ending::report || outcome.report.unit != unit)
    return nullptr;
  return &outcome.report;
}

std::optional<ByteLines> LintState::lines_of(const std::string& path) {
  using system::Access;
  const system::Result<system::OpenFile> file =
      system_.open_file(seen_by_system(path), false, Access::read_only_no_wait);
  if (!file.ok()) return std::nullopt;
  // The handle is noted before the reader is made, so the destructor closes it whatever the pass
  // does with the lines. Each call opens the file anew and starts at its first byte.
  open_.push_back(file.value().handle);
  system::OperatingSystem& system = system_;
  const system::FileHandle handle = file.value().handle;
  // The reader holds the system and the handle, not this object, but the handle is good only until
  // this object closes it. A failed read gives 0 bytes rather than an error.
  return ByteLines([&system, handle](std::uint64_t offset, std::span<char> into) -> std::size_t {
    const system::Result<std::size_t> read = system.read_bytes(handle, true, offset, into);
    return read.ok() ? read.value() : 0;
  });
}

void LintState::warn_byte_order_mark(int unit) {
  std::optional<ByteLines> lines = lines_of(path_of(unit));
  if (!lines) return;
  const auto first = lines->next_line();
  if (!first || !first->starts_with("\xEF\xBB\xBF")) return;
  add(Severity::warning, name_of(unit), 1, 1, std::string(messages::byte_order_mark), *first,
      std::string(messages::byte_order_mark_hint));
}

bool LintState::said_utf16(int unit) {
  std::optional<ByteLines> lines = lines_of(path_of(unit));
  if (!lines) return false;
  // The start of the file is enough to judge by, so a long file is not read through.
  const std::string head = lines->head(64);
  const auto byte = [&head](std::size_t i) { return static_cast<unsigned char>(head[i]); };
  // The size is tested first, since `byte` indexes without a check of its own. The pairs are FF FE
  // for little-endian and FE FF for big-endian text.
  bool utf16 = head.size() >= 2 &&
               ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF));
  // Without a byte-order mark: every other byte NUL, the others not.
  if (!utf16 && head.size() >= 4) {
    std::size_t nul[2] = {0, 0};
    // Counts NULs at even and odd offsets apart: "1", NUL, "2", NUL gives 0 and 2, which is
    // little-endian UTF-16 of "12".
    for (std::size_t i = 0; i < head.size(); ++i) nul[i % 2] += head[i] == '\0' ? 1 : 0;
    const std::size_t half = head.size() / 2;
    // With an odd number of bytes the even offsets are one more: 5 bytes have 3 even and 2 odd
    // ones, hence the rounding up for `nul[0]`.
    utf16 = (nul[0] == 0 && nul[1] == half) || (nul[1] == 0 && nul[0] == (head.size() + 1) / 2);
  }
  if (!utf16) return false;
  // The run's report about the file, or about the staged record it read from it.
  const units::RaisedReport* report = report_on(unit == 2 ? 25 : unit);
  if (report == nullptr && unit == 2) report = report_on(2);
  // Only a file whose own report ended the run is an error; otherwise the run got past it and this
  // is a warning. Line and column 0 mean the whole file.
  add(report != nullptr ? Severity::error : Severity::warning, name_of(unit), 0, 0,
      std::string(messages::utf16) +
          (report != nullptr ? ends_here(report->number, report->unit) : std::string()),
      {}, std::string(messages::utf16_hint));
  return true;
}

void LintState::warn_carriage_returns(const std::string& file, std::size_t number,
                                      std::string_view line) {
  const std::size_t cr = line.find('\r');
  if (cr == std::string_view::npos) return;
  // Once a file is known to end lines with CR only, its further lines give nothing new.
  if (std::find(cr_only_files_.begin(), cr_only_files_.end(), file) != cr_only_files_.end()) return;
  // A second CR tells the cases apart: "a\rb\rc" is taken for a file of CR line ends and reported
  // at column 2, while "a\rb" has a stray CR.
  if (line.find('\r', cr + 1) != std::string_view::npos) {
    cr_only_files_.push_back(file);
    add(Severity::warning, file, number, cr + 1, std::string(messages::cr_only), line,
        std::string(messages::cr_only_hint));
    return;
  }
  add(Severity::warning, file, number, cr + 1, std::string(messages::cr_inside), line,
      std::string(messages::cr_inside_hint), "CR inside a line");
}

void LintState::warn_decimal_commas(const std::string& file, std::size_t number,
                                    std::string_view line, std::size_t from, std::size_t to) {
  to = std::min(to, line.size());
  // Starting one past `from` and stopping one short of `to` keeps both neighbours of the comma
  // inside the range. In "12,5" the comma is at offset 2, the quoted text is the whole "12,5" and
  // the column is 3.
  for (std::size_t i = from + 1; i + 1 < to; ++i) {
    if (line[i] != ',' || !is_digit(line[i - 1]) || !is_digit(line[i + 1])) continue;
    std::size_t start = i - 1;
    while (start > from && (is_digit(line[start - 1]) || line[start - 1] == '.')) --start;
    std::size_t end = i + 1;
    while (end < to && (is_digit(line[end]) || line[end] == '.')) ++end;
    // Between numbers with points ("1.10,0.00") the comma separates values,
    // as the run takes it.
    const std::string_view left = line.substr(start, i - start);
    const std::string_view right = line.substr(i + 1, end - i - 1);
    if (left.find('.') != std::string_view::npos || right.find('.') != std::string_view::npos)
      continue;
    add(Severity::warning, file, number, i + 1,
        quoted(line.substr(start, end - start)) + " is read as two values", line,
        std::string(messages::decimal_comma_hint), "decimal comma");
  }
}

// Held files are matched by identity, not by path, so two names of one file are found as well. If
// no holder turns up, the general reason stands.
std::string read_only_reason(const LintState& state, int unit) {
  const OpenedFile* file = state.opened(unit);
  if (file != nullptr && file->held_by_other) {
    // The earliest other unit on the same file, as the run opened them.
    for (const run::FileSlot& slot : run::file_slots) {
      const int holder = units::unit_number(slot.unit);
      const OpenedFile* other = state.opened(holder);
      if (holder != unit && other != nullptr && other->identity == file->identity)
        return "this file is also unit " + std::to_string(holder) +
               "'s, which keeps it from being written";
    }
  }
  return "this file may only be read";
}

std::string outside_range(const model::PlausibleRange& range, double value) {
  return std::string(range.name) + " " + number_text(value) + " lies outside " +
         number_text(range.low) + " to " + number_text(range.high) +
         (range.unit.empty() ? "" : " " + std::string(range.unit));
}

// The comparison is false for a NaN too, which therefore gets no hint.
std::string_view outside_range_hint(const model::PlausibleRange& range, double value) {
  return value > range.high ? range.hint : std::string_view();
}

// Starts with a semicolon because it is appended to a finished message.
std::string ends_here(int report, int unit) {
  std::string text = "; the run ends here with report " + std::to_string(report) + " on unit " +
                     std::to_string(unit);
  if (unit == 25) text += ", the scratch file that stages this record";
  return text;
}

double unset() { return std::bit_cast<double>(unset_bits); }
// Compares bits because a NaN equals nothing, itself included. Arithmetic on the marker may set
// its quiet bit, after which it no longer matches, so it should only be stored and compared.
bool is_unset(double v) { return std::bit_cast<std::uint64_t>(v) == unset_bits; }

std::string number_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  // The shortest text that reads back as the same double takes at most 24 characters, so 32 hold
  // it and the error code needs no look.
  std::array<char, 32> text;
  auto end = std::to_chars(text.data(), text.data() + text.size(), v).ptr;
  return std::string(text.data(), end);
}

std::string quoted(std::string_view text) { return "\"" + escaped(text) + "\""; }

std::string join(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Only the last word gets " and ": with three words the second is led by a comma, the third by
    // " and ".
    if (i > 0) text += i + 1 == words.size() ? " and " : ", ";
    text += words[i];
  }
  return text;
}

std::optional<double> number_in(std::string_view token) {
  std::string text(token);
  // `strtod` knows no D exponent: 1D-3 is turned into 1E-3 and gives 0.001.
  for (char& c : text)
    if (c == 'D' || c == 'd') c = 'E';
  // For empty text `strtod` stops at the end without reading, which the test below would take for
  // a 0.
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_value_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

// In "1.0 abc 3" offset 5 gives "abc". An offset just behind a token gives that token, and one at
// or past the line's end is cut back to it.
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

// The first match wins, from the most telling sign to the most general, so the order matters: "NA"
// would otherwise be taken for a heading or a stray letter.
std::string fault_hint(int report, std::string_view token, bool heading_possible) {
  if (token.find(';') != std::string_view::npos) return std::string(messages::semicolon_hint);
  if (token == "NA" || token == "na" || token == "-" || token == "?")
    return std::string(messages::no_missing_value_code_hint);
  if (report == 64) {
    if (!token.empty() && (token[0] == '\'' || token[0] == '"'))
      return std::string(messages::quoted_text_hint);
    // Looks past one leading point, so ".true." is judged by its "t"; a lone "." stays as it is.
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

}  // namespace topmoist::check
