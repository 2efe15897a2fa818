#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keys/key_assignment.h"
#include "macros/macro_record.h"

namespace tessaron::profiles {

inline constexpr size_t kFileHeaderSize = 64;
inline constexpr size_t kHeaderBlockSize = kFileHeaderSize + keys::kTableBytes;
static_assert(kHeaderBlockSize == 32832);
inline constexpr int kStringSlotCount = keys::kEntryCount;

// The text a launch-program or text-block entry carries, and its length in bytes with the
// terminator (0 for an empty slot).
struct StringSlot {
  std::u16string text;
  uint32_t bytes = 0;
};

// One whole configuration in memory: the header block (file header and key assignment table),
// the macro table and the string slots. Every access runs with lock() held; the lock is
// re-entrant. When two instances are locked together, the working copy's lock is taken first.
class ProfileData {
 public:
  // The default configuration.
  ProfileData();
  ProfileData(const ProfileData&) = delete;
  ProfileData& operator=(const ProfileData&) = delete;

  std::recursive_mutex& lock() const { return m_lock; }

  std::span<uint8_t, kHeaderBlockSize> header_block() {
    return std::span<uint8_t, kHeaderBlockSize>(m_header);
  }
  std::span<const uint8_t, kHeaderBlockSize> header_block() const {
    return std::span<const uint8_t, kHeaderBlockSize>(m_header);
  }
  keys::TableBytes table() { return header_block().subspan<kFileHeaderSize, keys::kTableBytes>(); }
  keys::LayerBytes layer(int n) {
    return keys::LayerBytes(table().data() + static_cast<size_t>(n) * keys::kLayerBytes,
                            keys::kLayerBytes);
  }
  keys::ConstLayerBytes layer(int n) const {
    return keys::ConstLayerBytes(
        m_header.data() + kFileHeaderSize + static_cast<size_t>(n) * keys::kLayerBytes,
        keys::kLayerBytes);
  }
  uint8_t* entry_bytes(int index) {
    return table().data() + static_cast<size_t>(index) * keys::kEntrySize;
  }
  keys::KeyEntry entry(int index) const {
    return keys::KeyEntry::Read(m_header.data() + kFileHeaderSize +
                                static_cast<size_t>(index) * keys::kEntrySize);
  }

  macros::MacroTable& macros() { return m_macros; }
  const macros::MacroTable& macros() const { return m_macros; }

  const StringSlot& slot(int index) const { return m_slots[static_cast<size_t>(index)]; }
  void SetSlotText(int index, std::u16string text);
  void ClearSlot(int index);
  uint32_t string_total() const { return m_stringTotal; }

  // Back to the default configuration.
  void InstallDefault();
  // Copies or exchanges everything but the locks.
  void AssignContent(const ProfileData& other);
  void SwapContent(ProfileData& other);

 private:
  mutable std::recursive_mutex m_lock;
  std::vector<uint8_t> m_header;  // kHeaderBlockSize bytes
  macros::MacroTable m_macros;
  std::vector<StringSlot> m_slots;  // kStringSlotCount
  uint32_t m_stringTotal = 0;
};

}  // namespace tessaron::profiles
