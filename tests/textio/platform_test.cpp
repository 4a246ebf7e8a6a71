// The real operating system's side of scratch files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "system/platform.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

// The scratch file has no name: a file holding the generated name is not
// touched, and nothing is left in the directory for anyone to find.
TEST(CreateScratchFile, MakesANewPrivateFileWithoutAName) {
  testing_support::TempDir dir;
  auto system = textio::platform::native_system();
  const std::string taken = (dir.path() / "tpm1.tmp").string();
  testing_support::write_file(taken, "someone else's");

  auto created = system->create_scratch_file(taken);
  ASSERT_TRUE(created.handle.valid());
  EXPECT_FALSE(created.named);
  EXPECT_EQ(testing_support::read_file(taken), "someone else's");
  std::vector<fs::path> entries(fs::directory_iterator(dir.path()), fs::directory_iterator());
  EXPECT_EQ(entries, std::vector<fs::path>{taken});
  const fs::path held = "/proc/self/fd/" + std::to_string(created.handle.value);
  EXPECT_EQ(fs::status(held).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(system->write_bytes(created.handle, true, 0, "staged").count, 6u);
  char back[6] = {};
  ASSERT_EQ(system->read_bytes(created.handle, true, 0, back).count, 6u);
  EXPECT_EQ(std::string_view(back, 6), "staged");
  system->close_file(created.handle);

  // A directory that is not there: a refusal, but not for a taken name.
  auto missing = system->create_scratch_file((dir.path() / "no/tpm3.tmp").string());
  EXPECT_FALSE(missing.handle.valid());
  EXPECT_FALSE(missing.name_taken);
}

}  // namespace
