#include "profiles/keyboard_ops.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/trace.h"
#include "keys/key_assignment.h"
#include "keys/key_tables.h"
#include "macros/macro_image.h"
#include "profiles/profile_file.h"

namespace tessaron::profiles {

namespace {

constexpr char kImportPromptId[] = "IDS_MAIN_PROMPT_INPORT";

void TraceProfiles(const std::string& text) { trace::Message(trace::Category::kProfiles, text); }

}  // namespace

int ReadActiveProfile(link::CommandSet& commands, Status* why) {
  uint8_t block[link::kDeviceBlockSize];
  Status read = commands.ReadDeviceBlock(block);
  if (!read.ok()) {
    if (why != nullptr) *why = std::move(read);
    return -1;
  }
  return block[link::kDeviceBlockActiveProfile];
}

int CurrentLayer(link::CommandSet& commands, Status* why) {
  const int active = ReadActiveProfile(commands, why);
  if (active < 0) return -1;
  return active <= 2 ? active : 3;
}

DownloadResult DownloadAssignments(const KeyboardContext& keyboard, ProfileData& download,
                                   bool all) {
  // Before the data lock: waiting for another program must not hold up the window's edits.
  const link::Conversation conversation(keyboard.commands.link());
  std::unique_lock lock(download.lock());
  const macros::MacroSizes sizes = macros::ComputeSizes(download.macros());
  if (sizes.without_names > keyboard.macro_capacity) {
    lock.unlock();
    keyboard.prompter.Message(kMacroSpaceMessage);
    return {{Reason::kMacroSpace, std::to_string(sizes.without_names) + " bytes needed, " +
                                      std::to_string(keyboard.macro_capacity) + " available"}};
  }
  const bool with_names = sizes.with_names <= keyboard.macro_capacity;
  const auto image = macros::BuildMacroImage(download.macros(), with_names);
  if (!image) return {{Reason::kMacroSpace, "no image"}};  // cannot happen below 255 units

  std::vector<int> layers;
  if (all) {
    layers = {0, 1, 2};
  } else {
    Status read;
    const int layer = CurrentLayer(keyboard.commands, &read);
    if (layer < 0) return {read};
    if (layer >= keys::kDownloadedLayers) return {Reason::kNotAProfile};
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
  // Every block is written even after a failure; the first failure is the result.
  DownloadResult result;
  auto keep_first = [&result](Status written) {
    if (result.status.ok()) result.status = std::move(written);
  };
  commands.BeginAccess();
  keep_first(commands.WriteMacroArea(image->data(), image->size()));
  for (size_t i = 0; i < layers.size(); ++i)
    keep_first(commands.WriteKeyBlock(maps[i].data(), layers[i]));
  commands.EndAccess();
  lock.unlock();
  if (!with_names) keyboard.prompter.Message(kNamesDroppedMessage);
  result.names_dropped = !with_names;
  return result;
}

DownloadResult PrepareAndDownload(const KeyboardContext& keyboard, ProfileData& working,
                                  ProfileData& download, bool all) {
  const link::Conversation conversation(keyboard.commands.link());
  std::lock_guard working_lock(working.lock());
  {
    std::lock_guard download_lock(download.lock());
    try {
      download.AssignContent(working);
    } catch (const std::bad_alloc&) {
      return {Reason::kOutOfMemory};
    }
    WriteFileHeader(download.header_block().data(), static_cast<uint16_t>(download.macros().size()),
                    download.string_total());
  }
  DownloadResult result = DownloadAssignments(keyboard, download, all);
  if (trace::Enabled(trace::Category::kProfiles)) {
    TraceProfiles(std::string("download of ") + (all ? "every profile" : "the current profile") +
                  ": " + std::to_string(result.ok() ? 1 : 0));
  }
  return result;
}

Status ReadKeyboardImage(const KeyboardContext& keyboard, KeyboardImage& out) {
  const link::Conversation conversation(keyboard.commands.link());
  out.key_maps.assign(keys::kKeyMapWireSize * keys::kDownloadedLayers, 0);
  for (int b = 0; b < keys::kDownloadedLayers; ++b) {
    Status result = keyboard.commands.ReadKeyBlock(
        out.key_maps.data() + static_cast<size_t>(b) * keys::kKeyMapWireSize, b);
    if (!result.ok()) return result;
  }
  return macros::ReadMacroImage(keyboard.commands, keyboard.macro_capacity, out.macro_area);
}

namespace {

void InstallKeyboardImage(const KeyboardImage& image, const keys::KeyMap& default_map,
                          const TextSource& texts, ProfileData& out) {
  std::lock_guard lock(out.lock());
  out.InstallDefault();
  std::fill(out.table().begin(), out.table().end(), uint8_t{0});
  for (int b = 0; b < keys::kDownloadedLayers; ++b) {
    keys::DecodeKeyMap(image.key_maps.data() + static_cast<size_t>(b) * keys::kKeyMapWireSize,
                       default_map, out.layer(b));
  }
  if (auto table = macros::RebuildMacroRecords(image.macro_area, texts)) out.macros().swap(*table);
  WriteFileHeader(out.header_block().data(), static_cast<uint16_t>(out.macros().size()), 0);
}

constexpr uint8_t kNoPosition = 0xFF;  // never a macro position: such a slot matches nothing

}  // namespace

Status ReadKeyboardConfiguration(const KeyboardContext& keyboard, ProfileData& out) {
  KeyboardImage image;
  if (Status result = ReadKeyboardImage(keyboard, image); !result.ok()) return result;
  InstallKeyboardImage(image, keyboard.default_map, keyboard.texts, out);
  return Reason::kOk;
}

void MergeKeyboardConfiguration(const ProfileData& kept, const KeyboardImage& keyboard,
                                const keys::KeyMap& default_map, const TextSource& texts,
                                ProfileData& out) {
  using keys::KeyEntry;
  ProfileData read;
  InstallKeyboardImage(keyboard, default_map, texts, read);
  std::lock_guard kept_lock(kept.lock());
  std::lock_guard out_lock(out.lock());
  out.AssignContent(kept);

  // The keyboard's macros, each replaced by a kept record whose stored form it is.
  const macros::MacroTable& kept_macros = kept.macros();
  const macros::MacroTable& read_macros = read.macros();
  const bool names = macros::ImageHasNames(keyboard.macro_area);
  std::vector<std::vector<uint8_t>> kept_bytes;
  for (const auto& record : kept_macros)
    kept_bytes.push_back(macros::MacroEntryBytes(record, names));
  std::vector<bool> kept_used(kept_macros.size(), false);
  // The kept record at each keyboard position.
  std::vector<std::optional<size_t>> source(read_macros.size());
  for (size_t p = 0; p < read_macros.size(); ++p) {
    const auto stored = macros::ImageMacroEntry(keyboard.macro_area, p);
    auto matches = [&](size_t k) {
      return !kept_used[k] &&
             std::equal(stored.begin(), stored.end(), kept_bytes[k].begin(), kept_bytes[k].end());
    };
    // The same position first, so that equal macros keep their order.
    std::optional<size_t> found;
    if (p < kept_macros.size() && matches(p)) found = p;
    for (size_t k = 0; !found && k < kept_macros.size(); ++k) {
      if (matches(k)) found = k;
    }
    source[p] = found;
    if (found) kept_used[*found] = true;
  }
  macros::MacroTable merged(read_macros.size());
  for (size_t p = 0; p < merged.size(); ++p) {
    merged[p] = source[p] ? kept_macros[*source[p]] : read_macros[p];
    if (!source[p]) merged[p].id = 0;  // given below, clear of the kept ids
  }
  const keys::MacroPositionOf position_of = [&merged](uint32_t id) {
    for (size_t i = 0; i < merged.size(); ++i) {
      if (id != 0 && merged[i].id == id) return static_cast<uint8_t>(i);
    }
    return kNoPosition;
  };

  // Which entries of layers 0..2 the keyboard agrees with, slot by slot.
  std::vector<bool> has_slot(keys::kEntryCount, false);
  std::vector<bool> agrees(keys::kEntryCount, true);
  for (int layer = 0; layer < keys::kDownloadedLayers; ++layer) {
    const keys::KeyMap ours = keys::EncodeKeyMap(kept.layer(layer), default_map, position_of);
    const uint8_t* theirs =
        keyboard.key_maps.data() + static_cast<size_t>(layer) * keys::kKeyMapWireSize;
    for (size_t s = 0; s < keys::kKeyMapSlots; ++s) {
      const uint8_t index = keys::KeyCodeToIndex(keys::SlotKey(default_map.data() + 3 * s));
      if (index == 0) continue;
      const size_t entry = static_cast<size_t>(layer) * keys::kEntriesPerLayer + index;
      has_slot[entry] = true;
      if (!std::equal(ours.begin() + 3 * s, ours.begin() + 3 * s + 3, theirs + 3 * s)) {
        agrees[entry] = false;
      }
    }
  }

  // Kept records the keyboard lost stay while a kept entry plays them (a G key, say).
  std::vector<bool> carried(kept_macros.size(), false);
  for (int entry = 0; entry < keys::kEntryCount; ++entry) {
    const KeyEntry e = kept.entry(entry);
    if (e.type != keys::kEntryMacro ||
        (has_slot[static_cast<size_t>(entry)] && !agrees[static_cast<size_t>(entry)])) {
      continue;
    }
    for (size_t k = 0; k < kept_macros.size(); ++k) {
      if (!kept_used[k] && kept_macros[k].id == e.value) carried[k] = true;
    }
  }
  for (size_t k = 0; k < kept_macros.size() && merged.size() < macros::kMaxMacros; ++k) {
    if (carried[k]) merged.push_back(kept_macros[k]);
  }
  // The keyboard's own macros take their position + 1 as id, as a plain read-back does, unless a
  // kept record has it.
  auto id_taken = [&merged](size_t id) {
    return std::any_of(merged.begin(), merged.end(), [id](const auto& r) { return r.id == id; });
  };
  for (size_t p = 0; p < read_macros.size(); ++p) {
    if (!source[p] && !id_taken(p + 1)) merged[p].id = static_cast<uint16_t>(p + 1);
  }
  for (size_t p = 0; p < read_macros.size(); ++p) {
    if (merged[p].id == 0) merged[p].id = macros::AllocateMacroId(merged);
  }

  for (int entry = 0; entry < keys::kEntryCount; ++entry) {
    const auto at = static_cast<size_t>(entry);
    if (!has_slot[at] || agrees[at]) continue;
    KeyEntry taken = read.entry(entry);
    if (taken.type == keys::kEntryMacro) {
      const size_t p = taken.value - 1;  // the keyboard's position
      taken.value = p < read_macros.size() ? merged[p].id : 0;
    }
    const KeyEntry own = kept.entry(entry);
    taken.marked = own.marked;  // by button position: nothing to do with this key's assignment
    taken.reserved = own.reserved;
    taken.Write(out.entry_bytes(entry));
    out.ClearSlot(entry);
  }
  out.macros() = std::move(merged);
  WriteFileHeader(out.header_block().data(), static_cast<uint16_t>(out.macros().size()),
                  out.string_total());
}

Status BuildFileFromKeyboard(const KeyboardContext& keyboard, const std::filesystem::path& path) {
  try {
    ProfileData data;
    if (Status read = ReadKeyboardConfiguration(keyboard, data); !read.ok()) return read;
    return WriteProfileFile(data, path);
  } catch (const std::bad_alloc&) {
    return Reason::kOutOfMemory;
  }
}

RestoreOutcome RestoreProfile(const KeyboardContext& keyboard, ProfileData& working,
                              ProfileData& download, ProfileData& fresh,
                              const std::filesystem::path& documents) {
  const link::Conversation conversation(keyboard.commands.link());
  std::lock_guard lock(working.lock());
  working.SwapContent(fresh);
  SaveToWorkingFile(working, documents);
  DownloadResult downloaded = PrepareAndDownload(keyboard, working, download, true);
  return {downloaded.ok() ? RestoreResult::kDone : RestoreResult::kNotDownloaded,
          std::move(downloaded.status), downloaded.names_dropped};
}

RestoreOutcome RestoreProfileFile(const KeyboardContext& keyboard, ProfileData& working,
                                  ProfileData& download, const std::filesystem::path& file,
                                  const std::filesystem::path& documents) {
  RestoreOutcome outcome{RestoreResult::kRefused, {}};
  auto refuse = [&](Status why, bool wrong_format) {
    outcome.status = std::move(why);
    if (trace::Enabled(trace::Category::kProfiles)) {
      TraceProfiles("restore " + file.string() + ": refused, " + outcome.status.details());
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
    if (Status read = ReadProfileBytes(file, bytes); !read.ok())
      return refuse({read.reason(), "cannot be read"}, false);
    if (bytes.size() < kHeaderBlockSize)
      return refuse({Reason::kWrongFormat, CheckProfileHeader(bytes)}, false);
    auto fresh = std::make_unique<ProfileData>();
    std::string why;
    if (!ParseProfile(bytes, *fresh, &why)) return refuse({Reason::kWrongFormat, why}, true);
    outcome = RestoreProfile(keyboard, working, download, *fresh, documents);
    if (trace::Enabled(trace::Category::kProfiles)) {
      TraceProfiles("restore " + file.string() +
                    (outcome.result == RestoreResult::kDone ? ": downloaded" : ": not downloaded"));
    }
  } catch (const std::bad_alloc&) {
    return refuse({Reason::kOutOfMemory, "out of memory"}, false);
  }
  return outcome;
}

std::optional<int> SetKeyboardProfile(link::CommandSet& commands, int n) {
  if (n < 0) return std::nullopt;
  const link::Conversation conversation(commands.link());  // read, modify, write: whole
  uint8_t block[link::kDeviceBlockSize];
  if (!commands.ReadDeviceBlock(block).ok()) return std::nullopt;
  block[link::kDeviceBlockActiveProfile] = static_cast<uint8_t>(n);
  return commands.WriteDeviceBlock(block).ok() ? n : -1;
}

LoadOutcome LoadKeyboardConfiguration(const KeyboardContext& keyboard, ProfileData& working,
                                      const std::filesystem::path& documents) {
  EnsureProfileFolder(documents);
  const std::filesystem::path file = WorkingFilePath(documents);
  const link::Conversation conversation(keyboard.commands.link());
  LoadOutcome outcome{ReadActiveProfile(keyboard.commands), false};
  try {
    auto kept = std::make_unique<ProfileData>();
    const bool file_sound = LoadProfileFile(file, *kept).ok();
    if (outcome.active_profile >= 0) {
      KeyboardImage image;
      if (ReadKeyboardImage(keyboard, image).ok()) {
        if (!file_sound) {
          std::lock_guard lock(working.lock());
          kept->AssignContent(working);
        }
        auto merged = std::make_unique<ProfileData>();
        MergeKeyboardConfiguration(*kept, image, keyboard.default_map, keyboard.texts, *merged);
        // A file that cannot be written does not make what the keyboard holds less true.
        if (const Status written = WriteProfileFile(*merged, file); !written.ok()) {
          TraceProfiles("the working file cannot be written: " + written.details());
        }
        std::lock_guard lock(working.lock());
        working.SwapContent(*merged);
        outcome.from_keyboard = true;
      }
    }
    // What only the program keeps must not go because the keyboard did not answer. Without a
    // sound file the working copy stays: the default at the first start, unapplied edits later.
    if (!outcome.from_keyboard && file_sound) {
      std::lock_guard lock(working.lock());
      working.SwapContent(*kept);
    }
  } catch (const std::bad_alloc&) {
  }
  if (trace::Enabled(trace::Category::kProfiles)) {
    TraceProfiles("keyboard profile " + std::to_string(outcome.active_profile) +
                  (outcome.from_keyboard ? ": configuration read from the keyboard"
                                         : ": working file or default configuration"));
  }
  return outcome;
}

}  // namespace tessaron::profiles
