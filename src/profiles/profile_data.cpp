#include "profiles/profile_data.h"

#include <algorithm>
#include <utility>

#include "profiles/profile_file.h"

namespace tessaron::profiles {

ProfileData::ProfileData() : m_header(kHeaderBlockSize, 0), m_slots(kStringSlotCount) {
  InstallDefault();
}

void ProfileData::SetSlotText(int index, std::u16string text) {
  StringSlot& slot = m_slots[static_cast<size_t>(index)];
  m_stringTotal -= slot.bytes;
  slot.bytes = static_cast<uint32_t>(2 * text.size() + 2);
  slot.text = std::move(text);
  m_stringTotal += slot.bytes;
}

void ProfileData::ClearSlot(int index) {
  StringSlot& slot = m_slots[static_cast<size_t>(index)];
  m_stringTotal -= slot.bytes;
  slot = {};
}

void ProfileData::InstallDefault() {
  std::fill(m_header.begin(), m_header.end(), uint8_t{0});
  keys::ResetTable(table());
  m_macros.clear();
  m_macros.shrink_to_fit();
  for (StringSlot& slot : m_slots) slot = {};
  m_stringTotal = 0;
  WriteFileHeader(header_block().first<kFileHeaderSize>().data(), 0, 0);
}

void ProfileData::AssignContent(const ProfileData& other) {
  if (this == &other) return;
  m_header = other.m_header;
  m_macros = other.m_macros;
  m_slots = other.m_slots;
  m_stringTotal = other.m_stringTotal;
}

void ProfileData::SwapContent(ProfileData& other) {
  m_header.swap(other.m_header);
  m_macros.swap(other.m_macros);
  m_slots.swap(other.m_slots);
  std::swap(m_stringTotal, other.m_stringTotal);
}

}  // namespace tessaron::profiles
