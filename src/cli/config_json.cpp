#include "cli/config_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>

#include "keys/key_assignment.h"
#include "keys/key_tables.h"
#include "macros/macro_record.h"
#include "profiles/profile_file.h"

namespace tessaron::cli {

namespace {

using Json = nlohmann::ordered_json;

// The format names editing functions and media in English whatever language files are beside
// the program, so that a text means the same everywhere.
constexpr const char* kEditFunctionNames[keys::kEditFunctionCount] = {
    "Open",  "New",  "Undo",       "Save",     "Copy",   "Cut",
    "Paste", "Find", "Select All", "Zoom Out", "Zoom In"};

constexpr const char* kTypeNames[] = {"default",        "disabled", "single key",
                                      "launch program", "macro",    "stop macro",
                                      "text block",     "media",    "editing function"};
constexpr int kTypeCount = static_cast<int>(std::size(kTypeNames));

// Deeper than the format ever goes; keeps hostile input from costing stack or time.
constexpr int kMaxDepth = 32;
// A program path or a typed text; far beyond any real one.
constexpr size_t kMaxSlotTextUnits = 32767;

std::string Hex(unsigned value, int digits) {
  std::ostringstream text;
  text << "0x" << std::hex << std::setw(digits) << std::setfill('0') << value;
  return text.str();
}

std::string ColourText(const uint8_t* rgb) {
  std::ostringstream text;
  text << std::hex << std::setfill('0');
  for (int i = 0; i < 3; ++i) text << std::setw(2) << int{rgb[i]};
  return text.str();
}

std::string ProfileName(int layer) {
  return layer < keys::kDownloadedLayers ? std::to_string(layer + 1) : "default";
}

// The name of a table entry within its layer: the key, a G key, or its number.
std::string EntryName(int entry, const TextSource& texts) {
  if (entry < 256) return keys::KeyName(keys::KeyIndexToCode(static_cast<uint16_t>(entry)), texts);
  const int g = entry - keys::kGKeyFirstEntry;
  if (g < 2 * keys::kGKeysPerBank) {
    return "G" + std::to_string(g % keys::kGKeysPerBank + 1) +
           (g < keys::kGKeysPerBank ? " (bank A)" : " (bank B)");
  }
  return "entry " + std::to_string(entry);
}

// ---- Lighting record fields.

enum class FieldKind { kNumber, kNamed, kFlag, kColour, kWord };
struct NamedValue {
  uint8_t value;
  const char* name;
};
struct RecordField {
  const char* name;
  uint16_t offset;
  FieldKind kind;
  int min = 0;
  int max = 255;
  std::vector<NamedValue> names = {};
};

const std::vector<RecordField>& RecordFields() {
  using lighting::kDirectionFirst;
  using lighting::kDirectionSecond;
  namespace r = lighting::record;
  static const std::vector<RecordField> fields = {
      {"effect", r::kEffect, FieldKind::kNumber, 1, 255},
      {"brightness", r::kBrightness, FieldKind::kNumber, 0, 24},
      {"speed", r::kSpeed, FieldKind::kNumber, 0, 24},
      {"direction",
       r::kDirection,
       FieldKind::kNamed,
       0,
       255,
       {{kDirectionFirst, "first"}, {kDirectionSecond, "second"}}},
      {"multicolour", r::kMulticolour, FieldKind::kFlag},
      {"colour", r::kColour, FieldKind::kColour},
      {"four_colour",
       r::kFourColour,
       FieldKind::kNamed,
       0,
       255,
       {{0, "red"}, {1, "yellow"}, {2, "green"}, {3, "blue"}}},
      {"base_colour", r::kBaseColour, FieldKind::kColour},
      {"paint_colour", r::kPaintColour, FieldKind::kColour},
      {"report_rate", r::kReportRate, FieldKind::kNumber, 0, 255},  // above 3 is taken as 3
      {"trigger", r::kTriggerKind, FieldKind::kNamed, 0, 255, {{0, "single key"}, {1, "grid"}}},
      {"stone_colour", r::kStoneColour, FieldKind::kColour},
      {"stone_random", static_cast<uint16_t>(r::kStoneColour + 3), FieldKind::kFlag},
      {"ribbon_colour", r::kRibbonColour, FieldKind::kColour},
      {"ribbon_random", static_cast<uint16_t>(r::kRibbonColour + 3), FieldKind::kFlag},
      {"kept", r::kKept, FieldKind::kWord, 0, 65535},
  };
  return fields;
}

Json DescribeField(const RecordField& field, const uint8_t* record) {
  const uint8_t byte = record[field.offset];
  switch (field.kind) {
    case FieldKind::kNumber:
      return byte;
    case FieldKind::kNamed:
      for (const NamedValue& named : field.names) {
        if (named.value == byte) return named.name;
      }
      return byte;
    case FieldKind::kFlag:
      // Anything but 0 and 1 is kept as the number, so the keyboard gets back the same byte.
      if (byte <= 1) return byte == 1;
      return byte;
    case FieldKind::kColour:
      return ColourText(record + field.offset);
    case FieldKind::kWord:
      return record[field.offset] | (record[field.offset + 1] << 8);
  }
  return nullptr;
}

// ---- Export.

Json DescribeEntry(const profiles::ProfileData& data, int layer, int entry,
                   const TextSource& texts) {
  const int index = layer * keys::kEntriesPerLayer + entry;
  const keys::KeyEntry e = data.entry(index);
  Json item;
  item["entry"] = entry;
  item["key"] = EntryName(entry, texts);
  item["type"] = e.type < kTypeCount ? kTypeNames[e.type] : "type " + std::to_string(e.type);
  switch (e.type) {
    case keys::kEntrySingleKey:
      item["target"] = keys::KeyName(static_cast<uint16_t>(e.value), texts);
      item["target_code"] = Hex(e.value, 3);
      break;
    case keys::kEntryLaunch:
      item["program"] = macros::Utf16ToUtf8(data.slot(index).text);
      break;
    case keys::kEntryText:
      item["text"] = macros::Utf16ToUtf8(data.slot(index).text);
      break;
    case keys::kEntryMacro: {
      const auto& table = data.macros();
      const auto named =
          std::find_if(table.begin(), table.end(),
                       [&](const macros::MacroRecord& m) { return m.id == e.value; });
      if (named != table.end()) item["macro"] = macros::Utf16ToUtf8(macros::Name(*named));
      item["macro_id"] = e.value;
      if (e.code != 0) item["loop_count"] = e.code;
      break;
    }
    case keys::kEntryMedia:
      item["media"] = e.value < keys::kMediaCount ? std::string(keys::MediaList()[e.value].english)
                                                  : "media " + std::to_string(e.value);
      break;
    case keys::kEntryEditFunction:
      item["function"] = e.value < keys::kEditFunctionCount
                             ? std::string(kEditFunctionNames[e.value])
                             : "function " + std::to_string(e.value);
      break;
    default:
      break;
  }
  return item;
}

Json Describe(const profiles::ProfileData& data, const TextSource& texts,
              const KeyboardLighting* lighting) {
  Json root;
  root["format"] = kConfigFormat;
  root["version"] = kConfigVersion;
  root["layers"] = Json::array();
  for (int layer = 0; layer < keys::kLayerCount; ++layer) {
    Json entries = Json::array();
    for (int entry = 0; entry < keys::kEntriesPerLayer; ++entry) {
      if (data.entry(layer * keys::kEntriesPerLayer + entry).type != keys::kEntryDefault) {
        entries.push_back(DescribeEntry(data, layer, entry, texts));
      }
    }
    Json item;
    item["layer"] = layer;
    item["profile"] = ProfileName(layer);
    item["entries"] = std::move(entries);
    root["layers"].push_back(std::move(item));
  }
  root["macros"] = Json::array();
  for (size_t i = 0; i < data.macros().size(); ++i) {
    const macros::MacroRecord& record = data.macros()[i];
    Json actions = Json::array();
    for (size_t j = 0; j < macros::ActionCount(record); ++j) {
      const macros::MacroAction& action = record.actions[j];
      actions.push_back({{"key", keys::KeyName(action.key_code, texts)},
                         {"key_code", Hex(action.key_code, 3)},
                         {"state", action.state == macros::kRelease ? "release" : "press"},
                         {"delay_ms", action.delay_ms}});
    }
    root["macros"].push_back({{"position", i},
                              {"id", record.id},
                              {"name", macros::Utf16ToUtf8(macros::Name(record))},
                              {"cycles", record.cycles},
                              {"play_mode", record.play_mode},
                              {"actions", std::move(actions)}});
  }
  if (lighting != nullptr) {
    root["lighting"] = Json::array();
    root["key_colours"] = Json::array();
    for (int p = 0; p < lighting::kLightingProfiles; ++p) {
      const auto* record =
          reinterpret_cast<const uint8_t*>(&lighting->records[static_cast<size_t>(p)]);
      Json item;
      item["profile"] = ProfileName(p);
      for (const RecordField& field : RecordFields())
        item[field.name] = DescribeField(field, record);
      root["lighting"].push_back(std::move(item));
      Json colours = Json::array();
      const auto& slot = lighting->key_colours[static_cast<size_t>(p)];
      for (int k = 0; k < kKeyColourCount; ++k) colours.push_back(ColourText(slot.data() + 3 * k));
      root["key_colours"].push_back({{"profile", ProfileName(p)}, {"colours", std::move(colours)}});
    }
  }
  return root;
}

// ---- Where each value of a text starts.

std::string MemberPath(const std::string& parent, const std::string& key) {
  const bool plain = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
  if (plain) return parent.empty() ? key : parent + "." + key;
  return parent + "[" + Json(key).dump(-1, ' ', false, Json::error_handler_t::replace) + "]";
}

std::string ElementPath(const std::string& parent, size_t index) {
  return parent + "[" + std::to_string(index) + "]";
}

// Walks a text that the JSON parser accepted and notes the offset of every value by its path,
// and duplicate member names (which the parser would silently merge).
class PositionScan {
 public:
  explicit PositionScan(std::string_view text) : m_text(text) { Scan(); }

