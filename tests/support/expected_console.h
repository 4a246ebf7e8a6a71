// The exact console and listing texts the program promises, built piece by
// piece from its columns (not captured from the program), for every suite
// that compares a run's bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace expected_console {

// The leading blank belongs to the text, so list_line() is one blank and list_line(" ") is two
// before the line end. The suites compare bytes, so the two are not interchangeable.
inline std::string list_line(const std::string& text = "") { return " " + text + "\r\n"; }
inline std::string record(const std::string& text) { return text + "\r\n"; }
// Only ever widens: a text longer than width comes back whole, because resize alone would cut it.
inline std::string padded(std::string text, std::size_t width) {
  text.resize(std::max(width, text.size()), ' ');
  return text;
}
// A 75-character name line of the set-up.
inline std::string name_line(const std::string& name) { return record(padded(name, 75)); }

inline std::string banner() {
  return list_line() + list_line("TOPMOIST v0.7, 11/2022") +
         list_line("topmoist developers (open-source soil water tools), topmoist@example.org") +
         list_line();
}

// The outer lines carry the leading blank of list_line, while those between start in column 1
// through record.
inline std::string usage() {
  return list_line() + record("Name:    topmoist") +
         record("         (STRIPSIM-GUILD:calculate soil moisture between events)") +
         record("Usage:   topmoist filename (max 8 characters, no ext.)") +
         record("Version: 0.7 for Windows -Nov 2022") +
         record(
             "Author:  topmoist developers (open-source soil water tools), topmoist@example.org") +
         list_line();
}

inline std::string opening(const std::vector<std::string>& names) {
  std::string text = list_line("...Opening files...");
  for (const auto& name : names) text += name_line(name);
  return text;
}

// The names appear in the order input, weather, listing, daily output. The blank after ".in"
// disappears in the padding to 75 columns, so it makes no difference for a name shorter than that.
inline std::string plain_names_console(const std::string& base) {
  return banner() + opening({"inputs/" + base + ".in ", "inputs/" + base + ".met",
                             "output/" + base + ".out", "output/" + base + ".met"});
}

inline std::string finish() { return list_line() + list_line("...FINISHED!...") + list_line(); }

// The name is cut or filled to exactly 40 columns. With the 6 of "File: " and the 9 blanks that
// makes 55, so the version text starts in column 56 whatever the name's length.
inline std::string listing_first_line(const std::string& name) {
  return record("File: " + padded(name.substr(0, std::min<std::size_t>(40, name.size())), 40) +
                std::string(9, ' ') + "TOPMOIST v0.7, 11/2022");
}

// A listing line whose "=" stands in column 49.
inline std::string listing_value(const std::string& label, const std::string& value) {
  return record(padded(label, 48) + "=" + value);
}

// Each value is held with its leading blanks, as its column is printed, and nothing is computed
// from another. The defaults agree with each other: (0.250 - 0.120) x 1000 x 0.30 = 39.00. A test
// that changes FC, WP or Zr must therefore set TAW as well.
struct ListingValues {
  std::string soil = "Loam         ";  // 13 columns, as written
  std::string FC = "    0.250", WP = "    0.120", OI = "    0.250";
  std::string Zr = "    0.30", pfrac = "    0.50", TAW = "   39.00";
  std::string Kcmid = "    1.00";  // empty for the options that read it daily
  std::string H = "    0.12";
  std::string iFM = " 1";  // the listing's own name for the weather option
  std::string option = "     last column RHmin            ";
};

inline std::string listing_inputs(const ListingValues& v) {
  std::string text = list_line(" ") + list_line("TOP SOIL MOISTURE CALCULATION FAO (1998) METHOD") +
                     list_line(" ") + list_line("INPUTS") + list_line("------");
  // This "=" stands in column 44, not 49, so listing_value cannot build the line.
  text += record(padded("Soil type", 43) + "=" + v.soil);
  text += listing_value("Top soil field capacity, FC(m3/m3)", v.FC);
  text += listing_value("Top soil wilting point, WP(m3/m3)", v.WP);
  text += listing_value("Top soil initial water content, OI(m3/m3)", v.OI);
  text += listing_value("Maximum grass root zone depth, Zr(m)", v.Zr);
  text += listing_value("Fraction of easily extractable water,pfrac", v.pfrac);
  text += listing_value("Total available water, TAW(mm)", v.TAW);
  // An empty Kcmid selects the fixed text instead of a number.
  text += v.Kcmid.empty()
              ? listing_value("Mid season crop coeff., Kcmid", "    variable (.MET file)")
              : listing_value("Mid season crop coeff., Kcmid", v.Kcmid);
  text += listing_value("Vegetation height, H(m)", v.H);
  // The label with its first "=" takes 39 columns, the option 2 and the blanks 7, which puts the
  // second "=" in column 49, in line with the values above. An option text of another width would
  // shift it.
  text += record("Input format option for MET file, iFM =" + v.iFM + std::string(7, ' ') + "=" +
                 v.option);
  text += list_line(" ");
  return text;
}

}  // namespace expected_console
