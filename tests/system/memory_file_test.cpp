#include "system/memory_file.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using topmoist::system::MemoryFile;

std::string contents(const MemoryFile& file) {
  std::string bytes;
  std::array<char, 4> piece;
  for (;;) {
    const auto transfer = file.read(true, bytes.size(), piece);
    if (transfer.value() == 0) return bytes;
    bytes.append(piece.data(), transfer.value());
  }
}

// As a regular file: a write past the end leaves NULs in the gap, one inside
// overwrites, truncation cuts or extends, and reading stops at the end.
TEST(MemoryFile, AnswersAsARegularFile) {
  MemoryFile file;
  EXPECT_EQ(file.write(true, 0, "abcdef").value(), 6u);
  EXPECT_EQ(file.write(true, 8, "xy").value(), 2u);
  EXPECT_EQ(contents(file), std::string("abcdef\0\0xy", 10));
  EXPECT_EQ(file.write(true, 1, "BC").value(), 2u);
  EXPECT_EQ(file.write(false, 0, "!").value(), 1u);  // a stream write goes to the end
  EXPECT_EQ(contents(file), std::string("aBCdef\0\0xy!", 11));

  std::array<char, 8> into{};
  auto transfer = file.read(true, 9, into);
  EXPECT_EQ(std::string(into.data(), transfer.value()), "y!");
  EXPECT_EQ(file.read(true, 11, into).value(), 0u);
  EXPECT_EQ(file.read(true, 50, into).value(), 0u);
  EXPECT_EQ(file.read(false, 0, into).value(), 0u);

  file.truncate(3);
  EXPECT_EQ(contents(file), "aBC");
  file.truncate(5);
  EXPECT_EQ(contents(file), std::string("aBC\0\0", 5));
  file.clear();
  EXPECT_EQ(contents(file), "");
}

}  // namespace