  const std::map<std::string, size_t>& offsets() const { return m_offsets; }
  const std::vector<std::pair<std::string, size_t>>& duplicates() const { return m_duplicates; }

 private:
  struct Frame {
    bool object;
    size_t index = 0;
    std::string path;
    std::string key;
    std::set<std::string> keys = {};
  };
  std::string_view m_text;
  size_t m_at = 0;
  std::map<std::string, size_t> m_offsets;
  std::vector<std::pair<std::string, size_t>> m_duplicates;

  void SkipSpace() {
    while (m_at < m_text.size() && std::strchr(" \t\r\n", m_text[m_at]) != nullptr) ++m_at;
  }
  std::string_view StringToken() {
    const size_t start = m_at++;
    while (m_at < m_text.size() && m_text[m_at] != '"') m_at += m_text[m_at] == '\\' ? 2u : 1u;
    ++m_at;
    return m_text.substr(start, m_at - start);
  }

  void Scan() {
    enum class Expect { kValue, kKeyOrEnd, kValueOrEnd, kAfterValue };
    std::vector<Frame> stack;
    Expect expect = Expect::kValue;
    while (true) {
      SkipSpace();
      if (m_at >= m_text.size()) return;
      const char c = m_text[m_at];
      if (expect == Expect::kKeyOrEnd) {
        if (c == '}') {
          stack.pop_back();
          ++m_at;
          expect = Expect::kAfterValue;
          continue;
        }
        const size_t key_at = m_at;
        Frame& frame = stack.back();
        frame.key = Json::parse(StringToken()).get<std::string>();
        if (!frame.keys.insert(frame.key).second) {
          m_duplicates.emplace_back(MemberPath(frame.path, frame.key), key_at);
        }
        SkipSpace();
        ++m_at;  // ':'
        expect = Expect::kValue;
        continue;
      }
      if (expect == Expect::kValueOrEnd && c == ']') {
        stack.pop_back();
        ++m_at;
        expect = Expect::kAfterValue;
        continue;
      }
      if (expect == Expect::kAfterValue) {
        if (stack.empty()) return;
        ++m_at;
        if (c == ',') {
          if (stack.back().object) {
            expect = Expect::kKeyOrEnd;
          } else {
            ++stack.back().index;
            expect = Expect::kValue;
          }
        } else {
          stack.pop_back();  // '}' or ']'
        }
        continue;
      }
      // A value.
      std::string path;
      if (!stack.empty()) {
        const Frame& frame = stack.back();
        path =
            frame.object ? MemberPath(frame.path, frame.key) : ElementPath(frame.path, frame.index);
      }
      m_offsets.emplace(path, m_at);
      if (c == '{' || c == '[') {
        stack.push_back(Frame{c == '{', 0, path, {}});
        ++m_at;
        expect = c == '{' ? Expect::kKeyOrEnd : Expect::kValueOrEnd;
      } else if (c == '"') {
        StringToken();
        expect = Expect::kAfterValue;
      } else {
        while (m_at < m_text.size() && std::strchr(",]} \t\r\n", m_text[m_at]) == nullptr) ++m_at;
        expect = Expect::kAfterValue;
      }
    }
  }
};

void LineAndColumn(std::string_view text, size_t offset, int& line, int& column) {
  offset = std::min(offset, text.size());
  line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  column = static_cast<int>(offset - line_start) + 1;
}

// The deepest nesting, or the offset where it first goes deeper than kMaxDepth.
std::optional<size_t> TooDeep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxDepth) return i;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return std::nullopt;
}

