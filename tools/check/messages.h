// The checker's longer texts, in one place: the hints and the fixed parts of
// its messages, so that their wording can be read and kept alike as a whole.
// The passes put the values in.
#pragma once

#include <string_view>

namespace topmoist::check::messages {

// ---- any file

inline constexpr std::string_view byte_order_mark =
    "the file begins with a UTF-8 byte-order mark: its three bytes are part of the first line, as "
    "characters";
inline constexpr std::string_view byte_order_mark_hint =
    "save the file without a byte-order mark (\"UTF-8\", not \"UTF-8 with BOM\")";
// `said_utf16` may append the text of `ends_here`, which starts with a semicolon, so this must not
// end in a period.
inline constexpr std::string_view utf16 = "the file is UTF-16; save it as UTF-8 or plain ASCII";
// The letter A is 41 00 or 00 41 in UTF-16, so ASCII text shows a NUL at every other byte, which
// is also what `said_utf16` looks for when there is no mark.
inline constexpr std::string_view utf16_hint =
    "the run reads bytes, and every other byte of UTF-16 text is a NUL";
// Chosen when one line holds two or more CRs, and said once for a file; a line with a single CR
// gets `cr_inside`.
inline constexpr std::string_view cr_only =
    "lines end with CR only; save the file with LF or CR LF line ends";
inline constexpr std::string_view cr_only_hint =
    "the run ends a line at a line feed alone, so it reads all of this as one line";
inline constexpr std::string_view cr_inside = "a CR inside the line";
inline constexpr std::string_view cr_inside_hint =
    "the run takes a CR within a line as part of the value or text it stands in";
// Goes with a message such as "1,5" is read as two values. "1.10,0.00" does not get it, because
// its points show that the comma separates.
inline constexpr std::string_view decimal_comma_hint =
    "a comma separates values here; use a point for decimals";
// `fault_hint` tries this before its other cases, so "2.5;cm" gets the advice on the semicolon and
// not the one on letters.
inline constexpr std::string_view semicolon_hint =
    "a semicolon does not separate values; use blanks or commas";
// The whole token must be NA, na, - or ?; a longer one such as "-5x" goes on to the later cases.
inline constexpr std::string_view no_missing_value_code_hint =
    "the run has no missing-value code: every value of a record must be a number";
inline constexpr std::string_view missing_value_hint =
    "give the day a value measured nearby, or leave the day out";
// Only the opening quote is looked at, so a quoted text that a blank cuts in two still gets this.
inline constexpr std::string_view quoted_text_hint = "quoted text is not a number";
// Both ".TRUE." and "Tmax" lead here on report 64, since one letter decides.
inline constexpr std::string_view logical_value_hint =
    "a word that begins with T or F is read as a logical value, which is not a number";
// What remains for report 64. The whole numbers are those of a signed 32-bit integer, -2^31 to
// 2^31 - 1, and 1.8E308 rounds the largest double, about 1.797E308.
inline constexpr std::string_view out_of_range_hint =
    "the value is beyond the range of its target (a whole number from -2147483648 to 2147483647, "
    "or a number up to about 1.8E308); a repeat count must be a whole number of at least 1";
// Needs letters, no digit and a caller that allows for a heading: "Rain" gets it, "P2" gets
// `letter_hint`.
inline constexpr std::string_view heading_hint =
    "a heading line is read as a weather record; remove it";
// "2.5cm" ends here, and so does "Rain" where no heading is possible.
inline constexpr std::string_view letter_hint =
    "a letter cannot stand in a number: write digits with at most one point and an optional "
    "exponent (2.5, 1E-3), and put a blank before any remark";
// Left for tokens without an ASCII letter, such as "1.2.3" or "--5".
inline constexpr std::string_view number_hint =
    "write digits with at most one point and an optional exponent (2.5, 1E-3)";
// For a file the run reads. Where the run writes, `not_regular_output` speaks of the records
// instead, since no content is expected there.
inline constexpr std::string_view not_regular =
    "not a regular file (a pipe or a device): neither its content nor the run's end can be "
    "checked";
inline constexpr std::string_view not_regular_hint =
    "check a copy of what it gives, saved as a file";
inline constexpr std::string_view not_regular_output =
    "not a regular file (a device, a pipe or a socket): whether it takes every record the run "
    "writes cannot be checked";
inline constexpr std::string_view not_regular_output_hint =
    "a device may refuse a write (/dev/full) or a pipe stall it; name a regular file to know "
    "how the run ends";
// Continues a message the pass has begun, so the leading blank must stay. It suits files whose
// `reads_as_reported` is false in the dry run.
inline constexpr std::string_view not_as_reported =
    " (a file the system makes as it is read, as in /proc or /sys): neither its content nor the "
    "run's end can be checked";
inline constexpr std::string_view not_as_reported_hint =
    "the system makes such a file for each reader, the run's own differing from the checker's: "
    "save what the run is meant to read as a regular file, and name that";
inline constexpr std::string_view not_as_reported_output =
    " (a file the system makes as it is read, as in /proc or /sys): whether it takes every record "
    "the run writes cannot be checked";
inline constexpr std::string_view not_as_reported_output_hint =
    "the system may refuse what the run writes there; name a regular file to know how the run "
    "ends";

// ---- the command line, the project file and the opens

inline constexpr std::string_view argument_cut =
    "the run takes only the first 50 characters of its argument";
// Follows the name the user gave, hence the blank in front.
inline constexpr std::string_view point_but_no_project =
    " holds a \".\" but neither \".prj\" nor \".lis\": the run refuses it as a project file name";
inline constexpr std::string_view point_but_no_project_hint =
    "give a base name without \".\" (the run then reads inputs/BASE.in and inputs/BASE.met) or a "
    "project file whose name holds \".prj\" or \".lis\"";
inline constexpr std::string_view project_case_hint =
    "the run looks for \".prj\" or \".lis\" in lower case: rename the file, or give the "
    "name so";
inline constexpr std::string_view blank_in_base_name_hint =
    "give a base name without blanks, or name the files in a project file";
inline constexpr std::string_view no_base_name =
    "the argument has no blank in its first 50 characters: the run finds no base name in it";
// The run looks for a blank within 50 characters, which leaves 49 for the name before it.
inline constexpr std::string_view no_base_name_hint = "a base name has at most 49 characters";
inline constexpr std::string_view line_names_no_file =
    "this line names no file: none of the keys \"in \", \"met\" and \"out\" stands before its "
    "\"=\"";
// The blank belongs to the key and makes it three characters long like the others: "in =p.in"
// names the file, "in=p.in" does not.
inline constexpr std::string_view in_key_hint =
    "the parameter file's key is \"in\" followed by a blank: \"in = p.in\"";
inline constexpr std::string_view keys_hint =
    "\"in \" names the parameter file, \"met\" the weather file, \"out\" the listing";
// Such a line is no error to the run, which passes over it, and the file it was meant to name
// stays unnamed.
inline constexpr std::string_view colon_for_equals =
    "the line has no \"=\", so the run reads it as a comment";
inline constexpr std::string_view colon_for_equals_hint = "a name follows an \"=\": \"in = p.in\"";
inline constexpr std::string_view tab_in_name_hint = "remove the tab";
inline constexpr std::string_view quotes_in_name_hint =
    "remove the quotes: a name with blanks needs none";
inline constexpr std::string_view drive_letter_hint =
    "give the path as this system writes it (inputs/f.in), or run on the system the path is for";
// Ends in a blank because the unit number is put after it.
inline constexpr std::string_view name_too_long =
    "the name is longer than the 75 characters of a file name; the run ends here with report 43 "
    "on unit ";
inline constexpr std::string_view name_too_long_hint =
    "use a shorter name or path: cut to 75 characters it would name another file";
inline constexpr std::string_view replaces_daily_output =
    "the daily output file exists; the run will replace it";
inline constexpr std::string_view daily_output_is_weather =
    "the daily output file is the weather file";
inline constexpr std::string_view empty_name_hint =
    "in a project file, put the name after the \"=\" of its line";
inline constexpr std::string_view file_for_directory_hint =
    "the run needs a directory of that name, and never makes one";
inline constexpr std::string_view txt_hint =
    "a program may have added \".txt\", which some file browsers do not show";
// A loop is worded apart for a directory and for a file, as the place in the path decides which of
// them was needed.
inline constexpr std::string_view link_loop_directory =
    " is a symbolic link that leads round in a loop, not to a directory";
inline constexpr std::string_view link_loop_file =
    " is a symbolic link that leads round in a loop, not to a file";
inline constexpr std::string_view link_loop_file_hint =
    "make the link lead to the file, or put the file in its place";
inline constexpr std::string_view create_directory_hint =
    "create it: the run never creates a directory";

// ---- names, project files and permissions: what a name holds, where it is
// relative to, and what the system lets this user do

inline constexpr std::string_view named_twice_hint =
    "keep one line for each file; for a second run, write a second project file";
// Begins in the middle of a sentence: the caller supplies what is to stand alone after the "=".
inline constexpr std::string_view remark_hint =
    " alone after the \"=\", and put the remark on a line of its own without \"=\"";
inline constexpr std::string_view no_listing_named_hint =
    "add a line \"out = NAME\" to name the run listing, and the daily output is named after it";
inline constexpr std::string_view listing_held_hint =
    "give the run listing a name of its own, which no other file of the run has";
// The daily output has no name of its own to change. Its name comes from the listing's, so either
// the listing or the file it collides with must be renamed.
inline constexpr std::string_view daily_output_held_hint =
    "give the run listing or the weather file another name, so that the daily output named after "
    "the listing is no other file of the run";
// Starts with a colon, to follow what was refused. The staging file is the one `ends_here` calls
// unit 25.
inline constexpr std::string_view no_scratch_record =
    ": the run cannot stage its first weather record";
// Refers to parentheses that the message must hold, so it fits only where the caller has put the
// system's text in them.
inline constexpr std::string_view system_refusal_hint =
    "the system's reason is in parentheses; the run opens the file as this user, as the check "
    "does";

// ---- the parameter file

inline constexpr std::string_view soil_type_hint =
    "use 1 to 9 for a soil of the table, or -1 followed by OI, FC and WP";
inline constexpr std::string_view water_contents_missing =
    "the water contents OI, FC and WP after the soil type -1";
// -1 takes the place of a table number, so the line goes on with the soil's own values, for
// example -1 0.25 0.32 0.12, with OI between WP and FC.
inline constexpr std::string_view water_contents_hint = "write -1 and then OI, FC and WP (m3/m3)";
inline constexpr std::string_view second_read_hint =
    "the second read takes Zr (m), pfrac and H (m)";
// A null value is an empty place between commas: "1.2,,2" gives Zr and H but no pfrac, which then
// counts as 0.
inline constexpr std::string_view parameters_not_given =
    " not given (a null value or a slash ends the read early): the run uses 0";
inline constexpr std::string_view every_value_hint =
    "give every value as a number, separated by blanks";
// Fixed text, unlike the result of `names_read`, so it does not follow a change of the option's
// values.
inline constexpr std::string_view option_4_values = "(P, ET0, c3, wind, c5, Tmax, Tmin)";
inline constexpr std::string_view not_finite_parameter_hint =
    "every theta of the run becomes NaN or infinite";
// The total available water is in proportion to Zr and to FC less WP, so it vanishes at Zr 0 and
// changes its sign with Zr.
inline constexpr std::string_view Zr_zero_hint =
    "with Zr 0 the total available water is 0 and every theta is NaN";
inline constexpr std::string_view Zr_negative_hint =
    "with a negative Zr the total available water is negative too: theta is WP on every day "
    "whatever the rain, and ETa no longer depends on the soil's water";
// FC 0.12 with WP 0.32 gives a span of -0.20, a soil that could hold no water for the crop.
inline constexpr std::string_view FC_above_WP_hint =
    "the field capacity must lie above the wilting point";
inline constexpr std::string_view parameter_lines_hint =
    "each read starts on a new line: the soil type (and after -1 its OI, FC and WP) on line 1, "
    "Zr, pfrac and H on line 2, iFM on line 3";
inline constexpr std::string_view OI_hint =
    "OI is the soil's water content at the start, between the wilting point and field capacity";
// Asterisks fill a field whose number needs more characters than it has; the caller names the
// value in front.
inline constexpr std::string_view listing_asterisks =
    " cannot show its value in its field: it will be written as asterisks";
inline constexpr std::string_view listing_asterisks_hint =
    "the value is far outside what the field is made for";

// ---- the weather file

inline constexpr std::string_view no_records =
    "the weather file has no records; the daily output will be empty";
inline constexpr std::string_view no_records_hint =
    "put one line per day in it (the date label in columns 1 to 7, then the day's values), or "
    "name the file that holds them";
inline constexpr std::string_view line_too_long_hint =
    "a weather file holds one short line per day; is this the right file?";
// Ends in a colon and a blank, so the caller must say what becomes of the lines behind the mark.
inline constexpr std::string_view end_marker =
    "a line holding only byte 26 ends the file for the run: ";
inline constexpr std::string_view end_marker_hint =
    "remove the byte-26 line (an old end-of-file mark)";
// Left as 0.45, the value would mean less than half a percent, almost perfectly dry air.
inline constexpr std::string_view RHmin_fraction_hint =
    "write RHmin in % (45 for 45 %), not as a fraction (0.45)";
// A 2 meant as m/s is read as 0.02 m/s, nearly calm.
inline constexpr std::string_view wind_in_metres_hint =
    "write wind in hundredths of m/s (200 for 2 m/s), not in m/s";
inline constexpr std::string_view comma_after_label =
    "a comma right after the label leaves P out; put a blank after the label";
// In "2024001,0.5 0.4" the comma in column 8 closes an empty value, so 0.5 becomes ET0 and 0.4 the
// value after it.
inline constexpr std::string_view comma_after_label_hint =
    "the run reads the comma as an empty first value: P keeps the previous record's (0 on the "
    "first) and every value moves one column on";
// With "24001 1.50" the label takes "24001 1", and the first value read is .50 instead of 1.50.
inline constexpr std::string_view short_label_hint =
    "write the label in exactly 7 characters (2024001), then the values";
// Columns 8 to 107 are 100 characters. A 12.5 that starts in column 106 is read as 12, a sound
// number but the wrong one.
inline constexpr std::string_view value_cut_hint =
    "end every value by column 107: take out blanks before it or shorten the values";
// Columns 1-7 of 2024-01-01 hold "2024-01", and the "-01" left over is read as the first value,
// -1.
inline constexpr std::string_view label_hint =
    "the label takes exactly columns 1-7 (2024001); an ISO date (2024-01-01) does not fit";
inline constexpr std::string_view blank_line_hint =
    "a blank line is read as a weather record (one at the end of the file too); remove it";
inline constexpr std::string_view past_column_107_hint =
    "the run reads only columns 8-107; from column 108 on nothing is seen";
// A target that gets no value keeps what it held, so the two texts below tell what that is: 0 on
// the first record, the previous values on a later one.
inline constexpr std::string_view no_value_given =
    "the record gives no value (only null values or a slash)";
inline constexpr std::string_view first_record_kept =
    "there is no record before it, so the run uses 0";
inline constexpr std::string_view previous_record_kept =
    "the previous record's values are used again";
inline constexpr std::string_view empty_field_hint =
    "give every value of the day as a number; an empty field is no zero";
inline constexpr std::string_view echoed_only_hint = "it is only echoed to the daily output";
// What the run makes of a NaN or an infinite value of the day: the passes
// put the theta and ETa of the day's daily record between these.
inline constexpr std::string_view NaN_later_days =
    "; on later days ETa is the crop's ETc without water stress, since a NaN depletion never "
    "counts as stress";
inline constexpr std::string_view cut_to_the_soil =
    " on this day: the day's depletion is cut to the soil's limits, and later days go on from "
    "there";
// For a day the run never reaches.
inline constexpr std::string_view NaN_P =
    "theta is NaN from this day on, while ETa is the crop's ETc without water stress on this day "
    "and every later one, since a NaN depletion never counts as stress";
// A NaN P spoils only the water balance, so that day's ETa still stands; a NaN ETc makes ETa
// itself NaN. The later days are alike in both cases.
inline constexpr std::string_view NaN_ETc =
    "theta is NaN from this day on and ETa NaN on this day; on later days ETa is the crop's ETc "
    "without water stress, since a NaN depletion never counts as stress";
// Infinity less infinity is NaN, while an infinity on its own merely compares as beyond a limit
// and is cut to it; hence the two results.
inline constexpr std::string_view infinite_value_hint =
    "an infinite value makes the day's depletion NaN or cuts it to the soil's limits; give the day "
    "its measured value";
// Starts with a semicolon, as the second half of a hint.
inline constexpr std::string_view measured_value_fix = "; give the day its measured value";
inline constexpr std::string_view negative_wind_hint = "a negative wind is taken as calm";
inline constexpr std::string_view negative_P_hint =
    "rain and evapotranspiration cannot be negative";
// With Tmin 20 and Tmax 10 the estimate would come out above 100 %, which is why the cap is
// mentioned.
inline constexpr std::string_view swapped_temperatures_hint =
    "the columns may be swapped; the estimated RHmin is capped at 100";
// The three texts that follow give the cause, kept apart because each sends the user to another
// place.
inline constexpr std::string_view theta_NaN =
    "theta is NaN from this record on, and so is every later one";
inline constexpr std::string_view theta_NaN_Zr_zero = "Zr is 0 in the parameter file";
inline constexpr std::string_view theta_NaN_parameter =
    "a value of the parameter file is NaN or infinite";
inline constexpr std::string_view theta_NaN_weather = "a value of the day is NaN or infinite";
// The ten asterisks stand for the ten characters that `too_wide_hint` names; change the two
// together.
inline constexpr std::string_view too_wide =
    " is too wide for its field: the daily output shows **********";
// The point and the decimals count as well: 1234567.891 has 11 characters and does not fit.
inline constexpr std::string_view too_wide_hint = "the field holds 10 characters with its decimals";

// ---- the weather file as a series: what the values of all records show

inline constexpr std::string_view P_ET0_swapped =
    ": the first two values look swapped, since rain falls on some days and evapotranspiration "
    "takes water on every one";
inline constexpr std::string_view P_ET0_swapped_hint =
    "swap the first two values of every line: P (rain, cm) first, then ET0 (cm)";
// Takes the whole series to say: a single day of 0 may be true, but 0 on every record means the
// column was not filled.
inline constexpr std::string_view ET0_never_given =
    "ET0 is 0 on every record: the run takes ET0 as given and never computes it, so no water "
    "leaves the soil";
inline constexpr std::string_view ET0_never_given_hint =
    "give each day's reference evapotranspiration in cm as the second value (a weather "
    "service's ET0, or one computed from the day's weather)";
// 1 km/h is 1000 m in 3600 s, or 0.2778 m/s, hence 27.78 hundredths; 7.2 times 27.78 is 200, the
// same wind as 2 m/s.
inline constexpr std::string_view wind_unit_hint =
    "write wind in hundredths of m/s: m/s times 100 (2 m/s is 200), or km/h times 27.78 "
    "(7.2 km/h is 200)";
// Each line counts as a day, so 24 hourly rows would be run as 24 days; sums and daily values
// bring them back to one.
inline constexpr std::string_view repeated_label_hint =
    "give one line per day: if the lines are the same day twice, keep one; if they are a "
    "logger's hourly rows, give the day's sum of P and ET0 and its daily wind, RHmin or Tmax and "
    "Tmin";
inline constexpr std::string_view column_before_date_hint =
    "remove the first column (a station id or a row number) from every line, so that the date "
    "takes columns 1-7";
// Removing the first column alone would leave the date with a comma behind it, the case of
// `comma_after_label`.
inline constexpr std::string_view column_before_date_csv_hint =
    "remove the first column (a station id or a row number) and its comma from every line, and "
    "put a blank after the date: a comma right after it is an empty first value";
// Follows the second number: 1,234.5 is read as 1 for this value and 234.5 for the next.
inline constexpr std::string_view thousands_separator =
    " for the next: the comma is a thousands separator, and every later value moves one column "
    "on";
// Of 0.5, an empty cell and 180 between tabs, the run sees two values, so 180 lands in the place
// of the empty cell.
inline constexpr std::string_view empty_cell =
    ": a tab is a blank to the run, so the cell is no value and every later value moves one "
    "column to the left";
inline constexpr std::string_view empty_cell_hint =
    "write the day's value in the cell (0 for a day without rain)";
inline constexpr std::string_view cut_short =
    ": it was cut short, as the copy of a file still being written is";
inline constexpr std::string_view cut_short_hint =
    "copy the file again once the program or logger writing it has finished the day, or remove "
    "the last line";
inline constexpr std::string_view html_page =
    "the file is a web page (HTML), not weather records: the run reads its lines as records";
inline constexpr std::string_view html_page_hint =
    "save the data itself (the page's download link or its export as text), not the page";

// ---- the parameter file judged from its lines

inline constexpr std::string_view weather_file_as_parameters_hint =
    "the parameter file holds three lines: the soil type (or -1 OI FC WP), then Zr, pfrac and "
    "H, then iFM; give the run that file here (in a project file, \"in =\" names the parameter "
    "file and \"met =\" the weather file)";
inline constexpr std::string_view comment_line_hint =
    ": the file holds only the values, one read to a line, and a remark may follow the values "
    "on their line";

}  // namespace topmoist::check::messages
