// The real operating system's side of scratch files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/process.h"
#include "textio/platform.h"

namespace {

namespace fs = std::filesystem;

TEST(CreateScratchFile, MakesANewPrivateFileAndNeverTakesAnExistingName) {
  testing_support::TempDir dir;
  auto system = textio::platform::native_system();
  const std::string taken = (dir.path() / "tpm1.tmp").string();
  testing_support::write_file(taken, "someone else's");

  auto refused = system->create_scratch_file(taken);
  EXPECT_FALSE(refused.handle.valid());
  EXPECT_TRUE(refused.name_taken);
  EXPECT_EQ(testing_support::read_file(taken), "someone else's");

  const std::string fresh = (dir.path() / "tpm2.tmp").string();
  auto created = system->create_scratch_file(fresh);
  ASSERT_TRUE(created.handle.valid());
  EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  system->close_file(created.handle);

  // A directory that is not there: a refusal, but not for a taken name.
  auto missing = system->create_scratch_file((dir.path() / "no/tpm3.tmp").string());
  EXPECT_FALSE(missing.handle.valid());
  EXPECT_FALSE(missing.name_taken);
}

}  // namespace