// ---- Checking.

class Checker {
 public:
  Checker(std::string_view text, const PositionScan& scan, std::vector<ConfigError>& errors)
      : m_text(text), m_scan(scan), m_errors(errors) {}

  void Error(const std::string& path, std::string message) {
    ConfigError error;
    error.path = path;
    error.message = std::move(message);
    // A missing member is reported where its object starts.
    std::string at = path;
    while (true) {
      const auto found = m_scan.offsets().find(at);
      if (found != m_scan.offsets().end()) {
        LineAndColumn(m_text, found->second, error.line, error.column);
        break;
      }
      const size_t cut = at.find_last_of(".[");
      if (cut == std::string::npos) {
        if (at.empty()) break;
        at.clear();
      } else {
        at.resize(cut);
      }
    }
    m_errors.push_back(std::move(error));
  }

  // An object whose member names are all allowed.
  bool Object(const Json& value, const std::string& path,
              std::initializer_list<const char*> allowed) {
    if (!value.is_object()) {
      Error(path, "expected an object");
      return false;
    }
    for (const auto& [name, member] : value.items()) {
      if (std::none_of(allowed.begin(), allowed.end(),
                       [&key = name](const char* a) { return key == a; })) {
        Error(MemberPath(path, name), "unknown member '" + name + "'");
      }
    }
    return true;
  }
  bool Array(const Json& value, const std::string& path, size_t max_size, const char* what) {
    if (!value.is_array()) {
      Error(path, "expected an array");
      return false;
    }
    if (value.size() > max_size) {
      Error(path, "more than " + std::to_string(max_size) + " " + what);
      return false;
    }
    return true;
  }
  std::optional<int64_t> Integer(const Json& value, const std::string& path, int64_t min,
                                 int64_t max) {
    if (!value.is_number_integer()) {
      Error(path, "expected a whole number");
      return std::nullopt;
    }
    const bool negative = value.is_number_unsigned() ? false : value.get<int64_t>() < 0;
    if (negative ? value.get<int64_t>() < min
                 : value.get<uint64_t>() > static_cast<uint64_t>(max)) {
      Error(path, "must be " + std::to_string(min) + " to " + std::to_string(max));
      return std::nullopt;
    }
    if (!negative && value.get<uint64_t>() < static_cast<uint64_t>(std::max<int64_t>(min, 0))) {
      Error(path, "must be " + std::to_string(min) + " to " + std::to_string(max));
      return std::nullopt;
    }
    return value.get<int64_t>();
  }
  std::optional<std::string> String(const Json& value, const std::string& path) {
    if (!value.is_string()) {
      Error(path, "expected a string");
      return std::nullopt;
    }
    return value.get<std::string>();
  }

 private:
  std::string_view m_text;
  const PositionScan& m_scan;
  std::vector<ConfigError>& m_errors;
};

