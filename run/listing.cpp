#include "run/listing.h"

#include <string_view>

#include "model/soil_table.h"
#include "model/weather_values.h"
#include "run/identity.h"
#include "text/fixed_layout.h"
#include "text/list_style.h"

namespace run {
namespace {

using textio::FixedLayout;

std::string_view option_text(int option) {
  switch (option) {
    case 1: return "last column RHmin            ";
    case 2: return "last 3 columns Tmax,Tmin,cKmid";
    case 3: return "last 2 columns RHmin,cKmid   ";
    default: return "last 2 columns Tmax,Tmin      ";
  }
}

std::string_view soil_name(int soil_type) {
  if (const SoilRow* row = soil_table_row(soil_type)) return row->name;
  return "User";
}

}  // namespace

void write_listing_first_line(textio::RecordSink& listing, const FileName& listing_name) {
  static const FixedLayout first =
      FixedLayout::parse("(\"File: \", A40, 9X, \"" + identity::title() + "\")");
  textio::write_fixed_record(listing, first, {as_text(listing_name)});
}

void write_listing_inputs(textio::RecordSink& listing, const RunParameters& p, Balance balance) {
  static const FixedLayout soil = FixedLayout::parse(R"~(("Soil type", 34X, "=", A13))~");
  static const FixedLayout fc =
      FixedLayout::parse(R"~(("Top soil field capacity, FC(m3/m3)", 14X, "=", F9.3))~");
  static const FixedLayout wp =
      FixedLayout::parse(R"~(("Top soil wilting point, WP(m3/m3)", 15X, "=", F9.3))~");
  static const FixedLayout oi =
      FixedLayout::parse(R"~(("Top soil initial water content, OI(m3/m3)", 7X, "=", F9.3))~");
  static const FixedLayout zr =
      FixedLayout::parse(R"~(("Maximum grass root zone depth, Zr(m)", 12X, "=", F8.2))~");
  static const FixedLayout pfrac =
      FixedLayout::parse(R"~(("Fraction of easily extractable water,pfrac", 6X, "=", F8.2))~");
  static const FixedLayout taw =
      FixedLayout::parse(R"~(("Total available water, TAW(mm)", 18X, "=", F8.2))~");
  static const FixedLayout kc_variable = FixedLayout::parse(
      R"~(("Mid season crop coeff., Kcmid", 19X, "=    variable (.MET file)"))~");
  static const FixedLayout kc_fixed =
      FixedLayout::parse(R"~(("Mid season crop coeff., Kcmid", 19X, "=", F8.2))~");
  static const FixedLayout height =
      FixedLayout::parse(R"~(("Vegetation height, H(m)", 25X, "=", F8.2))~");
  static const FixedLayout option =
      FixedLayout::parse(R"~(("Input format option for MET file, iFM =", I2, 7X, "=", A34))~");

  using textio::write_fixed_record;
  using textio::write_list_line;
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
  if (reads_Kcmid(p.option)) {
    write_fixed_record(listing, kc_variable, std::span<const textio::FieldValue>{});
  } else {
    write_fixed_record(listing, kc_fixed, {p.Kcmid});
  }
  write_fixed_record(listing, height, {p.H});
  write_fixed_record(listing, option, {p.option, option_text(p.option)});
  if (balance != Balance::program) {
    static const FixedLayout water_balance =
        FixedLayout::parse(R"~(("Water balance", 35X, "=", 5X, A))~");
    write_fixed_record(listing, water_balance, {balance_name(balance)});
  }
  write_list_line(listing, " ");
}

}  // namespace run
