#pragma once

#include <string>
#include <vector>

namespace tessaron::app {

// What the command line asks for. Switches match without regard to case; any other argument is
// ignored. "/Kill" ends the walk: the process hands the shutdown request to a running instance
// (if any) and ends, so it never starts a working instance itself.
struct CommandLine {
  bool kill = false;
  bool start_hidden = false;
  bool update = false;  // "/Update": open the firmware update dialog

  // args: the arguments after the program name.
  static CommandLine Parse(const std::vector<std::string>& args);
};

}  // namespace tessaron::app