std::optional<uint16_t> ParseHexCode(const std::string& text) {
  if (text.size() < 3 || text.size() > 6 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (size_t i = 2; i < text.size(); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<uint16_t>(value);
}

std::optional<std::array<uint8_t, 3>> ParseColour(const std::string& text) {
  if (text.size() != 6) return std::nullopt;
  std::array<uint8_t, 3> rgb{};
  for (size_t i = 0; i < 6; ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    rgb[i / 2] = static_cast<uint8_t>(rgb[i / 2] * 16 + digit);
  }
  return rgb;
}

// Names of keys, media and editing functions as the export writes them.
class Names {
 public:
  explicit Names(const TextSource& texts) {
    for (uint16_t i = 0; i < keys::kKeyTableSize; ++i) {
      const uint16_t code = keys::KeyIndexToCode(i);
      m_keyCodes.emplace(keys::KeyName(code, texts), code);
    }
    for (int entry = 0; entry < keys::kEntriesPerLayer; ++entry)
      m_entries.emplace(EntryName(entry, texts), entry);
    for (const keys::MediaFunction& media : keys::MediaList()) m_media.emplace_back(media.english);
    for (const char* name : kEditFunctionNames) m_functions.emplace_back(name);
    m_texts = &texts;
  }

  std::string NameOfEntry(int entry) const { return EntryName(entry, *m_texts); }

  // A key by "key"/"key_code" members (either, or both agreeing).
  std::optional<uint16_t> Key(const Json& object, const std::string& path, const char* name_member,
                              const char* code_member, Checker& check) const {
    std::optional<uint16_t> by_code;
    if (object.contains(code_member)) {
      const std::string at = MemberPath(path, code_member);
      const auto text = check.String(object[code_member], at);
      if (!text) return std::nullopt;
      by_code = ParseHexCode(*text);
      if (!by_code || keys::KeyIndexToCode(keys::KeyCodeToIndex(*by_code)) != *by_code) {
        check.Error(at, "not a key code: '" + *text + "'");
        return std::nullopt;
      }
    }
    if (!object.contains(name_member)) {
      if (!by_code) check.Error(path, std::string("missing '") + name_member + "'");
      return by_code;
    }
    const std::string at = MemberPath(path, name_member);
    const auto name = check.String(object[name_member], at);
    if (!name) return std::nullopt;
    if (by_code) {
      if (keys::KeyName(*by_code, *m_texts) != *name) {
        check.Error(at, "key code " + Hex(*by_code, 3) + " is '" +
                            keys::KeyName(*by_code, *m_texts) + "', not '" + *name + "'");
        return std::nullopt;
      }
      return by_code;
    }
    const auto [first, last] = m_keyCodes.equal_range(*name);
    if (first == last) {
      check.Error(at, "no key named '" + *name + "'");
      return std::nullopt;
    }
    if (std::next(first) != last) {
      check.Error(at, "more than one key is named '" + *name + "'; give '" + code_member + "'");
      return std::nullopt;
    }
    return first->second;
  }

  std::optional<int> Entry(const Json& object, const std::string& path, Checker& check) const {
    std::optional<int> entry;
    if (object.contains("entry")) {
      const auto n =
          check.Integer(object["entry"], MemberPath(path, "entry"), 0, keys::kEntriesPerLayer - 1);
      if (!n) return std::nullopt;
      entry = static_cast<int>(*n);
    }
    if (!object.contains("key")) {
      if (!entry) check.Error(path, "missing 'key'");
      return entry;
    }
    const std::string at = MemberPath(path, "key");
    const auto name = check.String(object["key"], at);
    if (!name) return std::nullopt;
    if (entry) {
      if (EntryName(*entry, *m_texts) != *name) {
        check.Error(at, "entry " + std::to_string(*entry) + " is '" + EntryName(*entry, *m_texts) +
                            "', not '" + *name + "'");
        return std::nullopt;
      }
      return entry;
    }
    const auto [first, last] = m_entries.equal_range(*name);
    if (first == last) {
      check.Error(at, "no key named '" + *name + "'");
      return std::nullopt;
    }
    if (std::next(first) != last) {
      check.Error(at, "more than one key is named '" + *name + "'; give 'entry'");
      return std::nullopt;
    }
    return first->second;
  }

  static std::optional<uint32_t> Choice(const std::vector<std::string>& list,
                                        const std::string& name) {
    const auto found = std::find(list.begin(), list.end(), name);
    if (found == list.end()) return std::nullopt;
    return static_cast<uint32_t>(found - list.begin());
  }
  const std::vector<std::string>& media() const { return m_media; }
  const std::vector<std::string>& functions() const { return m_functions; }

 private:
  const TextSource* m_texts = nullptr;
  std::multimap<std::string, uint16_t> m_keyCodes;
  std::multimap<std::string, int> m_entries;
  std::vector<std::string> m_media;
  std::vector<std::string> m_functions;
};

std::string Listing(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& item : list) text += (text.empty() ? "'" : ", '") + item + "'";
  return text;
}

void ParseMacros(const Json& root, Checker& check, const Names& names, macros::MacroTable& table) {
  if (!root.contains("macros")) return;
  const Json& list = root["macros"];
  if (!check.Array(list, "macros", macros::kMaxMacros, "macros")) return;
  std::set<uint16_t> ids;
  std::vector<size_t> without_id;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string path = ElementPath("macros", i);
    const Json& item = list[i];
    if (!check.Object(item, path, {"position", "id", "name", "cycles", "play_mode", "actions"}))
      continue;
    macros::MacroRecord record;
    std::memset(&record, 0, sizeof record);
    record.cycles = 1;
    if (item.contains("position")) {
      if (const auto n = check.Integer(item["position"], MemberPath(path, "position"), 0, 99);
          n && *n != static_cast<int64_t>(i)) {
        check.Error(MemberPath(path, "position"), "is " + std::to_string(*n) +
                                                      " but the macro is number " +
                                                      std::to_string(i) + " in the list");
      }
    }
    if (item.contains("id")) {
      if (const auto n = check.Integer(item["id"], MemberPath(path, "id"), 1, 100)) {
        record.id = static_cast<uint16_t>(*n);
        if (!ids.insert(record.id).second)
          check.Error(MemberPath(path, "id"), "another macro has id " + std::to_string(*n));
      }
    } else {
      without_id.push_back(i);
    }
    if (item.contains("name")) {
      if (const auto name = check.String(item["name"], MemberPath(path, "name"))) {
        const std::u16string units = macros::Utf8ToUtf16(*name);
        if (units.size() > macros::kMaxNameLength) {
          check.Error(MemberPath(path, "name"),
                      "longer than " + std::to_string(macros::kMaxNameLength) + " characters");
        } else if (units.find(u'\0') != std::u16string::npos) {
          check.Error(MemberPath(path, "name"), "holds a NUL character");
        } else {
          macros::SetName(record, units);
        }
      }
    }
    if (item.contains("cycles")) {
      if (const auto n = check.Integer(item["cycles"], MemberPath(path, "cycles"), 0, 255))
        record.cycles = static_cast<uint8_t>(*n);
    }
    if (item.contains("play_mode")) {
      if (const auto n =
              check.Integer(item["play_mode"], MemberPath(path, "play_mode"), 0, 65535)) {
        record.play_mode = static_cast<uint16_t>(*n);
      }
    }
    if (item.contains("actions")) {
      const std::string actions_path = MemberPath(path, "actions");
      const Json& actions = item["actions"];
      if (check.Array(actions, actions_path, macros::kMaxActions, "actions")) {
        record.action_count = static_cast<uint16_t>(actions.size());
        for (size_t j = 0; j < actions.size(); ++j) {
          const std::string at = ElementPath(actions_path, j);
          const Json& action = actions[j];
          if (!check.Object(action, at, {"key", "key_code", "state", "delay_ms"})) continue;
          if (const auto code = names.Key(action, at, "key", "key_code", check))
            record.actions[j].key_code = *code;
          if (!action.contains("state")) {
            check.Error(at, "missing 'state'");
          } else if (const auto state = check.String(action["state"], MemberPath(at, "state"))) {
            if (*state == "press" || *state == "release") {
              record.actions[j].state = *state == "press" ? macros::kPress : macros::kRelease;
            } else {
              check.Error(MemberPath(at, "state"),
                          "must be 'press' or 'release', not '" + *state + "'");
            }
          }
          if (action.contains("delay_ms")) {
            if (const auto n = check.Integer(action["delay_ms"], MemberPath(at, "delay_ms"), 0,
                                             macros::kMaxDelayMs)) {
              record.actions[j].delay_ms = static_cast<uint32_t>(*n);
            }
          }
        }
      }
    }
    table.push_back(record);
  }
  // Macros without an id get the smallest free ones, in list order.
  for (size_t i : without_id) {
    if (i >= table.size()) continue;
    table[i].id = 0;
    for (uint16_t id = 1; id <= macros::kMaxMacros; ++id) {
      if (ids.insert(id).second) {
        table[i].id = id;
        break;
      }
    }
  }
}

