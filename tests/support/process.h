// Runs a program in a working directory and captures everything it leaves:
// standard output, standard error and the exit status, all as bytes.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
  std::string out;
  std::string err;
  int exit_status = -1;   // -1 when ended by a signal
  int signal = 0;
};

struct ProcessOptions {
  std::filesystem::path cwd;
  std::map<std::string, std::string> env;   // added to (or replacing) the inherited ones
  std::vector<std::string> unset_env;
};

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options);

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace testing_support
