#pragma once

#include <string>
#include <vector>

namespace tessaron::vkbd {

// tessaron-vkbd serve | dump | press | plug | unplug | fault; the exit code of the process.
int RunCli(int argc, char** argv);

// One control request to the running daemon and its answer; false with a reason when no daemon
// answers or it refused the request.
bool Control(const std::string& socket_path, const std::vector<uint8_t>& request,
             std::string* answer, std::string* error);

}  // namespace tessaron::vkbd
