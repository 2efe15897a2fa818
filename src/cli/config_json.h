#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_source.h"
#include "lighting/effects.h"
#include "lighting/lighting_record.h"
#include "profiles/profile_data.h"

// A configuration as text: what `tessaronctl export --json` writes and `tessaronctl import`
// reads (docs/configuration-format.md, docs/configuration.schema.json). Keys, macros, media and
// editing functions are named as the English texts name them. Qt-free, and the parser touches
// nothing but its output, so it can be fed any bytes.
namespace tessaron::cli {

inline constexpr char kConfigFormat[] = "tessaron-configuration";
inline constexpr int kConfigVersion = 1;
inline constexpr int kKeyColourCount = 126;  // colour indices 0..125
inline constexpr size_t kKeyColourBytes = kKeyColourCount * 3;

// What the keyboard holds beside its key maps and macros.
struct KeyboardLighting {
  std::array<lighting::LightingRecord, lighting::kLightingProfiles> records{};
  std::array<std::array<uint8_t, kKeyColourBytes>, lighting::kLightingProfiles> key_colours{};
};

struct ConfigError {
  int line = 0;      // 1-based; 0 when the error has no place in the text
  int column = 0;    // 1-based, counted in bytes
  std::string path;  // "layers[1].entries[3].macro"; empty for the whole document
  std::string message;
};
// "LINE:COLUMN: PATH: message" (parts that are unknown left out).
std::string FormatError(const ConfigError& error);

struct Configuration {
  Configuration();
  ~Configuration();
  std::unique_ptr<profiles::ProfileData> data;  // key assignment table and macros
  // Per profile, the lighting record bytes the text sets; the others keep what the keyboard has.
  std::array<std::array<std::optional<uint8_t>, lighting::kLightingRecordSize>,
             lighting::kLightingProfiles>
      lighting{};
  std::array<std::optional<std::array<uint8_t, kKeyColourBytes>>, lighting::kLightingProfiles>
      key_colours{};
};

// The JSON form of a configuration, ending in a newline. `lighting` is given when the
// configuration was read from a keyboard (a profile file holds none).
std::string ExportJson(const profiles::ProfileData& data, const TextSource& texts,
                       const KeyboardLighting* lighting = nullptr);

// Reads and checks a whole configuration. Returns every error found (in the order of the text);
// `out` holds the configuration only when the list is empty. `offered`: the effects a keyboard
// offers, to check the lighting against; nullptr takes any effect id.
std::vector<ConfigError> ParseConfiguration(std::string_view text, const TextSource& texts,
                                            Configuration& out,
                                            const lighting::EffectList* offered = nullptr);

}  // namespace tessaron::cli
