#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace tessaron {

// Writes the bytes to a temporary file in the same folder, flushes it and renames it over the
// target, so a crash or a full disk never leaves half a file. False when any step fails (the
// target then keeps its old content, and errno says why).
bool WriteFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes);
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view text);

}  // namespace tessaron
