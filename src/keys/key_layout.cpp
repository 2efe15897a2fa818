#include "keys/key_layout.h"

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <string>

#include "keys/key_capture.h"
#include "keys/key_tables.h"

namespace tessaron::keys {

namespace {

// Dead keys print nothing by themselves; their keycaps show the accent.
std::string DeadKeyText(xkb_keysym_t sym) {
  switch (sym) {
    case XKB_KEY_dead_grave:
      return "`";
    case XKB_KEY_dead_acute:
      return "\u00B4";
    case XKB_KEY_dead_circumflex:
      return "^";
    case XKB_KEY_dead_tilde:
      return "~";
    case XKB_KEY_dead_diaeresis:
      return "\u00A8";
    case XKB_KEY_dead_cedilla:
      return "\u00B8";
    case XKB_KEY_dead_abovering:
      return "\u00B0";
    default:
      return {};
  }
}

std::string SymbolText(xkb_keysym_t sym) {
  if (std::string dead = DeadKeyText(sym); !dead.empty()) return dead;
  std::array<char, 16> buffer{};
  const int n = xkb_keysym_to_utf8(sym, buffer.data(), buffer.size());
  if (n <= 1) return {};
  std::string text(buffer.data());
  // Control characters and spaces are no legend.
  if (static_cast<unsigned char>(text[0]) < 0x21 || text == "\x7F") return {};
  return text;
}

bool LayoutDependent(uint16_t key_code) {
  const KeyRecord& record = KeyTable()[KeyCodeToIndex(key_code)];
  return record.label_kind == kLabelLetter || record.label_kind == kLabelShiftedSymbol ||
         key_code == 0x056 || key_code == 0x073 || key_code == 0x07D;
}

std::unique_ptr<KeyLayout>& Active() {
  static std::unique_ptr<KeyLayout> layout;
  return layout;
}

}  // namespace

const KeyLayout* ActiveKeyLayout() { return Active().get(); }

void SetActiveKeyLayout(std::unique_ptr<KeyLayout> layout) { Active() = std::move(layout); }

uint16_t EvdevFromKeyCode(uint16_t key_code) {
  static const std::array<uint16_t, 0x200> table = [] {
    std::array<uint16_t, 0x200> t{};
    for (uint16_t evdev = 255; evdev > 0; --evdev) {
      const uint16_t code = SetOneCodeFromEvdev(evdev);
      if (code != 0 && code < t.size()) t[code] = evdev;
    }
    return t;
  }();
  return key_code < table.size() ? table[key_code] : 0;
}

KeyLayout::KeyLayout(xkb_context* context, xkb_keymap* keymap, uint32_t group)
    : m_context(context), m_keymap(keymap), m_group(group) {}

KeyLayout::~KeyLayout() {
  xkb_keymap_unref(m_keymap);
  xkb_context_unref(m_context);
}

std::unique_ptr<KeyLayout> KeyLayout::FromNames(std::string_view layout, std::string_view variant) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  if (context == nullptr) return nullptr;
  const std::string layout_text(layout);
  const std::string variant_text(variant);
  const xkb_rule_names names{"evdev", "pc105", layout_text.c_str(), variant_text.c_str(), ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) {
    xkb_context_unref(context);
    return nullptr;
  }
  return std::unique_ptr<KeyLayout>(new KeyLayout(context, keymap, 0));
}

std::unique_ptr<KeyLayout> KeyLayout::FromKeymap(xkb_keymap* keymap, uint32_t group) {
  if (keymap == nullptr) return nullptr;
  xkb_keymap_ref(keymap);
  const xkb_layout_index_t layouts = xkb_keymap_num_layouts(keymap);
  return std::unique_ptr<KeyLayout>(new KeyLayout(nullptr, keymap, group < layouts ? group : 0));
}

std::string KeyLayout::Name() const {
  const char* name = xkb_keymap_layout_get_name(m_keymap, m_group);
  return name != nullptr ? name : "";
}

LayoutLegend KeyLayout::Legend(uint16_t key_code) const {
  if (!LayoutDependent(key_code)) return {};
  const uint16_t evdev = EvdevFromKeyCode(key_code);
  if (evdev == 0) return {};
  const xkb_keycode_t keycode = evdev + kXKeycodeOffset;
  const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(m_keymap, keycode);
  if (layouts == 0) return {};
  const xkb_layout_index_t group = m_group < layouts ? m_group : 0;
  auto level_sym = [&](xkb_level_index_t level) -> xkb_keysym_t {
    const xkb_keysym_t* syms = nullptr;
    const int n = xkb_keymap_key_get_syms_by_level(m_keymap, keycode, group, level, &syms);
    return n >= 1 ? syms[0] : XKB_KEY_NoSymbol;
  };
  const xkb_keysym_t base = level_sym(0);
  const xkb_keysym_t shifted = level_sym(1);
  LayoutLegend legend;
  const xkb_keysym_t upper = xkb_keysym_to_upper(base);
  if (upper != base && (shifted == upper || shifted == XKB_KEY_NoSymbol)) {
    // A letter: keycaps show it once, upper case.
    legend.base = SymbolText(upper);
    return legend;
  }
  legend.base = SymbolText(base);
  if (legend.base.empty()) return {};
  legend.shifted = SymbolText(shifted);
  if (legend.shifted == legend.base) legend.shifted.clear();
  return legend;
}

std::string KeyLabel(uint16_t key_code, const TextSource& texts, const KeyLayout* layout) {
  if (layout != nullptr) {
    if (LayoutLegend legend = layout->Legend(key_code); !legend.base.empty()) return legend.base;
  }
  return KeyName(key_code, texts);
}

}  // namespace tessaron::keys
