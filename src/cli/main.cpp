#include <CLI/CLI.hpp>

int main(int argc, char** argv) {
  CLI::App app{"tessaronctl: configure the keyboard from the command line"};
  app.set_version_flag("--version", "tessaronctl 0.1.0");
  CLI11_PARSE(app, argc, argv);
  return 0;
}
