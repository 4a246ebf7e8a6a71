#include "tools/check/diagnostics.h"

#include "units/reports.h"

namespace check {
namespace {

std::string_view severity_word(Severity severity) {
  switch (severity) {
    case Severity::error: return "error";
    case Severity::warning: return "warning";
    default: return "note";
  }
}

// Control bytes would move the caret on a terminal, so they show as "?"
// (a tab as one blank): the caret then stands under the byte it means.
std::string shown_line(std::string_view text) {
  constexpr std::size_t longest = 120;  // the run reads no further than column 107
  std::string shown;
  for (std::size_t i = 0; i < text.size() && i < longest; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    shown.push_back(c == '\t' ? ' ' : (c < 32 || c == 127) ? '?' : static_cast<char>(c));
  }
  if (text.size() > longest) shown += "...";
  return shown;
}

std::string plural(std::size_t count, std::string_view word) {
  return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

// The report's text up to its unit: "file not found", "input conversion error".
std::string report_words(int number) {
  std::string_view text = textio::ReportCatalogue::entry(number).text;
  return std::string(text.substr(0, text.find(", unit")));
}

}  // namespace

void Diagnostics::add(Diagnostic diagnostic, const std::string& kind) {
  ++counts_[static_cast<int>(diagnostic.severity)];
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
  for (const auto& [kind, left] : left_out_) {
    text += "topmoist-check: note: " + std::to_string(left.second) + " more " +
            std::string(severity_word(left.first)) + (left.second == 1 ? "" : "s") +
            " of the kind \"" + kind + "\" not shown\n";
  }
  return text;
}

std::string format_diagnostic(const Diagnostic& d) {
  std::string text = d.file.empty() ? std::string("topmoist-check") : d.file;
  if (d.line > 0) {
    text += ":" + std::to_string(d.line);
    if (d.column > 0) text += ":" + std::to_string(d.column);
  }
  text += ": " + std::string(severity_word(d.severity)) + ": " + d.message + "\n";
  if (d.line > 0 && (!d.line_text.empty() || d.column > 0)) {
    const std::string number = std::to_string(d.line);
    const std::string margin(number.size() + 1, ' ');
    text += " " + number + " | " + shown_line(d.line_text) + "\n";
    if (d.column > 0) text += margin + " | " + std::string(d.column - 1, ' ') + "^\n";
  }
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
    case Outcome::Kind::unforeseen:
      return "the run's end cannot be foreseen: " + o.place +
             " is not a regular file, and only the run reads it";
    case Outcome::Kind::report: break;
  }
  std::string line = "the run will end with report " + std::to_string(o.report) + " (" +
                     report_words(o.report) + ") on unit " + std::to_string(o.unit);
  if (o.weather_record > 0) {
    line += " at weather record " + std::to_string(o.weather_record) + ", after " +
            plural(o.daily_records, "daily record");
  } else if (!o.place.empty()) {
    line += " " + o.place;
  }
  return line;
}

}  // namespace check
