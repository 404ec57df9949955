#pragma once
// The command line run on in-memory doubles: a disk, input files over it ("-" reads
// `inputs.standardInput`), and standard output and error captured.

#include <sstream>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "support/memory_disk.h"
#include "support/memory_inputs.h"

namespace twk::test {

struct CommandRunner {
  MemoryDisk disk;
  MemoryInputs inputs{disk};
  DriveMap drives;
  std::ostringstream out;
  std::ostringstream err;

  // Runs the command line `args` (after the program's name) with fresh output; its status.
  int Run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    CommandHost host{disk, drives, out, err};
    host.inputs = &inputs;
    return RunCommandLine(args, host);
  }
};

}  // namespace twk::test
