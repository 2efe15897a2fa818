#pragma once

// The request key that accompanies every HidServ request: the 32-bit sum of a fixed weight per
// byte over the identifier, the callback pointer, the tag and the request's data. The program
// computes it, the library checks it; both include this header so the table cannot drift.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hidserv/hidserv.h"

namespace hidserv {

namespace detail {
constexpr std::array<uint8_t, 256> MakeWeights() {
  std::array<uint8_t, 256> w{};
  // An odd multiplier modulo 256 is a bijection, so the table is a permutation of 0..255.
  for (unsigned b = 0; b < 256; ++b) w[b] = static_cast<uint8_t>((b * 167u + 89u) & 0xFFu);
  return w;
}
constexpr bool IsPermutation(const std::array<uint8_t, 256>& w) {
  std::array<bool, 256> seen{};
  for (uint8_t v : w) {
    if (seen[v]) return false;
    seen[v] = true;
  }
  return true;
}
}  // namespace detail

inline constexpr std::array<uint8_t, 256> kKeyWeights = detail::MakeWeights();
static_assert(detail::IsPermutation(kKeyWeights));

inline uint32_t KeyWeightSum(const uint8_t* bytes, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += kKeyWeights[bytes[i]];
  return sum;
}

// Identifier, then the callback pointer's bytes as passed (all of the pointer's width, zero
// bytes when there is none), the tag's 4 little-endian bytes (zero without a tag), and the data.
inline uint32_t RequestKey(const HidServIdentifier* id, HidServCallback callback, uint32_t tag,
                           const uint8_t* data, size_t size) {
  uint32_t key = 0;
  if (id != nullptr) {
    uint8_t raw[sizeof(HidServIdentifier)];
    std::memcpy(raw, id, sizeof raw);
    key += KeyWeightSum(raw, sizeof raw);
  }
  uint8_t pointer[sizeof(uintptr_t)];
  uintptr_t value = reinterpret_cast<uintptr_t>(callback);
  for (size_t i = 0; i < sizeof pointer; ++i) pointer[i] = static_cast<uint8_t>(value >> (8 * i));
  key += KeyWeightSum(pointer, sizeof pointer);
  const uint8_t tag_bytes[4] = {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8),
                                static_cast<uint8_t>(tag >> 16), static_cast<uint8_t>(tag >> 24)};
  key += KeyWeightSum(tag_bytes, sizeof tag_bytes);
  if (data != nullptr) key += KeyWeightSum(data, size);
  return key;
}

// The collections of the keyboard and the channel tags the program uses.
inline constexpr uint16_t kVendorId = 0x0C45;
inline constexpr uint16_t kProductId = 0x7905;

constexpr HidServIdentifier MakeIdentifier(uint16_t usage_page, uint16_t usage) {
  return HidServIdentifier{HIDSERV_MATCH_ALL, kVendorId, kProductId, usage_page, usage, 0};
}
inline constexpr HidServIdentifier kControlCollection = MakeIdentifier(0xFF1C, 0x0092);
inline constexpr HidServIdentifier kConsumerCollection = MakeIdentifier(0x000C, 0x0001);
inline constexpr HidServIdentifier kLedCollection = MakeIdentifier(0x0008, 0x0089);

// Four ASCII letters stored little-endian: "CONS" reads C, O, N, S from the most significant byte.
constexpr uint32_t Tag(char a, char b, char c, char d) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint8_t>(d);
}
inline constexpr uint32_t kTagConsumer = Tag('C', 'O', 'N', 'S');
inline constexpr uint32_t kTagControl = Tag('C', 'T', 'R', 'L');
inline constexpr uint32_t kTagBank = 0x004C4544;  // D, E, L and a zero byte
static_assert(kTagConsumer == 0x434F4E53 && kTagControl == 0x4354524C);

inline bool SameCollection(const HidServIdentifier& a, const HidServIdentifier& b) {
  return a.vendor_id == b.vendor_id && a.product_id == b.product_id &&
         a.usage_page == b.usage_page && a.usage == b.usage;
}

}  // namespace hidserv
