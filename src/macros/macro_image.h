#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/text_source.h"
#include "link/commands.h"
#include "macros/macro_record.h"

// The content of the keyboard's macro area: a 16-byte header, the offsets of the macro entries,
// then per macro its action count, cycles, name length, 4-byte action words and optional name.
namespace tessaron::macros {

inline constexpr uint16_t kImageMagic = 0x55AA;
inline constexpr size_t kImageHeaderSize = 16;

// Byte positions of the image header and of a macro entry.
namespace image_field {
inline constexpr size_t kMagic = 0;
inline constexpr size_t kTotalSize = 2;
inline constexpr size_t kCount = 4;
inline constexpr size_t kNamesFlag = 6;
inline constexpr size_t kOffsets = 16;
inline constexpr size_t kEntryActionCount = 0;
inline constexpr size_t kEntryCycles = 2;
inline constexpr size_t kEntryNameLength = 3;
inline constexpr size_t kEntryActions = 4;
}  // namespace image_field

// Action word kinds, by the usage page of the key.
enum ActionKind : uint8_t { kKindNone = 0, kKindKeyboard = 2, kKindConsumer = 3, kKindSystem = 4 };
inline constexpr uint16_t kDelayUnitMs = 10;
inline constexpr uint16_t kMaxDelayUnits = 0xFFF;

// The two words of an action; delays above what 12 bits hold are sent as the ceiling.
std::array<uint16_t, 2> EncodeAction(const MacroAction& action);
MacroAction DecodeAction(uint16_t w0, uint16_t w1);

// The image of a table, with or without names; nullopt when it would not fit the 16-bit sizes.
std::optional<std::vector<uint8_t>> BuildMacroImage(std::span<const MacroRecord> table,
                                                    bool with_names);

// Records rebuilt from an image read back from the keyboard; nullopt when the image is not
// sound (magic, sizes, offsets, counts), which the caller treats as an empty macro table.
std::optional<MacroTable> RebuildMacroRecords(std::span<const uint8_t> image,
                                              const TextSource& texts);

// The bytes a record takes in an image, with or without its name.
std::vector<uint8_t> MacroEntryBytes(const MacroRecord& record, bool with_names);
// Whether a sound image carries names, and the stored bytes of its macro at a position (empty
// when there is none).
bool ImageHasNames(std::span<const uint8_t> image);
std::span<const uint8_t> ImageMacroEntry(std::span<const uint8_t> image, size_t position);

// Reads the image from the keyboard: its header first, then the whole image when the header
// carries the magic. An area without the magic, or whose size is not plausible for the
// capacity (0 = unknown), gives an empty image. Returns the command's result.
Status ReadMacroImage(link::CommandSet& commands, size_t capacity, std::vector<uint8_t>& image);

}  // namespace tessaron::macros
