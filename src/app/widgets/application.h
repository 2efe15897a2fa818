#pragma once

namespace tessaron::app {

// The process: settles whether this process may run (single instance, "/Kill", "/Start"),
// where the program's files are, starts the companion, and runs the main window for the whole
// working period. Every end of the process is exit code 0.
class CTessaronApp {
 public:
  int Run(int argc, char** argv);
};

}  // namespace tessaron::app
