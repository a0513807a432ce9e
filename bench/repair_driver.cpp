// SPDX-License-Identifier: MIT
// Repairs the header of each FILE and prints one line for each, as the
// command line will: a whole process around the repair, for repair_bench to
// time until the program itself takes --repair.
//
//   repair_driver FILE...    exit status 0 when every FILE was repaired or right
#include <cstdio>

#include "cli/repair_report.h"
#include "commands/repair_command.h"

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const commands::RepairResult result = commands::RepairHeader(argv[i]);
    std::puts(cli::RepairLine(argv[i], result).c_str());
    if (!result.Ok()) status = 1;
  }
  return std::fflush(stdout) == 0 ? status : 1;
}
