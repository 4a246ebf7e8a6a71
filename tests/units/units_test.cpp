/*
 * Checks the two steps from a blank-padded name field to a usable path: file_name_text trims the
 * field, and resolve_path joins the name to a working directory and folds its steps. Both are
 * tested on plain strings, so none of the paths has to exist.
 */
#include <gtest/gtest.h>

#include <string>

#include "system/platform.h"
#include "units/units.h"

namespace {

using namespace std::string_literals;

TEST(FileNameText, DropsLeadingBlanksAndTrailingBlanksOrNuls) {
  // The s suffix keeps NULs inside a literal, which would otherwise end at the first one. Blanks
  // and NULs may alternate at the end and are all dropped.
  struct Case {
    std::string fixed;
    std::string name;
  } cases[] = {
      {"inputs/run7.in " + std::string(60, ' '), "inputs/run7.in"},
      {" inputs/a.in    ", "inputs/a.in"},
      {std::string(75, ' '), ""},
      {std::string(75, '\0'), ""},
      {" \0 \0  \0"s, ""},
      {"run 7.in \0 \0"s, "run 7.in"},  // blanks inside stay
      {"\trun.in ", "\trun.in"},        // only blanks lead away
      {"abc\0def \0 "s, "abc\0def"s},   // a NUL inside is part of the name
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(topmoist::units::file_name_text(c.fixed), c.name) << c.fixed;
}

TEST(ResolvePath, MakesAbsolutePathsWithStepsFolded) {
  // Backslashes separate steps like slashes, and a leading one makes the name absolute. Steps
  // above the root stay there: four ".." from /work/case give /x.in. Doubled and trailing slashes
  // vanish.
  struct Case {
    std::string name;
    std::string working_directory;
    std::string path;
  } cases[] = {
      {"inputs/run7.in", "/work", "/work/inputs/run7.in"},
      {"inputs\\run7.in", "/work", "/work/inputs/run7.in"},
      {"./inputs/../output/run7.out", "/work/case", "/work/case/output/run7.out"},
      {"../../../../x.in", "/work/case", "/x.in"},
      {"/data//a/./b/../c.in", "/work", "/data/a/c.in"},
      {"\\data\\c.in", "/work", "/data/c.in"},
      {"output/", "/", "/output"},
      {"..", "/", "/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(topmoist::system::resolve_path(c.name, c.working_directory), c.path) << c.name;
}

TEST(ResolvePath, KeepsPathsLongerThanTheOldLimit) {
  // The name has 200 + 1 + 200 = 401 characters, and the path 404.
  std::string name = std::string(200, 'd') + "/" + std::string(200, 'f');
  EXPECT_EQ(topmoist::system::resolve_path(name, "/w"), "/w/" + name);
}

}  // namespace
