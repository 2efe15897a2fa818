// Binds the library named on the command line as the program does and prints what it sees;
// a failed binding must say why on standard error and end this process before it prints more.
#include <cstdio>

#include "link/hidserv_transport.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tessaron::link::LinkState state;
  auto transport = tessaron::link::HidServTransport::BindOrExit(state, argv[1]);
  transport->RegisterChannels();
  std::printf("bound count=%d units=%u,%u\n", transport->DeviceCount(), state.consumer_unit.load(),
              state.control_unit.load());
  return 0;
}
