// The characters that pass for others, shown by their code point: each one's
// bytes are encoded here from the code point alone, so a wrong byte in the
// checker's table shows as a raw character or another code point.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/check/diagnostics.h"
#include "tools/check/lookalikes.h"

namespace {

std::string utf8(char32_t c) {
  std::string bytes;
  if (c < 0x800) {
    bytes += static_cast<char>(0xC0 | (c >> 6));
  } else {
    bytes += static_cast<char>(0xE0 | (c >> 12));
    bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  bytes += static_cast<char>(0x80 | (c & 0x3F));
  return bytes;
}

std::string code_point(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "<U+%04X>", static_cast<unsigned>(c));
  return text;
}

TEST(Lookalikes, EachIsShownByItsCodePointAmongPlainText) {
  for (const char32_t c : {0x00A0, 0x00AD, 0x2002, 0x2003, 0x2007, 0x2009, 0x200B, 0x200C, 0x200D,
                           0x200E, 0x2010, 0x2011, 0x2012, 0x2013, 0x2014, 0x2018, 0x2019, 0x201C,
                           0x201D, 0x202F, 0x2060, 0x2212, 0x2215, 0x3000, 0xFEFF}) {
    SCOPED_TRACE(code_point(c));
    EXPECT_EQ(topmoist::check::escaped("a" + utf8(c) + "\tb"), "a" + code_point(c) + "\\tb");
  }
  // Other characters outside ASCII are shown as they are: a degree sign, an e acute.
  EXPECT_EQ(topmoist::check::escaped("15\xC2\xB0"
                                     "C caf\xC3\xA9"),
            "15\xC2\xB0"
            "C caf\xC3\xA9");
}

TEST(Lookalikes, ThePlainNameIsTheOneMeant) {
  using topmoist::check::plain_name;
  EXPECT_EQ(plain_name("inputs/r.in\xC2\xA0"),
            "inputs/r.in");  // the blank the run drops at the end
  EXPECT_EQ(plain_name("\xE2\x80\x9Cinputs/r.in\xE2\x80\x9D"), "inputs/r.in");
  EXPECT_EQ(plain_name("r\xE2\x88\x92"
                       "1\xE2\x80\x8B.in"),
            "r-1.in");
  EXPECT_EQ(plain_name("my\xC2\xA0"
                       "field.in"),
            "my field.in");
}

}  // namespace
