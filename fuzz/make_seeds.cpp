// Writes the fuzz targets' seed corpora into <folder>/<target>/: profile files and macro images
// built from the tests' fixtures, the shipped language files, the format texts they hold, and
// the reports that real commands send to the virtual keyboard.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "cli/config_json.h"
#include "fuzz_support.h"
#include "hidserv/descriptors.h"
#include "keys/english_texts.h"
#include "link/commands.h"
#include "link/link.h"
#include "macros/macro_image.h"
#include "profiles/profile_data.h"
#include "profiles/profile_file.h"
#include "profiles/profile_fixture.h"
#include "support/fake_transports.h"
#include "text/ini_file.h"
#include "vkbd/model/device_model.h"
#include "vkbd/protocol.h"

namespace tessaron {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

void ProfileSeeds(const fs::path& folder) {
  profiles::ProfileData data;
  std::lock_guard lock(data.lock());
  Write(folder, "default.fwc", profiles::PackProfile(data));
  profiles::testing::FillSample(data);
  Write(folder, "sample.fwc", profiles::PackProfile(data));
  data.macros().clear();
  Write(folder, "sample-no-macros.fwc", profiles::PackProfile(data));
}

void MacroSeeds(const fs::path& folder) {
  using profiles::testing::SampleMacro;
  const std::vector<std::vector<macros::MacroRecord>> tables = {
      {},
      {SampleMacro(1, u"M", 2, 1)},
      {SampleMacro(2, u"Alpha", 6, 1), SampleMacro(1, u"Βήτα", 3, 2)},
      {SampleMacro(1, u"", 40, 0), SampleMacro(2, u"x", 1, 255),
       SampleMacro(3, u"long name", 12, 3)},
  };
  for (size_t i = 0; i < tables.size(); ++i) {
    for (const bool names : {true, false}) {
      if (const auto image = macros::BuildMacroImage(tables[i], names)) {
        Write(folder, "table" + std::to_string(i) + (names ? "-names" : "") + ".bin", *image);
      }
    }
  }
}

void IniSeeds(const fs::path& folder, std::vector<std::string>* format_texts) {
  for (const auto& entry : fs::directory_iterator(fs::path(TESSARON_SOURCE_DIR) / "data")) {
    if (entry.path().extension() != ".ini") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    Write(folder, entry.path().filename().string(), Bytes(text));
    // Its texts with conversions feed the formatter.
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = std::min(text.find('\n', at), text.size());
      const std::string line = text.substr(at, end - at);
      if (const size_t equals = line.find('=');
          equals != std::string::npos && line.find('%') != std::string::npos) {
        format_texts->push_back(line.substr(equals + 1));
      }
      at = end + 1;
    }
  }
  Write(folder, "settings.ini",
        Bytes("; settings\n[KEYCOLOR]\nDengCheck=1\n[Main]\nLanguage=0409\nSkin = Default \n"
              "[TEXT]\nIDS_MAIN_OK=\nnumber=-42abc\n"));
}

void FormatSeeds(const fs::path& folder, const std::vector<std::string>& language_texts) {
  using Arg = fuzz::FormatInput::Arg;
  const Arg number{false, 0x1AB, {}};
  const Arg negative{false, -40000, {}};
  const Arg text{true, 0, "Macro"};
  const Arg utf8{true, 0, "Grüße"};
  std::vector<fuzz::FormatInput> inputs = {
      {{number}, "Unknown Key: %03x"},
      {{text, number}, "%s%d"},
      {{negative, utf8}, "[%+08d] [%-8.3s]"},
      {{number, number}, "%#o %#X %.0d %5.2hhu %lld"},
      {{text}, "%s%s%n%p %%"},
      {{}, "100%% %d %"},
  };
  for (const std::string& format : language_texts) {
    inputs.push_back({{number, text}, format});
    inputs.push_back({{text, number}, format});
  }
  for (size_t i = 0; i < inputs.size(); ++i) {
    Write(folder, "format" + std::to_string(i), fuzz::WriteFormatInput(inputs[i]));
  }
}

// The reports a short session of real commands sends, as request steps.
void DeviceSeeds(const fs::path& folder) {
  vkbd::DeviceModel model;
  testing::LoopbackTransport transport(model);
  ManualClock clock;
  link::Link link(transport, clock);
  link::CommandSet commands(link);
  auto save = [&](const std::string& name) {
    std::vector<uint8_t> steps;
    for (const link::Report& report : transport.sent()) {
      steps.push_back(fuzz::kStepRequest);
      steps.insert(steps.end(), report.begin() + 3, report.begin() + 3 + fuzz::kRequestBody);
    }
    Write(folder, name, steps);
    transport.ClearSent();
  };
  uint8_t buffer[4096] = {};
  commands.BeginAccess();
  commands.ReadDeviceBlock(buffer);
  commands.ReadSettings(buffer, 56, 0);
  commands.EndAccess();
  save("read-device");
  commands.ReadKeyBlock(buffer, 1);
  commands.ReadDefaultKeyBlock(buffer);
  save("read-keys");
  const std::vector<macros::MacroRecord> table = {profiles::testing::SampleMacro(1, u"M", 5, 1)};
  const auto image = macros::BuildMacroImage(table, true);
  commands.WriteMacroArea(image->data(), image->size());
  commands.ReadMacroArea(buffer, image->size());
  save("macro-area");
  commands.WriteKeyColours(buffer, 56, 10, 2);
  commands.ReadKeyColours(buffer, 56, 0, 3);
  commands.WriteSettings(buffer, 42, 42);
  commands.WriteDeviceBlock(buffer);
  save("writes");
}

