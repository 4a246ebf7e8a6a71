/*
 * Splits a path into steps that are views into the caller's text, which must outlive them.
 */
#include "system/path_steps.h"

namespace topmoist::system {

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

void fold_path_steps(std::vector<std::string_view>& steps, std::string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !is_path_separator(text[end])) ++end;
    std::string_view step = text.substr(start, end - start);
    if (step == "..") {
      // May also remove a step from an earlier call; "a/../../b" on an empty list leaves only "b".
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    start = end + 1;
  }
}

}  // namespace topmoist::system
