// The run's units and its four files: each file's unit, how its name is made
// and how it is opened, in one table.
#pragma once

#include <array>
#include <string_view>

#include "units/unit.h"

namespace topmoist::run {

inline constexpr std::size_t file_name_length = 75;
using FileName = std::array<char, file_name_length>;

struct RunFiles {
  enum Slot { parameters = 0, weather = 1, listing = 2, daily_output = 3 };
  // A slot nobody has named holds NUL characters, which opening treats as no name.
  std::array<FileName, 4> names{};

  FileName& operator[](Slot slot) { return names[slot]; }
  const FileName& operator[](Slot slot) const { return names[slot]; }
};

struct FileSlot {
  RunFiles::Slot slot;
  units::Unit unit;
  // A name made from a base name: directory/base.extension.
  std::string_view directory;
  std::string_view extension;
  // The key of the project-file lines that name it (empty: no line does; the
  // daily output file is named after the listing), and the directory of the
  // stand-in name it has until a line names it.
  std::string_view project_key;
  std::string_view project_directory;
  units::OpenStatus open_status;  // the files read must exist; the others are made
  // The run only reads it: it is opened for reading alone, so that the system
  // itself keeps it unchanged.
  bool only_read;
};

using units::OpenStatus;
using units::Unit;

// In the order of the console's name lines and of the opens.
inline constexpr std::array<FileSlot, 4> file_slots = {{
    {RunFiles::parameters, Unit::parameters, "inputs", "in ", "in ", "inputs", OpenStatus::old,
     true},
    {RunFiles::weather, Unit::weather, "inputs", "met", "met", "output", OpenStatus::old, true},
    {RunFiles::listing, Unit::listing, "output", "out", "out", "output", OpenStatus::unknown,
     false},
    {RunFiles::daily_output, Unit::daily_output, "output", "met", "", "", OpenStatus::unknown,
     false},
}};

inline std::string_view as_text(const FileName& name) { return {name.data(), name.size()}; }

}  // namespace topmoist::run