void SkinSeeds(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(fs::path(TESSARON_SOURCE_DIR) / "data")) {
    if (entry.path().extension() != ".ini") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    Write(folder, entry.path().filename().string(),
          Bytes(std::string(std::istreambuf_iterator<char>(in), {})));
  }
  Write(folder, "layout.ini",
        Bytes("\x10\x03[LANGUAGE]\nlanguage=1\n[SCREEN]\nMain=main.bmp\nLink=https://x\n"
              "[BUTTONINFO]\nIDOK=10,20,30,40,x\nIDCANCEL= +5 ,-6,7\nOff=1,1,0,0\n"
              "[Control_Name1]\nUsb=USB\nTool=Tools\n"));
}

void InstanceSeeds(const fs::path& folder) {
  Write(folder, "open", {0x06, 0x50, 0x53, 0x4E, 0x45, 0x50, 0x4F});
  Write(folder, "kill-twice",
        {0x02, 0x4B, 0x4D, 0x4B, 0x49, 0x4C, 0x4C, 0x4B, 0x4D, 0x4B, 0x49, 0x4C, 0x4C});
}

// A device session and a control session of the daemon, as frames on the socket.
void SocketSeeds(const fs::path& folder) {
  using vkbd::protocol::Encode;
  using vkbd::protocol::Message;
  auto append = [](std::vector<uint8_t>& out, const std::vector<uint8_t>& frame) {
    out.insert(out.end(), frame.begin(), frame.end());
  };
  std::vector<uint8_t> device;
  const uint8_t role = 0;
  append(device, Encode(Message::kHello, &role, 1));
  vkbd::DeviceModel model;
  testing::LoopbackTransport transport(model);
  ManualClock clock;
  link::Link link(transport, clock);
  link::CommandSet commands(link);
  uint8_t buffer[4096] = {};
  commands.BeginAccess();
  commands.ReadDeviceBlock(buffer);
  commands.EndAccess();
  for (const link::Report& report : transport.sent()) {
    append(device, Encode(Message::kReport, report.data(), report.size()));
  }
  const uint8_t bank[2] = {0x05, 0x01};
  append(device, Encode(Message::kBankReport, bank, 2));
  Write(folder, "device", device);

  std::vector<uint8_t> control;
  const uint8_t control_role = 1, press[2] = {0, 2}, plug = 0,
                fault[9] = {0, 2, 0, 0, 0, 0, 0x04, 1, 0};
  append(control, Encode(Message::kHello, &control_role, 1));
  append(control, Encode(Message::kPress, press, 2));
  append(control, Encode(Message::kFault, fault, 9));
  append(control, Encode(Message::kPlug, &plug, 1));
  append(control, Encode(Message::kDump));
  Write(folder, "control", control);
}

void ConfigSeeds(const fs::path& folder) {
  keys::EnglishTextSource texts;
  profiles::ProfileData data;
  std::lock_guard lock(data.lock());
  Write(folder, "default.json", Bytes(cli::ExportJson(data, texts)));
  profiles::testing::FillSample(data);
  Write(folder, "sample.json", Bytes(cli::ExportJson(data, texts)));
  cli::KeyboardLighting lighting;
  Write(folder, "sample-lighting.json", Bytes(cli::ExportJson(data, texts, &lighting)));
}

void DescriptorSeeds(const fs::path& folder) {
  using namespace hidserv::fixture;
  Write(folder, "vendor-control", kVendorControl);
  Write(folder, "vendor-control-plain", kVendorControlPlain);
  Write(folder, "consumer-and-led", kConsumerAndLed);
  Write(folder, "consumer-plain", kConsumerPlain);
  Write(folder, "boot-keyboard", kBootKeyboard);
}

}  // namespace
}  // namespace tessaron

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-seeds <folder>\n");
    return 2;
  }
  using namespace tessaron;
  const fs::path root = argv[1];
  std::vector<std::string> format_texts;
  ProfileSeeds(root / "fuzz_profile_file");
  MacroSeeds(root / "fuzz_macro_image");
  IniSeeds(root / "fuzz_ini_file", &format_texts);
  FormatSeeds(root / "fuzz_format_text", format_texts);
  DeviceSeeds(root / "fuzz_device_model");
  SkinSeeds(root / "fuzz_skin_files");
  InstanceSeeds(root / "fuzz_instance_request");
  SocketSeeds(root / "fuzz_vkbd_socket");
  DescriptorSeeds(root / "fuzz_report_descriptor");
  ConfigSeeds(root / "fuzz_config_import");
  return 0;
}
