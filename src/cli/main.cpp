#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/instance_request.h"
#include "cli/ctl.h"
#include "keys/english_texts.h"
#include "link/hidserv_transport.h"
#include "link/link_state.h"
#include "link/protocol_trace.h"
#include "text/language.h"

namespace {

using namespace tessaron;

// tessaronctl speaks English: the English language file when it is beside the program, else the
// built-in English key texts.
class FixedEnglishKey final : public text::ProgramKey {
 public:
  std::optional<uint32_t> ReadDword(std::string_view) const override { return text::kEnglish; }
  bool WriteDword(std::string_view, uint32_t) override { return false; }
};

class CtlTexts final : public TextSource {
 public:
  explicit CtlTexts(const std::filesystem::path& program_dir)
      : m_language(program_dir, m_key, m_system) {}
  std::string Text(std::string_view id) const override {
    std::string text = m_language.Text(id);
    return text == text::kMissingText ? m_english.Text(id) : text;
  }

 private:
  FixedEnglishKey m_key;
  text::EnvironmentLanguage m_system;
  text::Language m_language;
  keys::EnglishTextSource m_english;
};

// The running window mirrors the keyboard; told of a change, it reads the keyboard again before
// it could write its stale copy back.
void TellTheWindow() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return;
  const auto socket = std::filesystem::path(runtime) / (std::string(app::kInstanceName) + ".sock");
  if (!std::filesystem::exists(socket)) return;
  app::DeliverInstanceRequest(
      socket, {app::InstanceRequest::kReloadMessage, app::InstanceRequest::kReloadTag}, 10000);
}

// Help, completions and the rules file need no keyboard: they run without the library, so they
// work whatever the keyboard's state.
bool NeedsKeyboard(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help" || arg == "--completion") return false;
    if (arg == "--device" || arg == "--trace") {
      ++i;  // its value
    } else if (!arg.empty() && arg[0] != '-') {
      return arg != "rules";
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code error;
  const std::filesystem::path program_dir =
      std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  const CtlTexts texts(program_dir);
  const std::vector<std::string> args(argv + 1, argv + argc);

  // The library chooses its keyboard when it starts, so the choice goes ahead of loading it.
  std::string trace_file;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--device" && i + 1 < args.size()) {
      setenv("TESSARON_DEVICE", args[i + 1].c_str(), 1);
    } else if (args[i].rfind("--device=", 0) == 0) {
      setenv("TESSARON_DEVICE", args[i].c_str() + 9, 1);
    } else if (args[i] == "--trace" && i + 1 < args.size()) {
      trace_file = args[i + 1];
    } else if (args[i].rfind("--trace=", 0) == 0) {
      trace_file = args[i].substr(8);
    }
  }

  link::LinkState state;
  link::HidServTransport::LoadError load_error = link::HidServTransport::LoadError::kNone;
  std::unique_ptr<link::HidServTransport> transport;
  if (NeedsKeyboard(args)) {
    transport =
        link::HidServTransport::Load(state, link::HidServTransport::kLibraryName, &load_error);
  }
  if (!transport) {
    // Commands that need no keyboard still run; the others report that none is reachable.
    struct NoTransport final : link::Transport {
      void SetSink(link::TransportSink*) override {}
      int DeviceCount() override { return 0; }
      int WriteOne(const uint8_t*) override { return 0; }
      void WriteBankReport(const uint8_t*) override {}
    } none;
    cli::Ctl ctl(none, SystemClock::Instance(),
                 {cli::DocumentsFolder(), texts, std::cout, std::cerr, ::isatty(2) == 1});
    return ctl.Run(args);
  }
  // The trace sits between the link and the library, so it sees exactly what the keyboard does.
  link::HidServTransport* hidserv = transport.get();
  std::unique_ptr<link::Transport> traced =
      link::WithProtocolTrace(std::move(transport), SystemClock::Instance(), trace_file);
  cli::Ctl::Environment environment{cli::DocumentsFolder(), texts, std::cout, std::cerr,
                                    ::isatty(2) == 1};
  environment.keyboard_changed = TellTheWindow;
  cli::Ctl ctl(*traced, SystemClock::Instance(), environment);
  hidserv->RegisterChannels();
  const int code = ctl.Run(args);
  std::cout.flush();
  hidserv->Shutdown();
  return code;
}
