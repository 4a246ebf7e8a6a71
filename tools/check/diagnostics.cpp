/*
 * Turns the checker's findings into the text it prints: compiler-style diagnostics and one
 * sentence that foretells the run's end. Findings enter through add, which counts them and keeps
 * or merely tallies them by kind; text then renders the kept ones in order of arrival, followed by
 * a note for each kind that overflowed. File names and source lines pass through escaped, and the
 * caret's indent is measured on that same escaped form, so the two must change together.
 */
#include "tools/check/diagnostics.h"

#include <algorithm>

#include "tools/check/lookalikes.h"
#include "units/reports.h"

namespace topmoist::check {
namespace {

std::string_view severity_word(Severity severity) {
  switch (severity) {
    case Severity::error: return "error";
    case Severity::warning: return "warning";
    default: return "note";
  }
}

constexpr std::size_t longest_shown = 120;  // the run reads no further than column 107

std::string shown_line(std::string_view text) {
  std::string shown = escaped(text.substr(0, std::min(text.size(), longest_shown)));
  if (text.size() > longest_shown) shown += "...";
  return shown;
}

// The caret stands under the byte it means, after the escapes before it; a
// column past the line's end stands as far past it.
std::string caret_indent(const Diagnostic& d) {
  // Needs a column of at least 1, as 0 would wrap around. For a tab between a and b, column 3
  // gives two bytes before it, shown as three characters, so the caret is indented by three.
  const std::size_t before = d.column - 1;
  const std::string_view lead =
      std::string_view(d.line_text)
          .substr(0, std::min({before, d.line_text.size(), longest_shown}));
  return std::string(escaped(lead).size() + (before - lead.size()), ' ');
}

std::string plural(std::size_t count, std::string_view word) {
  return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

// The report's text up to its unit: "file not found", "input conversion error".
std::string report_words(int number) {
  std::string_view text = units::ReportCatalogue::entry(number).text;
  // With no ", unit" in the text, find gives npos and the whole text is kept.
  return std::string(text.substr(0, text.find(", unit")));
}

}  // namespace

void Diagnostics::add(Diagnostic diagnostic, const std::string& kind) {
  // Counted before the limit is applied, so count includes diagnostics that are not shown.
  ++counts_[static_cast<int>(diagnostic.severity)];
  // An empty kind is never limited. With a limit of 10, the eleventh of a kind is the first to be
  // left out.
  if (!kind.empty() && ++per_kind_[kind] > shown_per_kind) {
    auto& left = left_out_[kind];
    left.first = diagnostic.severity;
    ++left.second;
    return;
  }
  shown_.push_back(std::move(diagnostic));
}

int Diagnostics::count(Severity severity) const { return counts_[static_cast<int>(severity)]; }

std::string Diagnostics::text() const {
  std::string text;
  for (const Diagnostic& diagnostic : shown_) text += format_diagnostic(diagnostic);
  // These notes come in the map's order, sorted by kind, not in order of arrival.
  for (const auto& [kind, left] : left_out_) {
    text += "topmoist-check: note: " + std::to_string(left.second) + " more " +
            std::string(severity_word(left.first)) + (left.second == 1 ? "" : "s") +
            " of the kind \"" + kind + "\" not shown\n";
  }
  return text;
}

std::string escaped(std::string_view text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    // Unsigned, so that bytes from 128 up don't compare as negative and pass for control bytes.
    const auto byte = static_cast<unsigned char>(c);
    if (const Lookalike* character = lookalike_at(text, at)) {
      shown += "<" + std::string(character->code_point) + ">";
      // One less than the character's length, because the loop steps once more.
      at += character->bytes.size() - 1;
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (byte < 32 || byte == 127) {
      // Two hex digits, high half first: 127 gives 7 and 15, shown as \x7f.
      constexpr std::string_view digits = "0123456789abcdef";
      shown += "\\x";
      shown += digits[byte / 16];
      shown += digits[byte % 16];
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string format_diagnostic(const Diagnostic& d) {
  std::string text = d.file.empty() ? std::string("topmoist-check") : escaped(d.file);
  if (d.line > 0) {
    text += ":" + std::to_string(d.line);
    if (d.column > 0) text += ":" + std::to_string(d.column);
  }
  text += ": " + std::string(severity_word(d.severity)) + ": " + d.message + "\n";
  // An empty line is still printed when a column is given, so that the caret has a line to stand
  // under.
  if (d.line > 0 && (!d.line_text.empty() || d.column > 0)) {
    const std::string number = std::to_string(d.line);
    // As wide as the blank and the number above it, which keeps the bars aligned.
    const std::string margin(number.size() + 1, ' ');
    text += " " + number + " | " + shown_line(d.line_text) + "\n";
    if (d.column > 0) text += margin + " | " + caret_indent(d) + "^\n";
  }
  // Message and hint go out as given; only the file name and the line are escaped here.
  if (!d.hint.empty()) text += "  hint: " + d.hint + "\n";
  return text;
}

std::string outcome_line(const Outcome& o) {
  switch (o.kind) {
    case Outcome::Kind::finish:
      return "the run will finish: " + plural(o.daily_records, "daily record");
    case Outcome::Kind::usage: return "the run will end with its usage text (status 2)";
    case Outcome::Kind::message:
      return "the run will end with the message \"" + o.message + "\" (status 1)";
    case Outcome::Kind::unforeseen: return "the run's end cannot be foreseen: " + o.place;
    case Outcome::Kind::report: break;
  }
  std::string line = "the run will end with report " + std::to_string(o.report) + " (" +
                     report_words(o.report) + ") on unit " + std::to_string(o.unit);
  // A weather record takes precedence over a place.
  if (o.weather_record > 0) {
    line += " at weather record " + std::to_string(o.weather_record) + ", after " +
            plural(o.daily_records, "daily record");
  } else if (!o.place.empty()) {
    line += " " + o.place;
  }
  return line;
}

}  // namespace topmoist::check
