// List-style lines: a blank, then the text in pieces of at most 79 characters.
#pragma once

#include <string_view>

#include "text/records.h"

namespace topmoist::text {

// A line holding one blank.
void write_list_line(RecordSink& sink);
// The text, every character kept (trailing blanks too), one or more lines.
void write_list_line(RecordSink& sink, std::string_view text);

}  // namespace topmoist::text
