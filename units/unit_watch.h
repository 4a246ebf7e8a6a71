// What a run's units tell one who watches them: each file a unit connects,
// and each line as the line rule cut it, where it starts. A checker watches
// the run it predicts; the program watches nothing, and a unit without a
// watch pays one test of a pointer per open and per line.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/records.h"
#include "units/unit.h"

namespace topmoist::units {

class UnitWatch {
 public:
  virtual ~UnitWatch() = default;
  // `unit` is connected to the file of the resolved `path` (a scratch file's
  // path may be empty).
  virtual void opened(Unit unit, std::string_view path) = 0;
  // A line of `unit` that starts at byte `start` of its file, as the line rule
  // cut its first piece. A line read again after a backspace is cut again.
  virtual void line_cut(Unit unit, std::uint64_t start, const text::LinePiece& first) = 0;
};

}  // namespace topmoist::units
