#include "keys/widgets/assignment_edit.h"

#include "keys/key_tables.h"

namespace tessaron::keys {

namespace {

// Cuts a UTF-8 text after `max_chars` characters.
void CutCharacters(std::string& text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == max_chars) {
      text.resize(i);
      return;
    }
    ++chars;
  }
}

const char* const kFunctionNameIds[kEditFunctionCount] = {
    "IDS_COMPOSITE_FUNC_KEY_OPEN",       "IDS_COMPOSITE_FUNC_KEY_NEW",
    "IDS_COMPOSITE_FUNC_KEY_UNDO",       "IDS_COMPOSITE_FUNC_KEY_SAVE",
    "IDS_COMPOSITE_FUNC_KEY_COPY",       "IDS_COMPOSITE_FUNC_KEY_CUT",
    "IDS_COMPOSITE_FUNC_KEY_PASTE",      "IDS_COMPOSITE_FUNC_KEY_FIND",
    "IDS_COMPOSITE_FUNC_KEY_SELECT_ALL", "IDS_COMPOSITE_FUNC_KEY_ZOOMOUT",
    "IDS_COMPOSITE_FUNC_KEY_ZOOMIN",
};

}  // namespace

std::string_view EditFunctionNameId(int index) {
  return index >= 0 && index < kEditFunctionCount ? kFunctionNameIds[index] : std::string_view();
}

int GEntryNumber(int g, bool bank_b) { return kGKeyFirstEntry + g + (bank_b ? kGKeysPerBank : 0); }

bool IsGEntry(int entry_number) {
  return entry_number >= kGKeyFirstEntry && entry_number < kGKeyFirstEntry + 2 * kGKeysPerBank;
}

uint16_t GCodeOfEntry(int entry_number) {
  if (!IsGEntry(entry_number)) return 0;
  const int n = entry_number - kGKeyFirstEntry;
  return n < kGKeysPerBank ? static_cast<uint16_t>(kGCodeBankA + n)
                           : static_cast<uint16_t>(kGCodeBankB + n - kGKeysPerBank);
}

int GMarkEntry(int g, bool bank_b) { return g + (bank_b ? kGKeysPerBank : 0); }

NewAssignment BuildAssignment(int entry_number, const AssignmentChoice& choice) {
  NewAssignment result{choice.type, GCodeOfEntry(entry_number), 0};
  switch (choice.type) {
    case kEntrySingleKey:
      result.value = choice.captured_key;
      if (choice.captured_key == 0 || KeyCodeToIndex(choice.captured_key) == entry_number) {
        result.type = kEntryDefault;
      }
      break;
    case kEntryMacro:
      if (choice.macro_list_empty) {
        result.type = kEntryDefault;
      } else {
        result.value = choice.macro_id;
        result.code = choice.loop_count;
      }
      break;
    case kEntryMedia:
      result.value = choice.media_index;
      break;
    case kEntryEditFunction:
      result.value = choice.function_index;
      break;
    default:
      break;
  }
  return result;
}

std::string GButtonHead(int g) { return "Y" + std::to_string(g + 1); }

std::string KeyTooltipText(std::string_view head, const KeyEntry& entry,
                           std::span<const macros::MacroRecord> macros, const TextSource& texts) {
  std::string text(head);
  if (entry.type != kEntryDefault) {
    text += texts.Text("IDS_KEY_PROMPT_SET");
    switch (entry.type) {
      case kEntrySingleKey:
        text += texts.Text("IDS_KEY_PROMPT_SINGLE");
        text += KeyName(static_cast<uint16_t>(entry.value), texts);
        text += ")";
        break;
      case kEntryMacro: {
        text += texts.Text("IDS_KEY_PROMPT_MACRO");
        for (const macros::MacroRecord& record : macros) {
          if (record.id == entry.value) {
            text += macros::Utf16ToUtf8(macros::Name(record));
            break;
          }
        }
        text += ")";
        break;
      }
      case kEntryMedia:
        text += texts.Text("IDS_KEY_PROMPT_MEDIA");
        if (entry.value < kMediaCount) text += KeyName(MediaList()[entry.value].key_code, texts);
        text += ")";
        break;
      case kEntryEditFunction:
        text += texts.Text("IDS_KEY_PROMPT_FUNCTION");
        if (entry.value < static_cast<uint32_t>(kEditFunctionCount)) {
          text += texts.Text(kFunctionNameIds[entry.value]);
        }
        text += ")";
        break;
      default:
        break;
    }
  }
  CutCharacters(text, kTooltipMaxChars);
  return text;
}

ScreenPoint PlaceBesideKey(const ScreenRect& key, int width, int height, int screen_width,
                           int screen_height) {
  const bool room_right = screen_width - key.right >= width;
  const bool room_below = screen_height - key.bottom >= height;
  const bool room_left = key.left >= width;
  const bool room_above = key.top >= height;
  if (room_right && room_below) return {key.right, key.bottom};
  if (room_right && room_above) return {key.right, key.top - height};
  if (room_left && room_below) return {key.left - width, key.bottom};
  if (room_left && room_above) return {key.left - width, key.top - height};
  return {key.right, key.bottom};
}

}  // namespace tessaron::keys
