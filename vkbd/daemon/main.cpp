#include "vkbd/daemon/cli.h"

int main(int argc, char** argv) { return tessaron::vkbd::RunCli(argc, argv); }