// Members each entry type takes beside "entry", "key" and "type".
const std::vector<std::string>& DetailsOf(int type) {
  static const std::vector<std::string> none;
  static const std::vector<std::string> single = {"target", "target_code"};
  static const std::vector<std::string> launch = {"program"};
  static const std::vector<std::string> text = {"text"};
  static const std::vector<std::string> macro = {"macro", "macro_id", "loop_count"};
  static const std::vector<std::string> media = {"media"};
  static const std::vector<std::string> function = {"function"};
  switch (type) {
    case keys::kEntrySingleKey:
      return single;
    case keys::kEntryLaunch:
      return launch;
    case keys::kEntryText:
      return text;
    case keys::kEntryMacro:
      return macro;
    case keys::kEntryMedia:
      return media;
    case keys::kEntryEditFunction:
      return function;
    default:
      return none;
  }
}

void ParseEntry(const Json& item, const std::string& path, int layer, std::set<int>& seen,
                Checker& check, const Names& names, profiles::ProfileData& data) {
  if (!check.Object(item, path,
                    {"entry", "key", "type", "target", "target_code", "program", "text", "macro",
                     "macro_id", "loop_count", "media", "function"})) {
    return;
  }
  const std::optional<int> entry = names.Entry(item, path, check);
  if (entry && !seen.insert(*entry).second) {
    check.Error(path, "key '" + names.NameOfEntry(*entry) + "' is assigned twice in this layer");
  }
  if (!item.contains("type")) {
    check.Error(path, "missing 'type'");
    return;
  }
  const std::string type_path = MemberPath(path, "type");
  const auto type_name = check.String(item["type"], type_path);
  if (!type_name) return;
  const auto type_it = std::find(std::begin(kTypeNames), std::end(kTypeNames), *type_name);
  if (type_it == std::end(kTypeNames)) {
    std::vector<std::string> list(std::begin(kTypeNames), std::end(kTypeNames));
    check.Error(type_path, "no entry type '" + *type_name + "' (types: " + Listing(list) + ")");
    return;
  }
  const int type = static_cast<int>(type_it - std::begin(kTypeNames));
  const auto& details = DetailsOf(type);
  for (const char* member : {"target", "target_code", "program", "text", "macro", "macro_id",
                             "loop_count", "media", "function"}) {
    if (item.contains(member) &&
        std::find(details.begin(), details.end(), member) == details.end()) {
      check.Error(MemberPath(path, member), "does not belong to a '" + *type_name + "' entry");
    }
  }

  const int index = layer * keys::kEntriesPerLayer + entry.value_or(0);
  keys::KeyEntry e = data.entry(index);
  e.type = static_cast<uint16_t>(type);
  e.value = 0;
  bool ok = entry.has_value();
  auto need = [&](const char* member) {
    if (item.contains(member)) return true;
    check.Error(path, std::string("a '") + *type_name + "' entry needs '" + member + "'");
    ok = false;
    return false;
  };
  std::u16string slot_text;
  switch (type) {
    case keys::kEntrySingleKey:
      if (const auto code = names.Key(item, path, "target", "target_code", check)) {
        e.value = *code;
      } else {
        ok = false;
      }
      break;
    case keys::kEntryLaunch:
    case keys::kEntryText: {
      const char* member = type == keys::kEntryLaunch ? "program" : "text";
      if (!need(member)) break;
      if (const auto text = check.String(item[member], MemberPath(path, member))) {
        slot_text = macros::Utf8ToUtf16(*text);
        if (slot_text.find(u'\0') != std::u16string::npos) {
          check.Error(MemberPath(path, member), "holds a NUL character");
          ok = false;
        } else if (slot_text.size() > kMaxSlotTextUnits) {
          check.Error(MemberPath(path, member),
                      "longer than " + std::to_string(kMaxSlotTextUnits) + " characters");
          ok = false;
        }
      } else {
        ok = false;
      }
      break;
    }
    case keys::kEntryMacro: {
      const auto& table = data.macros();
      std::optional<uint32_t> id;
      if (item.contains("macro_id")) {
        if (const auto n = check.Integer(item["macro_id"], MemberPath(path, "macro_id"), 1, 100)) {
          id = static_cast<uint32_t>(*n);
          if (std::none_of(table.begin(), table.end(),
                           [&](const macros::MacroRecord& m) { return m.id == *id; })) {
            check.Error(MemberPath(path, "macro_id"), "no macro with id " + std::to_string(*id));
            id.reset();
          }
        }
        if (!id) ok = false;
      }
      if (item.contains("macro")) {
        const std::string at = MemberPath(path, "macro");
        if (const auto name = check.String(item["macro"], at)) {
          std::vector<uint32_t> named;
          for (const auto& m : table) {
            if (macros::Utf16ToUtf8(macros::Name(m)) == *name) named.push_back(m.id);
          }
          if (named.empty()) {
            check.Error(at, "no macro named '" + *name + "'");
            ok = false;
          } else if (id && std::find(named.begin(), named.end(), *id) == named.end()) {
            check.Error(
                at, "the macro with id " + std::to_string(*id) + " is not named '" + *name + "'");
            ok = false;
          } else if (!id && named.size() > 1) {
            check.Error(at, "more than one macro is named '" + *name + "'; give 'macro_id'");
            ok = false;
          } else if (!id) {
            id = named.front();
          }
        } else {
          ok = false;
        }
      } else if (!item.contains("macro_id")) {
        check.Error(path, "a 'macro' entry needs 'macro' or 'macro_id'");
        ok = false;
      }
      if (id) e.value = *id;
      if (item.contains("loop_count")) {
        if (const auto n =
                check.Integer(item["loop_count"], MemberPath(path, "loop_count"), 0, 65535)) {
          e.code = static_cast<uint16_t>(*n);
        } else {
          ok = false;
        }
      }
      break;
    }
    case keys::kEntryMedia:
    case keys::kEntryEditFunction: {
      const bool media = type == keys::kEntryMedia;
      const char* member = media ? "media" : "function";
      if (!need(member)) break;
      const auto& list = media ? names.media() : names.functions();
      if (const auto name = check.String(item[member], MemberPath(path, member))) {
        if (const auto choice = Names::Choice(list, *name)) {
          e.value = *choice;
        } else {
          check.Error(MemberPath(path, member),
                      std::string("no ") + (media ? "media function" : "editing function") +
                          " named '" + *name + "' (" + Listing(list) + ")");
          ok = false;
        }
      } else {
        ok = false;
      }
      break;
    }
    default:
      break;
  }
  if (!ok) return;
  e.Write(data.entry_bytes(index));
  if (type == keys::kEntryLaunch || type == keys::kEntryText) {
    data.SetSlotText(index, slot_text);
  } else {
    data.ClearSlot(index);
  }
}

