#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/text_source.h"
#include "keys/key_assignment.h"
#include "macros/macro_record.h"

// The rules of the key assignment dialog and the keyboard view that need no window: which entry a
// button edits, what Apply stores, the tooltip text, and where the dialog opens.
namespace tessaron::keys {

// The language id of editing function `index`'s name; empty outside 0..10.
std::string_view EditFunctionNameId(int index);

// Entry number of G button g (0..8) in the current bank.
int GEntryNumber(int g, bool bank_b);
// The G code of a G entry number (256..273); 0 for any other entry.
uint16_t GCodeOfEntry(int entry_number);
bool IsGEntry(int entry_number);
// The entry whose marked flag G button g shows (entries are addressed by button position here).
int GMarkEntry(int g, bool bank_b);

// What the dialog's Apply stores for the page in use.
struct AssignmentChoice {
  uint16_t type = kEntryDefault;  // the dialog's type: 0, 2, 4, 7 or 8
  uint16_t captured_key = 0;      // single-key page
  bool macro_list_empty = true;   // macro page
  uint16_t macro_id = 0;
  uint16_t loop_count = 1;      // the loop count field as a number
  uint32_t media_index = 0;     // media page
  uint32_t function_index = 0;  // function page
};
struct NewAssignment {
  uint16_t type = kEntryDefault;
  uint16_t code = 0;
  uint32_t value = 0;
  bool operator==(const NewAssignment&) const = default;
};
// A key given its own code, an empty capture and a macro choice without macros fall back to the
// default; G entries keep their G code unless they take a macro's loop count.
NewAssignment BuildAssignment(int entry_number, const AssignmentChoice& choice);

// Tooltips are cut to this many characters.
inline constexpr size_t kTooltipMaxChars = 260;
// The tooltip of a key or G button whose heading is `head`: the head alone for a default entry,
// else the head, the "set" text and what the key does. Macro names come from `macros`.
std::string KeyTooltipText(std::string_view head, const KeyEntry& entry,
                           std::span<const macros::MacroRecord> macros, const TextSource& texts);
// The heading of G button g (0..8): "Y%d" with g + 1.
std::string GButtonHead(int g);

// The top-left corner of the dialog beside the clicked key's screen rectangle (right and bottom
// exclusive), keeping the dialog's size: below right, above right, below left, above left, else
// below right.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
struct ScreenPoint {
  int x = 0;
  int y = 0;
  bool operator==(const ScreenPoint&) const = default;
};
ScreenPoint PlaceBesideKey(const ScreenRect& key, int width, int height, int screen_width,
                           int screen_height);

}  // namespace tessaron::keys
