// The steps of a path name, as both platforms read them: "/" and "\" both
// separate, and "." and ".." are folded away.
#pragma once

#include <string_view>
#include <vector>

namespace topmoist::system {

bool is_path_separator(char c);

// Adds the steps of `text` to `steps`: "." is dropped, ".." removes the step
// before it (never one above the start).
void fold_path_steps(std::vector<std::string_view>& steps, std::string_view text);

}  // namespace topmoist::system
