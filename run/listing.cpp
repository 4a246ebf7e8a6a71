/*
 * Writes the head of the run's listing and, in a separate call, the block that restates its
 * inputs. Each record pairs a layout in Fortran format notation with values given in the order of
 * its fields. The two writers share only the sink, so the caller sets their order.
 */
#include "run/listing.h"

#include <string_view>

#include "model/soil_table.h"
#include "model/weather_values.h"
#include "run/identity.h"
#include "text/fixed_layout.h"
#include "text/list_style.h"

namespace topmoist::run {
namespace {

using text::FixedLayout;

// Options 0 and 4 both get the default text, as does any other number outside 1 to 3.
std::string_view option_text(int option) {
  switch (option) {
    case 1: return "last column RHmin            ";
    case 2: return "last 3 columns Tmax,Tmin,cKmid";
    case 3: return "last 2 columns RHmin,cKmid   ";
    default: return "last 2 columns Tmax,Tmin      ";
  }
}

std::string_view soil_name(int soil_type) {
  if (const model::SoilRow* row = model::soil_table_row(soil_type)) return row->name;
  return "User";
}

// The title is spliced into a quoted text that the first piece opens and the last closes, so a
// double quote in the title would end that text early.
constexpr auto first_line_notation = R"~(("File: ", A40, 9X, ")~" + identity::title + R"~("))~";
constexpr FixedLayout first_line{first_line_notation};

constexpr FixedLayout soil{R"~(("Soil type", 34X, "=", A13))~"};
// Label length and blank count belong together: 34 characters and 14X here, 33 and 15X in the next
// layout, both put the equals sign in column 49.
constexpr FixedLayout fc{R"~(("Top soil field capacity, FC(m3/m3)", 14X, "=", F9.3))~"};
constexpr FixedLayout wp{R"~(("Top soil wilting point, WP(m3/m3)", 15X, "=", F9.3))~"};
constexpr FixedLayout oi{R"~(("Top soil initial water content, OI(m3/m3)", 7X, "=", F9.3))~"};
constexpr FixedLayout zr{R"~(("Maximum grass root zone depth, Zr(m)", 12X, "=", F8.2))~"};
constexpr FixedLayout pfrac{R"~(("Fraction of easily extractable water,pfrac", 6X, "=", F8.2))~"};
constexpr FixedLayout taw{R"~(("Total available water, TAW(mm)", 18X, "=", F8.2))~"};
constexpr FixedLayout kc_variable{
    R"~(("Mid season crop coeff., Kcmid", 19X, "=    variable (.MET file)"))~"};
constexpr FixedLayout kc_fixed{R"~(("Mid season crop coeff., Kcmid", 19X, "=", F8.2))~"};
constexpr FixedLayout height{R"~(("Vegetation height, H(m)", 25X, "=", F8.2))~"};
constexpr FixedLayout option{R"~(("Input format option for MET file, iFM =", I2, 7X, "=", A34))~"};
constexpr FixedLayout water_balance{R"~(("Water balance", 35X, "=", 5X, A))~"};

}  // namespace

void write_listing_first_line(text::RecordSink& listing, const FileName& listing_name) {
  text::write_fixed_record(listing, first_line, {as_text(listing_name)});
}

void write_listing_inputs(text::RecordSink& listing, const model::RunParameters& p,
                          model::Balance balance) {
  using text::write_fixed_record;
  using text::write_list_line;
  write_list_line(listing, " ");
  write_list_line(listing, "TOP SOIL MOISTURE CALCULATION FAO (1998) METHOD");
  write_list_line(listing, " ");
  write_list_line(listing, "INPUTS");
  write_list_line(listing, "------");
  write_fixed_record(listing, soil, {soil_name(p.soil_type)});
  write_fixed_record(listing, fc, {p.FC});
  write_fixed_record(listing, wp, {p.WP});
  write_fixed_record(listing, oi, {p.OI});
  write_fixed_record(listing, zr, {p.Zr});
  write_fixed_record(listing, pfrac, {p.pfrac});
  // Recomputed here rather than taken from the run: the listing has always
  // shown it this way.
  write_fixed_record(listing, taw, {(1000.0 * (p.FC - p.WP)) * p.Zr});
  // With a daily Kcmid there is no single value to show; that layout has no value field, hence the
  // empty span.
  if (model::reads_Kcmid(p.option)) {
    write_fixed_record(listing, kc_variable, std::span<const text::FieldValue>{});
  } else {
    write_fixed_record(listing, kc_fixed, {p.Kcmid});
  }
  write_fixed_record(listing, height, {p.H});
  write_fixed_record(listing, option, {p.option, option_text(p.option)});
  if (balance != model::Balance::program) {
    write_fixed_record(listing, water_balance, {model::balance_name(balance)});
  }
  write_list_line(listing, " ");
}

}  // namespace topmoist::run