void ParseLayers(const Json& root, Checker& check, const Names& names,
                 profiles::ProfileData& data) {
  if (!root.contains("layers")) return;
  const Json& layers = root["layers"];
  if (!check.Array(layers, "layers", keys::kLayerCount, "layers")) return;
  for (size_t i = 0; i < layers.size(); ++i) {
    const std::string path = ElementPath("layers", i);
    const Json& layer = layers[i];
    if (!check.Object(layer, path, {"layer", "profile", "entries"})) continue;
    const int n = static_cast<int>(i);
    if (layer.contains("layer")) {
      if (const auto given = check.Integer(layer["layer"], MemberPath(path, "layer"), 0, 3);
          given && *given != n) {
        check.Error(MemberPath(path, "layer"), "is " + std::to_string(*given) +
                                                   " but stands at position " + std::to_string(n));
      }
    }
    if (layer.contains("profile")) {
      if (const auto given = check.String(layer["profile"], MemberPath(path, "profile"));
          given && *given != ProfileName(n)) {
        check.Error(MemberPath(path, "profile"), "layer " + std::to_string(n) + " is profile '" +
                                                     ProfileName(n) + "', not '" + *given + "'");
      }
    }
    if (!layer.contains("entries")) continue;
    const std::string entries_path = MemberPath(path, "entries");
    const Json& entries = layer["entries"];
    if (!check.Array(entries, entries_path, keys::kEntriesPerLayer, "entries")) continue;
    std::set<int> seen;
    for (size_t j = 0; j < entries.size(); ++j) {
      ParseEntry(entries[j], ElementPath(entries_path, j), n, seen, check, names, data);
    }
  }
}

