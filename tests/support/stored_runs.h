// The stored runs below tests/stored/<case>/: a run/ directory as the run
// found it, the args line it was given, and what it left in expected/.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace testing_support {

// Every case directory below `root` that holds an args file, in name order.
inline std::vector<std::filesystem::path> stored_cases(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> cases;
  if (!std::filesystem::is_directory(root)) return cases;
  for (const auto& entry : std::filesystem::directory_iterator(root))
    if (std::filesystem::is_regular_file(entry.path() / "args")) cases.push_back(entry.path());
  std::sort(cases.begin(), cases.end());
  return cases;
}

// The one argument the stored run was given, without the args file's line end.
inline std::string stored_argument(const std::filesystem::path& stored) {
  std::string text = read_file(stored / "args");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The working directory as the stored run found it, made at `cwd`: a case
// whose run/ holds .no-output-directory is run without an output/ directory.
inline void prepare_working_directory(const std::filesystem::path& stored,
                                      const std::filesystem::path& cwd) {
  std::filesystem::copy(stored / "run", cwd, std::filesystem::copy_options::recursive);
  if (std::filesystem::exists(cwd / ".no-output-directory"))
    std::filesystem::remove(cwd / ".no-output-directory");
  else
    std::filesystem::create_directories(cwd / "output");
}

}  // namespace testing_support
