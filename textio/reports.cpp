/*
 * Writes a severe report to standard error as one line, then ends the process with the report
 * number as exit status.
 */
#include "textio/reports.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace textio {

// Placeholder until the file layer lands.
void raise_severe(int number, int unit, std::string_view file_part) {
  std::string line = "kalvex: severe (" + std::to_string(number) + "): unit " +
                     std::to_string(unit) + ", file " + std::string(file_part) + "\r\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  // Runs no destructors or atexit handlers.
  std::_Exit(number);
}

}  // namespace textio