// Which profile (0..2) an item of "lighting" or "key_colours" is: its position, and its
// "profile" member when given must agree.
bool CheckProfileMember(const Json& item, const std::string& path, int p, Checker& check) {
  if (!item.contains("profile")) return true;
  const auto given = check.String(item["profile"], MemberPath(path, "profile"));
  if (given && *given == ProfileName(p)) return true;
  if (given)
    check.Error(MemberPath(path, "profile"), "item " + std::to_string(p) + " is profile '" +
                                                 ProfileName(p) + "', not '" + *given + "'");
  return false;
}

void ParseLighting(const Json& root, Checker& check, const lighting::EffectList* offered,
                   Configuration& out) {
  if (root.contains("lighting")) {
    const Json& list = root["lighting"];
    if (check.Array(list, "lighting", lighting::kLightingProfiles, "lighting records")) {
      for (size_t i = 0; i < list.size(); ++i) {
        const std::string path = ElementPath("lighting", i);
        const Json& item = list[i];
        if (!item.is_object()) {
          check.Error(path, "expected an object");
          continue;
        }
        CheckProfileMember(item, path, static_cast<int>(i), check);
        auto& patch = out.lighting[i];
        for (const auto& [name, value] : item.items()) {
          if (name == "profile") continue;
          const auto& fields = RecordFields();
          const auto field =
              std::find_if(fields.begin(), fields.end(),
                           [&key = name](const RecordField& f) { return key == f.name; });
          const std::string at = MemberPath(path, name);
          if (field == fields.end()) {
            check.Error(at, "unknown member '" + name + "'");
            continue;
          }
          switch (field->kind) {
            case FieldKind::kNumber:
              if (const auto n = check.Integer(value, at, field->min, field->max)) {
                if (field->offset == lighting::record::kEffect && offered != nullptr &&
                    !offered->Contains(static_cast<int>(*n))) {
                  check.Error(at, "the keyboard offers no effect " + std::to_string(*n));
                } else {
                  patch[field->offset] = static_cast<uint8_t>(*n);
                }
              }
              break;
            case FieldKind::kNamed:
            case FieldKind::kFlag:
              if (value.is_string() && field->kind == FieldKind::kNamed) {
                const std::string text = value.get<std::string>();
                const auto named =
                    std::find_if(field->names.begin(), field->names.end(),
                                 [&](const NamedValue& v) { return text == v.name; });
                if (named == field->names.end()) {
                  std::vector<std::string> list_names;
                  for (const auto& v : field->names) list_names.emplace_back(v.name);
                  check.Error(at,
                              "must be one of " + Listing(list_names) + " or a number 0 to 255");
                } else {
                  patch[field->offset] = named->value;
                }
              } else if (value.is_boolean() && field->kind == FieldKind::kFlag) {
                patch[field->offset] = value.get<bool>() ? 1 : 0;
              } else if (value.is_number_integer()) {
                if (const auto n = check.Integer(value, at, 0, 255))
                  patch[field->offset] = static_cast<uint8_t>(*n);
              } else {
                check.Error(at, field->kind == FieldKind::kFlag
                                    ? "expected true, false or a number 0 to 255"
                                    : "expected a name or a number 0 to 255");
              }
              break;
            case FieldKind::kColour:
              if (const auto text = check.String(value, at)) {
                if (const auto rgb = ParseColour(*text)) {
                  for (size_t k = 0; k < 3; ++k) patch[field->offset + k] = (*rgb)[k];
                } else {
                  check.Error(at, "not a colour 'RRGGBB': '" + *text + "'");
                }
              }
              break;
            case FieldKind::kWord:
              if (const auto n = check.Integer(value, at, 0, 65535)) {
                patch[field->offset] = static_cast<uint8_t>(*n & 0xFF);
                patch[field->offset + 1u] = static_cast<uint8_t>(*n >> 8);
              }
              break;
          }
        }
      }
    }
  }
  if (root.contains("key_colours")) {
    const Json& list = root["key_colours"];
    if (check.Array(list, "key_colours", lighting::kLightingProfiles, "per-key colour sets")) {
      for (size_t i = 0; i < list.size(); ++i) {
        const std::string path = ElementPath("key_colours", i);
        const Json& item = list[i];
        if (!check.Object(item, path, {"profile", "colours"})) continue;
        CheckProfileMember(item, path, static_cast<int>(i), check);
        if (!item.contains("colours")) continue;  // this profile's colours stay
        const std::string at = MemberPath(path, "colours");
        const Json& colours = item["colours"];
        if (!colours.is_array() || colours.size() != kKeyColourCount) {
          check.Error(at, "expected an array of " + std::to_string(kKeyColourCount) + " colours");
          continue;
        }
        std::array<uint8_t, kKeyColourBytes> slot{};
        bool ok = true;
        for (size_t k = 0; k < colours.size(); ++k) {
          const std::string colour_at = ElementPath(at, k);
          const auto text = check.String(colours[k], colour_at);
          const auto rgb = text ? ParseColour(*text) : std::nullopt;
          if (!rgb) {
            if (text) check.Error(colour_at, "not a colour 'RRGGBB': '" + *text + "'");
            ok = false;
            continue;
          }
          std::copy(rgb->begin(), rgb->end(), slot.begin() + static_cast<std::ptrdiff_t>(3 * k));
        }
        if (ok) out.key_colours[i] = slot;
      }
    }
  }
}

}  // namespace

