#include "vkbd/daemon/state_file.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/atomic_file.h"

namespace tessaron::vkbd {

namespace {

std::string Hex(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 0x0F];
  }
  return out;
}

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unhex(const std::string& text, std::vector<uint8_t>& out) {
  if (text.size() % 2 != 0) return false;
  out.resize(text.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = Nibble(text[2 * i]);
    const int lo = Nibble(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

template <size_t N>
bool Fill(const nlohmann::json& json, const char* name, std::array<uint8_t, N>& target,
          std::string* error) {
  std::vector<uint8_t> bytes;
  if (!json.contains(name) || !json[name].is_string() ||
      !Unhex(json[name].get<std::string>(), bytes) || bytes.size() != N) {
    if (error != nullptr)
      *error = std::string(name) + ": expected " + std::to_string(N) + " bytes in hex";
    return false;
  }
  std::copy(bytes.begin(), bytes.end(), target.begin());
  return true;
}

}  // namespace

std::string MemoriesToJson(const Memories& m) {
  nlohmann::json json;
  json["device_block"] = Hex(m.device_block.data(), m.device_block.size());
  json["settings"] = Hex(m.settings.data(), m.settings.size());
  json["key_blocks"] = Hex(m.key_blocks.data(), m.key_blocks.size());
  json["default_key_block"] = Hex(m.default_key_block.data(), m.default_key_block.size());
  json["macro_area"] = Hex(m.macro_area.data(), m.macro_area.size());
  json["key_colours"] = Hex(m.key_colours.data(), m.key_colours.size());
  return json.dump();
}

std::optional<Memories> MemoriesFromJson(const std::string& text, std::string* error) {
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    if (error != nullptr) *error = "not a JSON object";
    return std::nullopt;
  }
  Memories m;
  if (!Fill(json, "device_block", m.device_block, error) ||
      !Fill(json, "settings", m.settings, error) ||
      !Fill(json, "key_blocks", m.key_blocks, error) ||
      !Fill(json, "default_key_block", m.default_key_block, error) ||
      !Fill(json, "key_colours", m.key_colours, error)) {
    return std::nullopt;
  }
  // The macro area is as large as the capacity byte says.
  const size_t capacity = static_cast<size_t>(m.device_block[11]) * 128;
  if (!json.contains("macro_area") || !json["macro_area"].is_string() ||
      !Unhex(json["macro_area"].get<std::string>(), m.macro_area) ||
      m.macro_area.size() != capacity) {
    if (error != nullptr)
      *error = "macro_area: expected " + std::to_string(capacity) + " bytes in hex";
    return std::nullopt;
  }
  return m;
}

std::optional<Memories> LoadState(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error != nullptr) *error = "cannot read " + file.string();
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string reason;
  auto memories = MemoriesFromJson(text.str(), &reason);
  if (!memories && error != nullptr) *error = file.string() + ": " + reason;
  return memories;
}

bool SaveState(const std::filesystem::path& file, const Memories& memories) {
  return WriteFileAtomically(file, MemoriesToJson(memories));
}

}  // namespace tessaron::vkbd
