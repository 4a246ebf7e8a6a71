/*
 * Checks how the daily output's name is made from the listing's name: the last extension gives way
 * to .met, and blanks or NULs around the name do not count. Names go in and come out as
 * fixed-width FileName values, so both sides of a comparison pass through as_text.
 */
#include "run/setup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The whole width is filled first and the text laid over it, so a short text is padded with `fill`
// and a long one is cut at the width.
topmoist::run::FileName name_of(std::string text, char fill = ' ') {
  topmoist::run::FileName name;
  name.fill(fill);
  std::copy_n(text.begin(), std::min(text.size(), name.size()), name.begin());
  return name;
}

TEST(DailyOutputName, FollowsTheListingWithTheExtensionMet) {
  struct Case {
    std::string listing, expected;
  };
  const Case cases[] = {
      {"output/dummy.out", "output/dummy.met"},
      {"  output/run.lst  ", "output/run.met"},  // leading and trailing blanks dropped
      {"out.d/run", "out.d/run.met"},            // a point in a directory is no extension
      {"out.d\\run", "out.d\\run.met"},
      {"a.b.c", "a.b.met"},  // only the last extension goes
      {"noext", "noext.met"},
      {"", ".met"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(topmoist::run::as_text(topmoist::run::daily_output_name_for(name_of(c.listing))),
              std::string(topmoist::run::as_text(name_of(c.expected))))
        << c.listing;
  }
}

TEST(DailyOutputName, TrailingNulsAreNotPartOfTheNameAndResultIsCut) {
  EXPECT_EQ(topmoist::run::as_text(topmoist::run::daily_output_name_for(name_of("x.out", '\0'))),
            std::string(topmoist::run::as_text(name_of("x.met"))));
  // The expected result is the bare 75 characters, with no part of the extension.
  const std::string long_name(75, 'n');  // no extension: ".met" would make 79 characters
  EXPECT_EQ(topmoist::run::as_text(topmoist::run::daily_output_name_for(name_of(long_name))),
            long_name);
}

}  // namespace
