#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/text_source.h"

struct xkb_context;
struct xkb_keymap;

// What a key shows on the user's own layout. Stored codes stay positional (the keyboard speaks
// positions); only the label follows the layout: on a German layout the key at the US Y position
// is labelled "Z". Built on libxkbcommon; keys without a printable symbol keep the language
// files' names.
namespace tessaron::keys {

struct LayoutLegend {
  std::string base;     // the symbol without modifiers; letters upper case, as keycaps show them
  std::string shifted;  // the symbol with Shift; empty for letters and where it is the same
  bool operator==(const LayoutLegend&) const = default;
};

class KeyLayout {
 public:
  // A layout from XKB names (rules "evdev", model "pc105"), e.g. "de" or "fr" with a variant;
  // nullptr when the names give no keymap.
  static std::unique_ptr<KeyLayout> FromNames(std::string_view layout,
                                              std::string_view variant = {});
  // A layout from a keymap the desktop handed over (xkb_keymap, owned by the caller and
  // referenced here) and its active layout group.
  static std::unique_ptr<KeyLayout> FromKeymap(xkb_keymap* keymap, uint32_t group);
  ~KeyLayout();
  KeyLayout(const KeyLayout&) = delete;
  KeyLayout& operator=(const KeyLayout&) = delete;

  // The legend of the key at a key code; empty for keys whose label does not depend on the
  // layout (function, modifier, navigation, keypad keys) or without a printable symbol.
  LayoutLegend Legend(uint16_t key_code) const;
  // The layout's name as XKB knows it ("German", "French"); empty when unknown.
  std::string Name() const;

 private:
  KeyLayout(xkb_context* context, xkb_keymap* keymap, uint32_t group);
  xkb_context* m_context;
  xkb_keymap* m_keymap;
  uint32_t m_group;
};

// The layout every key label of the program follows; nullptr for the language's names.
const KeyLayout* ActiveKeyLayout();
void SetActiveKeyLayout(std::unique_ptr<KeyLayout> layout);

// The name shown for a key: the layout's symbol where it has one, else the language's name.
std::string KeyLabel(uint16_t key_code, const TextSource& texts, const KeyLayout* layout);

// The evdev code of the key at a key code; 0 for none.
uint16_t EvdevFromKeyCode(uint16_t key_code);

}  // namespace tessaron::keys
