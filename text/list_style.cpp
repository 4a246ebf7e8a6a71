/*
 * Cuts text into records led by a blank, reusing one fixed buffer, since the sink is done with a
 * record when it returns.
 */
#include "text/list_style.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace topmoist::text {
namespace {

constexpr std::size_t kTextPerLine = 79;  // 80 columns with the leading blank

}  // namespace

void write_list_line(RecordSink& sink) { sink.put_record(" "); }

void write_list_line(RecordSink& sink, std::string_view text) {
  std::array<char, kTextPerLine + 1> line;
  line[0] = ' ';
  std::size_t from = 0;
  // Tested last, so empty text still puts one record, the lone blank; 100 characters give pieces
  // of 79 and 21.
  do {
    std::size_t piece = std::min(kTextPerLine, text.size() - from);
    std::copy_n(text.data() + from, piece, line.data() + 1);
    sink.put_record(std::string_view(line.data(), piece + 1));
    from += piece;
  } while (from < text.size());
}

}  // namespace topmoist::text
