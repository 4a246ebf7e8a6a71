// The numeric field texts of fixed-layout records, Iw and Fw.d, appended in
// place so that a record is built in one buffer without temporary strings.
#pragma once

#include <cstdint>
#include <string>

namespace topmoist::text {

// Each appends exactly `width` characters to `out`: the value right-justified
// with leading blanks, or `width` asterisks when its text does not fit.
void append_integer_field(std::string& out, std::int32_t value, int width);
void append_fixed_field(std::string& out, double value, int width, int decimals);

}  // namespace topmoist::text
