// Prints the study engine's report line for a run that wrote the console and
// report files named on the command line and ended with the status given, so
// that a test can hold the runner's job to the same rule.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/batch/study.h"

namespace {

std::string contents(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: report_line_probe CONSOLE REPORT STATUS\n", stderr);
    return 2;
  }
  const std::string line =
      topmoist::batch::first_report_line(contents(argv[1]), contents(argv[2]), std::stoi(argv[3]));
  std::fwrite(line.data(), 1, line.size(), stdout);
  return 0;
}
