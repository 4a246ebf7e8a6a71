#include "tools/check/parameter_places.h"

namespace topmoist::check {
namespace {

// A file this long is no parameter file the places are worth finding in.
constexpr std::size_t longest_file = 1000;

struct Token {
  std::size_t column;
  std::string_view text;
};

// The tokens of a line, or nothing where the line holds what makes the
// places uncertain.
std::optional<std::vector<Token>> tokens_of(std::string_view line) {
  std::vector<Token> tokens;
  bool comma = true;  // a comma before the first token is a null value
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == ',') {
      if (comma) return std::nullopt;
      comma = true;
      ++i;
      continue;
    }
    if (c == '/') return std::nullopt;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',' &&
           line[i] != '/') {
      if (line[i] == '*') return std::nullopt;
      ++i;
    }
    tokens.push_back({start + 1, line.substr(start, i - start)});
    comma = false;
  }
  return tokens;
}

}  // namespace

const ValuePlace* ParameterPlaces::find(std::string_view name) const {
  if (!known) return nullptr;
  for (const PlacedRead& read : reads)
    for (std::size_t i = 0; i < read.names.size() && i < read.places.size(); ++i)
      if (read.names[i] == name) return &read.places[i];
  return nullptr;
}

ParameterPlaces find_parameter_places(ByteLines& lines, bool user_soil) {
  ParameterPlaces found;
  found.reads = {
      {user_soil ? std::vector<std::string_view>{"soil type", "OI", "FC", "WP"}
                 : std::vector<std::string_view>{"soil type"},
       {},
       {}},
      {{"Zr", "pfrac", "H"}, {}, {}},
      {{"iFM"}, {}, {}},
  };
  std::size_t read = 0;
  while (read < found.reads.size()) {
    const auto line = lines.next_line();
    if (!line) break;
    if (lines.line_number() > longest_file) return {};
    const auto tokens = tokens_of(*line);
    if (!tokens) return {};
    PlacedRead& current = found.reads[read];
    for (std::size_t t = 0; t < tokens->size(); ++t) {
      const Token& token = (*tokens)[t];
      ValuePlace place{lines.line_number(), token.column, std::string(token.text),
                       std::string(*line)};
      if (current.places.size() < current.names.size()) {
        current.places.push_back(std::move(place));
        continue;
      }
      current.rest = std::move(place);
      break;
    }
    // A read that has its values ends with this line; the next starts on the next.
    if (current.places.size() == current.names.size()) ++read;
  }
  found.known = true;
  return found;
}

}  // namespace topmoist::check
