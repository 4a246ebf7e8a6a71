#include "tests/support/run_directory.h"

namespace testing_support {

namespace fs = std::filesystem;

RunDirectory::RunDirectory() {
  fs::create_directories(dir() / "inputs");
  fs::create_directories(dir() / "output");
  fs::create_directories(scratch());
}

void RunDirectory::write(const std::string& relative, const std::string& bytes) const {
  write_file(dir() / relative, bytes);
}

std::string RunDirectory::read(const std::string& relative) const {
  return read_file(dir() / relative);
}

bool RunDirectory::exists(const std::string& relative) const {
  return fs::exists(dir() / relative);
}

void RunDirectory::write_inputs(const std::string& base, const std::string& parameters,
                                const std::string& weather) const {
  write("inputs/" + base + ".in", parameters);
  write("inputs/" + base + ".met", weather);
}

ProcessOptions RunDirectory::options() const {
  ProcessOptions options;
  options.cwd = dir();
  options.env["TOPMOIST_SCRATCH_DIR"] = scratch().string();
  return options;
}

bool RunDirectory::prepare_for_another_user(ProcessOptions& options,
                                            const std::vector<std::string*>& programs) const {
  for (const fs::path& folder : {dir(), dir() / "inputs", dir() / "output", scratch()})
    fs::permissions(folder, fs::perms::all);
  if (!others_can_enter(dir())) return false;
  options.user_id = 65534;
  for (std::string* program : programs) *program = copy_for_other_users(*program, dir() / "bin");
  return true;
}

void RunDirectory::expect_no_scratch_left() const {
  EXPECT_TRUE(fs::is_empty(scratch())) << "a scratch file was left behind";
}

}  // namespace testing_support
