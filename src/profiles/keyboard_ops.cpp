#include "profiles/keyboard_ops.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/trace.h"
#include "keys/key_assignment.h"
#include "macros/macro_image.h"
#include "profiles/profile_file.h"

namespace tessaron::profiles {

namespace {

constexpr char kImportPromptId[] = "IDS_MAIN_PROMPT_INPORT";

void TraceProfiles(const std::string& text) {
  trace::Message(trace::Category::kProfiles, text);
}

}  // namespace

int ReadActiveProfile(link::CommandSet& commands) {
  uint8_t block[link::kDeviceBlockSize];
  if (commands.ReadDeviceBlock(block) != kOk) return -1;
  return block[link::kDeviceBlockActiveProfile];
}

int CurrentLayer(link::CommandSet& commands) {
  const int active = ReadActiveProfile(commands);
  if (active < 0) return -1;
  return active <= 2 ? active : 3;
}

int DownloadAssignments(const KeyboardContext& keyboard, ProfileData& download, bool all) {
  std::unique_lock lock(download.lock());
  const macros::MacroSizes sizes = macros::ComputeSizes(download.macros());
  if (sizes.without_names > keyboard.macro_capacity) {
    lock.unlock();
    keyboard.prompter.Message(kMacroSpaceMessage);
    return 0;
  }
  const bool with_names = sizes.with_names <= keyboard.macro_capacity;
  const auto image = macros::BuildMacroImage(download.macros(), with_names);
  if (!image) return 0;  // cannot happen below a capacity of 255 units

  std::vector<int> layers;
  if (all) {
    layers = {0, 1, 2};
  } else {
    const int layer = CurrentLayer(keyboard.commands);
    if (layer < 0 || layer >= keys::kDownloadedLayers) return 0;
    layers = {layer};
  }
  const auto& table = download.macros();
  const keys::MacroPositionOf position_of = [&table](uint32_t id) {
    return macros::PositionOfId(table, id);
  };
  std::vector<keys::KeyMap> maps;
  for (const int layer : layers) {
    maps.push_back(keys::EncodeKeyMap(download.layer(layer), keyboard.default_map, position_of));
  }

  link::CommandSet& commands = keyboard.commands;
  commands.BeginAccess();
  bool written = commands.WriteMacroArea(image->data(), image->size()) == kOk;
  for (size_t i = 0; i < layers.size(); ++i) {
    written = commands.WriteKeyBlock(maps[i].data(), layers[i]) == kOk && written;
  }
  commands.EndAccess();
  lock.unlock();
  if (!with_names) keyboard.prompter.Message(kNamesDroppedMessage);
  return written ? 1 : 0;
}

int PrepareAndDownload(const KeyboardContext& keyboard, ProfileData& working,
                       ProfileData& download, bool all) {
  std::lock_guard working_lock(working.lock());
  {
    std::lock_guard download_lock(download.lock());
    try {
      download.AssignContent(working);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    WriteFileHeader(download.header_block().data(), static_cast<uint16_t>(download.macros().size()),
                    download.string_total());
  }
  const int result = DownloadAssignments(keyboard, download, all);
  if (trace::Enabled(trace::Category::kProfiles)) {
    TraceProfiles(std::string("download of ") + (all ? "every profile" : "the current profile") +
                  ": " + std::to_string(result));
  }
  return result;
}

int ReadKeyboardConfiguration(const KeyboardContext& keyboard, ProfileData& out) {
  std::vector<uint8_t> blocks(keys::kKeyMapWireSize * keys::kDownloadedLayers);
  for (int b = 0; b < keys::kDownloadedLayers; ++b) {
    const int result = keyboard.commands.ReadKeyBlock(blocks.data() + b * keys::kKeyMapWireSize, b);
    if (result != kOk) return result;
  }
  std::vector<uint8_t> image;
  if (const int result = macros::ReadMacroImage(keyboard.commands, keyboard.macro_capacity, image);
      result != kOk) {
    return result;
  }

  std::lock_guard lock(out.lock());
  out.InstallDefault();
  std::fill(out.table().begin(), out.table().end(), uint8_t{0});
  for (int b = 0; b < keys::kDownloadedLayers; ++b) {
    keys::DecodeKeyMap(blocks.data() + b * keys::kKeyMapWireSize, keyboard.default_map, out.layer(b));
  }
  if (auto table = macros::RebuildMacroRecords(image, keyboard.texts)) out.macros().swap(*table);
  WriteFileHeader(out.header_block().data(), static_cast<uint16_t>(out.macros().size()), 0);
  return kOk;
}

int BuildFileFromKeyboard(const KeyboardContext& keyboard, const std::filesystem::path& path) {
  try {
    ProfileData data;
    if (ReadKeyboardConfiguration(keyboard, data) != kOk) return 0;
    return WriteProfileFile(data, path);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

RestoreResult RestoreProfile(const KeyboardContext& keyboard, ProfileData& working,
                             ProfileData& download, ProfileData& fresh,
                             const std::filesystem::path& documents) {
  std::lock_guard lock(working.lock());
  working.SwapContent(fresh);
  SaveToWorkingFile(working, documents);
  return PrepareAndDownload(keyboard, working, download, true) == 1 ? RestoreResult::kDone
                                                                     : RestoreResult::kNotDownloaded;
}

RestoreOutcome RestoreProfileFile(const KeyboardContext& keyboard, ProfileData& working,
                                  ProfileData& download, const std::filesystem::path& file,
                                  const std::filesystem::path& documents) {
  RestoreOutcome outcome{RestoreResult::kRefused, {}};
  auto refuse = [&](bool wrong_format) {
    if (trace::Enabled(trace::Category::kProfiles)) {
      TraceProfiles("restore " + file.string() + ": refused, " + outcome.reason);
    }
    if (wrong_format) {
      std::string text = kWrongFormatMessage;
      text.replace(text.find("%s"), 2, file.string());
      keyboard.prompter.Message(text);
    }
    keyboard.prompter.Message(keyboard.texts.Text(kImportPromptId));
    return outcome;
  };
  try {
    std::vector<uint8_t> bytes;
    if (ReadProfileBytes(file, bytes) != 1) {
      outcome.reason = "cannot be read";
      return refuse(false);
    }
    if (bytes.size() < kHeaderBlockSize) {
      outcome.reason = CheckProfileHeader(bytes);
      return refuse(false);
    }
    auto fresh = std::make_unique<ProfileData>();
    if (!ParseProfile(bytes, *fresh, &outcome.reason)) return refuse(true);
    outcome.result = RestoreProfile(keyboard, working, download, *fresh, documents);
    if (trace::Enabled(trace::Category::kProfiles)) {
      TraceProfiles("restore " + file.string() +
                    (outcome.result == RestoreResult::kDone ? ": downloaded" : ": not downloaded"));
    }
  } catch (const std::bad_alloc&) {
    outcome.reason = "out of memory";
    return refuse(false);
  }
  return outcome;
}

std::optional<int> SetKeyboardProfile(link::CommandSet& commands, int n) {
  if (n < 0) return std::nullopt;
  uint8_t block[link::kDeviceBlockSize];
  if (commands.ReadDeviceBlock(block) != kOk) return std::nullopt;
  block[link::kDeviceBlockActiveProfile] = static_cast<uint8_t>(n);
  return commands.WriteDeviceBlock(block) == kOk ? n : -1;
}

LoadOutcome LoadKeyboardConfiguration(const KeyboardContext& keyboard, ProfileData& working,
                                      const std::filesystem::path& documents) {
  EnsureProfileFolder(documents);
  LoadOutcome outcome{ReadActiveProfile(keyboard.commands), false};
  if (outcome.active_profile >= 0) {
    try {
      ProfileData fresh;
      if (ReadKeyboardConfiguration(keyboard, fresh) == kOk &&
          WriteProfileFile(fresh, WorkingFilePath(documents, outcome.active_profile)) == 1) {
        std::lock_guard lock(working.lock());
        working.SwapContent(fresh);
        outcome.from_keyboard = true;
      }
    } catch (const std::bad_alloc&) {
    }
  }
  if (!outcome.from_keyboard) {
    std::lock_guard lock(working.lock());
    working.InstallDefault();
  }
  if (trace::Enabled(trace::Category::kProfiles)) {
    TraceProfiles("keyboard profile " + std::to_string(outcome.active_profile) +
                  (outcome.from_keyboard ? ": configuration read from the keyboard"
                                         : ": default configuration"));
  }
  return outcome;
}

}  // namespace tessaron::profiles
