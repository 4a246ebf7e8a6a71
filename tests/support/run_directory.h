// A run's working directory in a temporary directory, for the suites that run
// the program (as a process or in this process) or the checker on files: the
// inputs/ and output/ that the names of a base-name run lead to, and a
// scratch/ of its own, which every run must leave empty.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace testing_support {

class RunDirectory {
 public:
  RunDirectory();

  const std::filesystem::path& dir() const { return temp_.path(); }
  std::filesystem::path scratch() const { return dir() / "scratch"; }
  void write(const std::string& relative, const std::string& bytes) const;
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  std::string absolute(const std::string& relative) const { return (dir() / relative).string(); }
  // The parameter and weather files of a run on base name `base`.
  void write_inputs(const std::string& base, const std::string& parameters,
                    const std::string& weather) const;
  // A process started in the directory, with its scratch files in scratch/.
  ProcessOptions options() const;
  // Fails the test where a run left a scratch file behind.
  void expect_no_scratch_left() const;
  // For a run as user 65534, whom the permissions of root's files stop: the
  // directory and its inputs/, output/ and scratch/ opened to every user, and
  // each of `programs` replaced by a copy that user may reach and run (the
  // build tree may lie in a private clone). False where that user cannot
  // enter the directory at all, and the case must be skipped.
  bool prepare_for_another_user(ProcessOptions& options,
                                const std::vector<std::string*>& programs) const;

 private:
  TempDir temp_;
};

// A test on a run in a working directory of its own. `Result` is what the
// suite's way of running the program gives back.
template <class Result>
class RunTest : public ::testing::Test, protected RunDirectory {
 protected:
  virtual Result run(const std::vector<std::string>& arguments) = 0;

  // A run on base name "run7" with the given parameter and weather files.
  Result run7(const std::string& parameters, const std::string& weather) {
    write_inputs("run7", parameters, weather);
    return run({"run7"});
  }
};

}  // namespace testing_support
