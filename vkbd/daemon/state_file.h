#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "vkbd/model/device_model.h"

namespace tessaron::vkbd {

// The memories as one JSON object of lowercase hex strings: device_block, settings, key_blocks,
// default_key_block, macro_area, key_colours. The same text is the dump and the state file.
std::string MemoriesToJson(const Memories& memories);
// nullopt (with the reason) when a member is missing, not hex, or of the wrong size.
std::optional<Memories> MemoriesFromJson(const std::string& text, std::string* error);

// The state file: nullopt when it cannot be read or is not valid; absent files are the caller's
// concern. Saving replaces the file atomically.
std::optional<Memories> LoadState(const std::filesystem::path& file, std::string* error);
bool SaveState(const std::filesystem::path& file, const Memories& memories);

}  // namespace tessaron::vkbd
