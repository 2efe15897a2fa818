#include "text/ini_file.h"

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION  // the templates are instantiated here, nowhere else
#include <SimpleIni.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/atomic_file.h"

namespace tessaron::text {

struct IniFile::Parsed {
  CSimpleIniA ini{/*isUtf8=*/true, /*multiKey=*/false, /*multiLine=*/false};
  bool exists = false;
  std::filesystem::file_time_type time{};
  uintmax_t size = 0;
};

namespace {

std::string ReadWhole(const std::filesystem::path& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  *ok = static_cast<bool>(in);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The one place that decides what a line is. The parser below ends a line at CR or LF, but it
// lets the name of a section header without its ']' run on into the following lines, so a
// damaged header became a name holding a line break, which a write then put back as two lines
// that read differently. Every CR, LF and CRLF becomes one LF, and a header missing its ']' is
// closed at the end of its line, so what is read is exactly what a write puts back.
std::string WithPlainLines(std::string_view data) {
  std::string lines;
  lines.reserve(data.size() + 8);
  size_t start = 0;
  while (start <= data.size()) {
    size_t end = data.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = data.size();
    const std::string_view line = data.substr(start, end - start);
    lines += line;
    // A byte-order mark before the first line is the file's signature, not part of the line.
    const size_t mark = start == 0 && line.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    const size_t first = line.find_first_not_of(" \t", mark);
    if (first != std::string_view::npos && line[first] == '[' &&
        line.find(']', first) == std::string_view::npos) {
      lines += ']';
    }
    if (end == data.size()) break;
    lines += '\n';
    start = end + (data.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

}  // namespace

std::string CutUtf8(std::string_view text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) {  // start of a character
      if (chars == max_chars) return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

IniFile::IniFile(std::filesystem::path path) : m_path(std::move(path)) {}

IniFile::~IniFile() = default;

void IniFile::Refresh() const {
  std::error_code error;
  const bool exists = std::filesystem::is_regular_file(m_path, error);
  const auto time =
      exists ? std::filesystem::last_write_time(m_path, error) : std::filesystem::file_time_type{};
  const uintmax_t size = exists ? std::filesystem::file_size(m_path, error) : 0;
  if (m_parsed && m_parsed->exists == exists && m_parsed->time == time && m_parsed->size == size) {
    return;
  }
  auto parsed = std::make_unique<Parsed>();
  parsed->exists = exists;
  parsed->time = time;
  parsed->size = size;
  if (exists) {
    bool ok = false;
    const std::string data = ReadWhole(m_path, &ok);
    if (ok) parsed->ini.LoadData(WithPlainLines(data));
  }
  m_parsed = std::move(parsed);
}

const char* IniFile::Lookup(std::string_view section, std::string_view key) const {
  Refresh();
  return m_parsed->ini.GetValue(std::string(section).c_str(), std::string(key).c_str(), nullptr);
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view default_value, size_t buffer) const {
  std::lock_guard lock(m_mutex);
  const char* value = Lookup(section, key);
  const size_t max_chars = buffer > 0 ? buffer - 1 : 0;
  return CutUtf8(value != nullptr ? std::string_view(value) : default_value, max_chars);
}

int IniFile::GetInt(std::string_view section, std::string_view key, int default_value) const {
  std::lock_guard lock(m_mutex);
  const char* value = Lookup(section, key);
  if (value == nullptr) return default_value;
  const char* p = value;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  long long number = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)) && number <= INT_MAX; ++p) {
    number = number * 10 + (*p - '0');
  }
  if (number > INT_MAX) number = INT_MAX;
  return static_cast<int>(negative ? -number : number);
}

bool IniFile::Has(std::string_view section, std::string_view key) const {
  std::lock_guard lock(m_mutex);
  return Lookup(section, key) != nullptr;
}

bool IniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
  std::lock_guard lock(m_mutex);
  // Start from what is on disk now, so writes through other handles are kept.
  m_parsed.reset();
  Refresh();
  const std::string section_name(section), key_name(key), text(value);
  if (m_parsed->ini.SetValue(section_name.c_str(), key_name.c_str(), text.c_str()) < 0) {
    return false;
  }
  std::string data;
  if (m_parsed->ini.Save(data) < 0) return false;
  // The reader takes a leading byte-order mark as the file's signature; a key whose own name
  // starts with one (only a damaged file has such a name) must not lose it by coming first.
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (data.starts_with(kByteOrderMark)) data.insert(0, kByteOrderMark);
  const bool written = WriteFileAtomically(m_path, data);
  m_parsed.reset();  // re-read on next access, also after a failed write
  return written;
}

}  // namespace tessaron::text
