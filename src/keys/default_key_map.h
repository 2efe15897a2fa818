#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessaron::keys {

// The keyboard's per-profile key map: 126 slots of 3 bytes on the wire, plus 2 trailing bytes
// that only the program's in-memory copy of the default map carries.
inline constexpr size_t kKeyMapSlots = 126;
inline constexpr size_t kKeyMapWireSize = 378;
inline constexpr size_t kKeyMapSize = 380;

using KeyMap = std::array<uint8_t, kKeyMapSize>;

// The default key map the program starts with, until the keyboard reports its own.
const KeyMap& BuiltInDefaultKeyMap();

}  // namespace tessaron::keys
