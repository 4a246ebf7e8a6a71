// The real operating system's side of scratch files, and what it tells of a
// name without opening it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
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
  auto system = topmoist::system::native_system();
  const std::string taken = (dir.path() / "tpm1.tmp").string();
  testing_support::write_file(taken, "someone else's");

  const auto scratch = system->create_scratch_file(taken);
  ASSERT_TRUE(scratch.ok());
  const topmoist::system::ScratchFile& created = scratch.value();
  EXPECT_FALSE(created.named);
  EXPECT_EQ(testing_support::read_file(taken), "someone else's");
  std::vector<fs::path> entries(fs::directory_iterator(dir.path()), fs::directory_iterator());
  EXPECT_EQ(entries, std::vector<fs::path>{taken});
  const fs::path held = "/proc/self/fd/" + std::to_string(created.handle.value);
  EXPECT_EQ(fs::status(held).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(system->write_bytes(created.handle, true, 0, "staged").value(), 6u);
  char back[6] = {};
  ASSERT_EQ(system->read_bytes(created.handle, true, 0, back).value(), 6u);
  EXPECT_EQ(std::string_view(back, 6), "staged");
  EXPECT_TRUE(system->close_file(created.handle).ok());

  // A directory that is not there: a refusal, but not for a taken name.
  const auto missing = system->create_scratch_file((dir.path() / "no/tpm3.tmp").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().refusal, topmoist::system::Refusal::already_exists);
}

// The checker tells a missing directory, a pipe, a link that leads nowhere
// and a link loop apart by these answers, and the study lists its fields.
TEST(FileKind, TellsWhatANameHoldsAndWhereALinkLeads) {
  testing_support::TempDir dir;
  auto system = topmoist::system::native_system();
  using topmoist::system::FileKind;
  const auto at = [&dir](const char* name) { return (dir.path() / name).string(); };
  testing_support::write_file(at("file.in"), "4\n");
  fs::create_directory(at("folder"));
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  fs::create_symlink("nowhere", at("dangling"));
  fs::create_symlink("folder", at("to_folder"));
  fs::create_symlink("loop", at("loop"));
  const struct {
    const char* name;
    FileKind kind;
    std::optional<std::string> target;
  } cases[] = {
      {"file.in", FileKind::regular, std::nullopt},
      {"folder", FileKind::directory, std::nullopt},
      {"pipe", FileKind::special, std::nullopt},
      {"absent", FileKind::missing, std::nullopt},
      {"file.in/under", FileKind::missing, std::nullopt},
      {"dangling", FileKind::missing, "nowhere"},
      {"to_folder", FileKind::directory, "folder"},
      {"loop", FileKind::link_loop, "loop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(system->file_kind(at(c.name)), c.kind);
    const auto target = system->link_target(at(c.name));
    EXPECT_EQ(target.ok() ? std::optional(target.value()) : std::nullopt, c.target);
  }

  auto entries = system->read_directory(dir.path().string());
  ASSERT_TRUE(entries.ok());
  std::vector<std::string> names;
  while (auto name = entries.value()->next()) names.push_back(*name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dangling", "file.in", "folder", "loop", "pipe",
                                             "to_folder"}));
  const auto absent = system->read_directory(at("absent"));
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.error().code, ENOENT);
}

}  // namespace
