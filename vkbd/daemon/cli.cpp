#include "vkbd/daemon/cli.h"

#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "vkbd/daemon/server.h"
#include "vkbd/protocol.h"

namespace tessaron::vkbd {

namespace {

Server* g_server = nullptr;

void OnSignal(int) {
  if (g_server != nullptr) g_server->Stop();
}

std::filesystem::path DefaultStateFile() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != '\0') {
    return std::filesystem::path(state) / "tessaron-vkbd" / "state.json";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".local" / "state" / "tessaron-vkbd" / "state.json";
  }
  return {};
}

int Serve(const std::string& socket, const std::string& state_file, int latency_ms) {
  ServerOptions options;
  options.socket_path = socket;
  options.state_file = state_file.empty() ? DefaultStateFile() : std::filesystem::path(state_file);
  options.latency = std::chrono::milliseconds(latency_ms);
  if (!options.state_file.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(options.state_file.parent_path(), ignored);
  }
  Server server(options);
  std::string error;
  if (!server.Open(&error)) {
    std::fprintf(stderr, "tessaron-vkbd: %s\n", error.c_str());
    return 1;
  }
  g_server = &server;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  server.Run();
  g_server = nullptr;
  return 0;
}

int Send(const std::string& socket, const std::vector<uint8_t>& request, bool print) {
  std::string answer, error;
  if (!Control(socket, request, &answer, &error)) {
    std::fprintf(stderr, "tessaron-vkbd: %s\n", error.c_str());
    return 1;
  }
  if (print) std::cout << answer << "\n";
  return 0;
}

}  // namespace

bool Control(const std::string& socket_path, const std::vector<uint8_t>& request,
             std::string* answer, std::string* error) {
  const int fd = protocol::Connect(socket_path);
  if (fd < 0) {
    *error = "no virtual keyboard daemon answers on " + socket_path +
             " (start one with: tessaron-vkbd serve)";
    return false;
  }
  const uint8_t role = static_cast<uint8_t>(protocol::Role::kControl);
  protocol::FrameReader reader;
  protocol::Frame frame;
  const bool ok = protocol::SendAll(fd, protocol::Encode(protocol::Message::kHello, &role, 1)) &&
                  protocol::SendAll(fd, request) && protocol::ReadFrame(fd, reader, frame) &&
                  frame.type == protocol::Message::kAnswer && !frame.payload.empty();
  close(fd);
  if (!ok) {
    *error = "the daemon on " + socket_path + " did not answer";
    return false;
  }
  const std::string text(frame.payload.begin() + 1, frame.payload.end());
  if (frame.payload[0] != 1) {
    *error = "the daemon refused: " + text;
    return false;
  }
  *answer = text;
  return true;
}