std::vector<ConfigError> ParseConfiguration(std::string_view text, const TextSource& texts,
                                            Configuration& out,
                                            const lighting::EffectList* offered) {
  std::vector<ConfigError> errors;
  auto fail_at = [&](size_t offset, std::string message) {
    ConfigError error;
    LineAndColumn(text, offset, error.line, error.column);
    error.message = std::move(message);
    errors.push_back(std::move(error));
    return errors;
  };
  if (const auto deep = TooDeep(text)) {
    return fail_at(*deep, "nested deeper than " + std::to_string(kMaxDepth) + " levels");
  }
  Json root;
  try {
    root = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& error) {
    // The parser's byte counts from 1 and points just past the offending character.
    const size_t offset = error.byte > 0 ? error.byte - 1 : 0;
    // "[json.exception.parse_error.101] parse error at line 3, column 14: syntax error while
    // parsing value - unexpected ','; ...": the place is ours to say, the reason after " - ".
    std::string message = error.what();
    if (const size_t syntax = message.find("syntax error while parsing ");
        syntax != std::string::npos) {
      if (const size_t dash = message.find(" - ", syntax); dash != std::string::npos)
        message = message.substr(dash + 3);
    } else if (const size_t colon = message.find(": ", message.find("column"));
               colon != std::string::npos) {
      message = message.substr(colon + 2);
    }
    return fail_at(offset, "not valid JSON: " + message);
  } catch (const Json::exception& error) {
    // A number beyond what a double holds ("number overflow parsing '-1e1111'", found by
    // fuzzing): the parser names the token, not its place.
    const std::string message = error.what();
    const size_t open = message.find('\'');
    const size_t close = open == std::string::npos ? open : message.find('\'', open + 1);
    const std::string token =
        close == std::string::npos ? std::string() : message.substr(open + 1, close - open - 1);
    const size_t at = token.empty() ? std::string_view::npos : text.find(token);
    return fail_at(
        at == std::string_view::npos ? 0 : at,
        token.empty() ? "not valid JSON" : "not valid JSON: number out of range '" + token + "'");
  }

  const PositionScan scan(text);
  Checker check(text, scan, errors);
  for (const auto& [path, offset] : scan.duplicates()) {
    ConfigError error;
    LineAndColumn(text, offset, error.line, error.column);
    error.path = path;
    error.message = "given twice";
    errors.push_back(std::move(error));
  }
  if (!root.is_object()) {
    check.Error("", "expected an object");
    return errors;
  }
  // The version first: a newer file is refused as a whole rather than picked apart.
  if (!root.contains("version")) {
    check.Error("", "missing 'version'");
    return errors;
  }
  const auto version = check.Integer(root["version"], "version", 1, INT32_MAX);
  if (!version) return errors;
  if (*version > kConfigVersion) {
    check.Error("version", "this file has format version " + std::to_string(*version) +
                               "; this tessaronctl reads version " +
                               std::to_string(kConfigVersion) +
                               " and older: use a newer tessaronctl");
    return errors;
  }
  if (!root.contains("format")) {
    check.Error("", std::string("missing 'format' (\"") + kConfigFormat + "\")");
  } else if (const auto format = check.String(root["format"], "format");
             format && *format != kConfigFormat) {
    check.Error("format", "not a configuration: '" + *format + "'");
  }
  check.Object(root, "", {"format", "version", "layers", "macros", "lighting", "key_colours"});

  const Names names(texts);
  profiles::ProfileData& data = *out.data;
  data.InstallDefault();
  // Macros before layers: entries refer to them by name or id.
  ParseMacros(root, check, names, data.macros());
  ParseLayers(root, check, names, data);
  ParseLighting(root, check, offered, out);
  profiles::WriteFileHeader(data.header_block().data(), static_cast<uint16_t>(data.macros().size()),
                            data.string_total());

  std::stable_sort(errors.begin(), errors.end(), [](const ConfigError& a, const ConfigError& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  return errors;
}

Configuration::Configuration() : data(std::make_unique<profiles::ProfileData>()) {}
Configuration::~Configuration() = default;

std::string FormatError(const ConfigError& error) {
  std::string text;
  if (error.line > 0) text = std::to_string(error.line) + ":" + std::to_string(error.column) + ": ";
  if (!error.path.empty()) text += error.path + ": ";
  return text + error.message;
}

std::string ExportJson(const profiles::ProfileData& data, const TextSource& texts,
                       const KeyboardLighting* lighting) {
  return Describe(data, texts, lighting).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace tessaron::cli
