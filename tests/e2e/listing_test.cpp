// Listing details that only unusual inputs show.
#include "tests/e2e/program_fixture.h"

namespace e2e {
namespace {

using Listing = ProgramRun;

TEST_F(Listing, LongListingNameIsCutToFortyColumnsInTheFirstLine) {
  const std::string name = "output/" + std::string(30, 'n') + ".out";  // 41 characters
  // The project file names all three files itself, so the listing can be given a name of any
  // length.
  write("run.prj", "in =p.in\nmet=w.met\nout=" + name + "\n");
  write("p.in", loam_option1);
  write("w.met", "");
  auto result = run({"run.prj"});
  EXPECT_EQ(result.exit_status, 0);
  // Keeps the text up to and including the first CRLF; the 2 is the length of that line end.
  const std::string first = read(name).substr(0, read(name).find("\r\n") + 2);
  // Of the 41 characters the final "t" is lost, so the name shown ends in ".ou"; nine blanks still
  // separate it from the program's title.
  EXPECT_EQ(first,
            "File: " + name.substr(0, 40) + std::string(9, ' ') + "TOPMOIST v0.7, 11/2022\r\n");
}

TEST_F(Listing, TotalAvailableWaterTooWideIsStarredAndTheRunFinishes) {
  // TAW = 1000 x 1.0 x 100 m = 100000 mm, too wide for F8.2.
  auto result = run7("-1 0.9 1.0 0.0\n100 0.5 0\n1\n", quiet_day());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  ListingValues values;
  values.soil = "         User";
  values.FC = "    1.000";
  values.WP = "    0.000";
  values.OI = "    0.900";
  values.Zr = "  100.00";
  // 100000.00 needs nine characters and the field has eight, so it is filled with asterisks.
  values.TAW = "********";
  values.H = "    0.00";
  EXPECT_EQ(read("output/run7.out"),
            listing_first_line("output/run7.out") + listing_inputs(values));
  // The overflow is confined to the listing: water content still comes out as (100000 - 10000) /
  // 100000 = 0.900.
  EXPECT_EQ(read("output/run7.met"), record("2024001      0.00      0.00       0.0      200.       "
                                            "0.0     45.00     0.900     0.000"));
}

}  // namespace
}  // namespace e2e