int RunCli(int argc, char** argv) {
  CLI::App app{"tessaron-vkbd: a virtual keyboard that speaks the keyboard's protocol"};
  app.require_subcommand(1);
  std::string socket = protocol::DefaultSocketPath();

  auto* serve = app.add_subcommand("serve", "run the virtual keyboard");
  std::string state_file;
  int latency_ms = 0;
  serve->add_option("--state", state_file, "file that keeps the memories (like the flash)");
  serve->add_option("--latency-ms", latency_ms, "delay of every reply")
      ->check(CLI::Range(0, 10000));

  auto* dump = app.add_subcommand("dump", "print every memory as JSON (lowercase hex)");

  auto* press = app.add_subcommand("press", "press a key on the keyboard");
  std::string what;
  int profile = 0;
  press->add_option("what", what, "profile | lighting | data | bank | tray-on | tray-off")
      ->required()
      ->check(CLI::IsMember({"profile", "lighting", "data", "bank", "tray-on", "tray-off"}));
  press->add_option("N", profile, "profile 0..2, or 3 for the default mode")
      ->check(CLI::Range(0, 3));

  auto* plug = app.add_subcommand("plug", "attach the keyboard");
  auto* unplug = app.add_subcommand("unplug", "detach the keyboard");

  auto* fault = app.add_subcommand("fault", "misbehave for the next requests");
  std::string fault_kind, busy_status = "ff", fault_command;
  int fault_count = 1;
  int fault_nth = 1;
  fault->add_option("kind", fault_kind, "drop | busy | wrong | unplug | clear")
      ->required()
      ->check(CLI::IsMember({"drop", "busy", "wrong", "unplug", "clear"}));
  fault->add_option("N", fault_count, "how many requests")->check(CLI::Range(0, 1000000));
  fault->add_option("status", busy_status, "busy status: ff or fe")
      ->check(CLI::IsMember({"ff", "fe"}));
  fault->add_option("--command", fault_command,
                    "hold the fault back until a request with this command byte (hex, e.g. 0a)");
  fault->add_option("--nth", fault_nth, "... the nth such request from now (default 1)")
      ->check(CLI::Range(1, 65535));

  for (CLI::App* sub : {serve, dump, press, plug, unplug, fault}) {
    sub->add_option("--socket", socket, "the daemon's socket");
  }
  CLI11_PARSE(app, argc, argv);

  using protocol::Message;
  if (serve->parsed()) return Serve(socket, state_file, latency_ms);
  if (dump->parsed()) return Send(socket, protocol::Encode(Message::kDump), true);
  if (plug->parsed() || unplug->parsed()) {
    const uint8_t on = plug->parsed() ? 1 : 0;
    return Send(socket, protocol::Encode(Message::kPlug, &on, 1), false);
  }
  if (press->parsed()) {
    protocol::Press key = protocol::Press::kProfile;
    if (what == "lighting") key = protocol::Press::kLighting;
    if (what == "data") key = protocol::Press::kData;
    if (what == "bank") key = protocol::Press::kBank;
    if (what == "tray-on") key = protocol::Press::kTrayOn;
    if (what == "tray-off") key = protocol::Press::kTrayOff;
    if (key == protocol::Press::kProfile && press->count("N") == 0) {
      std::fprintf(stderr, "tessaron-vkbd: press profile needs the profile number\n");
      return 2;
    }
    const uint8_t payload[2] = {static_cast<uint8_t>(key), static_cast<uint8_t>(profile)};
    return Send(socket, protocol::Encode(Message::kPress, payload, 2), false);
  }
  if (fault->parsed()) {
    protocol::Fault kind = protocol::Fault::kClear;
    if (fault_kind == "drop") kind = protocol::Fault::kDrop;
    if (fault_kind == "busy") kind = protocol::Fault::kBusy;
    if (fault_kind == "wrong") kind = protocol::Fault::kWrong;
    if (fault_kind == "unplug") kind = protocol::Fault::kUnplug;
    const bool aimed = fault->count("--command") != 0;
    if ((kind == protocol::Fault::kClear && aimed) || (!aimed && fault->count("--nth") != 0)) {
      std::fprintf(stderr, "tessaron-vkbd: --nth goes with --command, and clear with neither\n");
      return 2;
    }
    unsigned long command = 0;
    if (aimed) {
      char* end = nullptr;
      command = std::strtoul(fault_command.c_str(), &end, 16);
      if (fault_command.empty() || *end != '\0' || command > 0xFF) {
        std::fprintf(stderr, "tessaron-vkbd: --command takes a command byte in hex, e.g. 0a\n");
        return 2;
      }
    }
    const bool counted = kind != protocol::Fault::kClear && kind != protocol::Fault::kUnplug;
    if (counted && fault->count("N") == 0) {
      std::fprintf(stderr, "tessaron-vkbd: fault %s needs a count\n", fault_kind.c_str());
      return 2;
    }
    const uint32_t n = static_cast<uint32_t>(fault_count);
    const uint16_t nth = static_cast<uint16_t>(fault_nth);
    const uint8_t payload[9] = {
        static_cast<uint8_t>(kind),    static_cast<uint8_t>(n),
        static_cast<uint8_t>(n >> 8),  static_cast<uint8_t>(n >> 16),
        static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(busy_status == "fe" ? 0xFE : 0xFF),
        static_cast<uint8_t>(command), static_cast<uint8_t>(nth),
        static_cast<uint8_t>(nth >> 8)};
    return Send(socket, protocol::Encode(Message::kFault, payload, aimed ? 9 : 6), false);
  }
  return 2;
}

}  // namespace tessaron::vkbd
