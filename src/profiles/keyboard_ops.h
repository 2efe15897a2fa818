#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/prompter.h"
#include "base/result.h"
#include "base/text_source.h"
#include "keys/default_key_map.h"
#include "link/commands.h"
#include "profiles/profile_data.h"

// What ties a configuration to the keyboard: downloads, read-backs, restore and the active
// profile. Every operation returns its result and shows its own messages through the prompter.
namespace tessaron::profiles {

// The keyboard and what the program knows about it.
struct KeyboardContext {
  link::CommandSet& commands;
  const keys::KeyMap& default_map;  // the keyboard's default key map, or the built-in one
  size_t macro_capacity;            // bytes; 0 until the device block has been read
  Prompter& prompter;
  const TextSource& texts;
};

inline constexpr char kMacroSpaceMessage[] =
    "Macro space exceeds the hardware space.\r\n Please reduce the number of macros or macro "
    "action number\xEF\xBC\x8C"
    "and then download.";
inline constexpr char kNamesDroppedMessage[] =
    "shortage of hardware space, cancelled the macro name of storage.";

// Byte 10 of the device block: 0..2, 3 and above for the default profile; -1 without an answer
// (*why then says why).
int ReadActiveProfile(link::CommandSet& commands, Status* why = nullptr);
// The layer of the active profile: 0..2, 3 for the default profile, -1 without an answer.
int CurrentLayer(link::CommandSet& commands, Status* why = nullptr);

// What a download did.
struct DownloadResult {
  // kOk only when the macro area and every key map were written. kMacroSpace (nothing sent, the
  // message shown), kNotAProfile (the current layer is the default one; nothing sent),
  // kOutOfMemory, or the first failure of the keyboard.
  Status status;
  bool names_dropped = false;  // the macros went without their names, for want of space

  bool ok() const { return status.ok(); }
};

// Writes the macro area and the key maps of layers 0..2 (all) or of the current layer, as one
// access group.
DownloadResult DownloadAssignments(const KeyboardContext& keyboard, ProfileData& download,
                                   bool all);
// Rebuilds the download copy from the working copy and downloads it.
DownloadResult PrepareAndDownload(const KeyboardContext& keyboard, ProfileData& working,
                                  ProfileData& download, bool all);

// The keyboard's configuration as a profile: layers 0..2 from its key maps, layer 3 zero, the
// macros from its macro area (an unsound area gives no macros). Result of the first failed read.
Status ReadKeyboardConfiguration(const KeyboardContext& keyboard, ProfileData& out);
// What the keyboard stores of a configuration, as read: the key maps of layers 0..2 one after
// the other, and the macro area (empty when it holds no sound image).
struct KeyboardImage {
  std::vector<uint8_t> key_maps;
  std::vector<uint8_t> macro_area;
};
Status ReadKeyboardImage(const KeyboardContext& keyboard, KeyboardImage& out);

// The keyboard's configuration laid over one the program keeps (the working file), so that what
// only the program holds survives the keyboard's arrival. An entry whose key map slots hold what
// the kept entry encodes to stays whole (type, code, value, text); an entry the keyboard
// contradicts takes the keyboard's assignment; entries without a slot (G keys, layer 3, keys the
// key map lacks) and the colour-keys marks always come from the kept copy. The macros are the
// keyboard's, in its order; one whose stored form matches a kept record is that record (name, id,
// play mode). Kept macros that the keyboard lost stay at the end while a kept entry still uses
// them. `out` is replaced.
void MergeKeyboardConfiguration(const ProfileData& kept, const KeyboardImage& keyboard,
                                const keys::KeyMap& default_map, const TextSource& texts,
                                ProfileData& out);

// The same, written to a file; the first failure of the reads or the write (no file then).
Status BuildFileFromKeyboard(const KeyboardContext& keyboard, const std::filesystem::path& path);

enum class RestoreResult {
  kRefused,        // the file is not acceptable; nothing changed
  kNotDownloaded,  // the working copy holds the file, the keyboard did not take all of it
  kDone,
};
struct RestoreOutcome {
  RestoreResult result;
  // Why a file was refused (its details say what is wrong), or why the keyboard did not take it.
  Status status;
  bool names_dropped = false;  // the macros went without their names, for want of space
};
// The Restore command with a configuration already checked (a parsed file, an imported text):
// `fresh` becomes the working copy (fresh gets the old one), the working file is saved when it
// exists, and all three profiles are downloaded. Never kRefused.
RestoreOutcome RestoreProfile(const KeyboardContext& keyboard, ProfileData& working,
                              ProfileData& download, ProfileData& fresh,
                              const std::filesystem::path& documents);
// The Restore command after the file dialog: validate, load into the working copy, save the
// working file when it exists, download all three profiles. A refused file shows the
// wrong-format message when it is of the wrong format, then IDS_MAIN_PROMPT_INPORT.
RestoreOutcome RestoreProfileFile(const KeyboardContext& keyboard, ProfileData& working,
                                  ProfileData& download, const std::filesystem::path& file,
                                  const std::filesystem::path& documents);

// Sets byte 10 of the device block. nullopt when nothing happened (n < 0 or the block could not
// be read); otherwise the new active profile: n, or -1 when the write failed.
std::optional<int> SetKeyboardProfile(link::CommandSet& commands, int n);

struct LoadOutcome {
  int active_profile;  // as read, -1 without an answer
  bool from_keyboard;  // false: the keyboard was not read
};
// Rebuilds the working copy from the keyboard merged over the working file (or, without a sound
// working file, over the working copy), and writes the working file when it can. When the
// keyboard cannot be read the working file is loaded; without one the working copy stays.
LoadOutcome LoadKeyboardConfiguration(const KeyboardContext& keyboard, ProfileData& working,
                                      const std::filesystem::path& documents);

}  // namespace tessaron::profiles
