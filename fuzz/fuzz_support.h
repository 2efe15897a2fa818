#pragma once

// Helpers shared by the fuzz targets and the seed writer: a reader over the fuzzer's bytes, the
// check that stops a run, and the input layouts of the targets that take more than one value.

#include <stdlib.h>  // mkdtemp
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An invariant the code promises; a broken one is a finding like a sanitizer report.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

namespace tessaron::fuzz {

// A private folder for the files a target writes, removed at exit; in memory where the system
// offers it, since the file code syncs every write and on a disk that would dominate each run.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "tessaron-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    m_path = pattern;
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

// Takes bytes from the front; past the end it yields zeros.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool empty() const { return m_at >= m_size; }
  size_t left() const { return m_size - m_at; }
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  // Copies up to n bytes into out and zero-fills the rest.
  void Copy(uint8_t* out, size_t n) {
    const size_t take = std::min(n, left());
    if (take != 0) std::memcpy(out, m_data + m_at, take);
    std::memset(out + take, 0, n - take);
    m_at += take;
  }
  uint64_t U64() {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= uint64_t{Byte()} << (8 * i);
    return value;
  }
  std::string_view Rest() {
    std::string_view rest(reinterpret_cast<const char*>(m_data + m_at), left());
    m_at = m_size;
    return rest;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

inline std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Section and key names as a reader of the text would see them, after the given ones. A
// line ends at CR, LF or CRLF; a header's name ends at its ']' or at the end of its line.
inline std::vector<std::pair<std::string, std::string>> IniNamesIn(
    std::string_view text, std::vector<std::pair<std::string, std::string>> names) {
  std::string section;
  while (!text.empty() && names.size() < 24) {
    const size_t end = text.find_first_of("\r\n");
    const std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.starts_with('[')) {
      section = std::string(Trim(line.substr(1, line.find(']') - 1)));
    } else if (const size_t equals = line.find('='); equals != std::string_view::npos) {
      names.emplace_back(section, std::string(Trim(line.substr(0, equals))));
    }
  }
  return names;
}

// The text formatter's input: one byte whose low 3 bits give the argument count (up to 4) and
// whose bits 3..6 say which arguments are texts; each integer as 8 bytes, each text as a length
// byte and its bytes; the rest is the format.
struct FormatInput {
  struct Arg {
    bool text = false;
    long long number = 0;
    std::string chars;
  };
  std::vector<Arg> args;
  std::string format;
};

inline FormatInput ReadFormatInput(ByteReader& in) {
  FormatInput input;
  const uint8_t head = in.Byte();
  const int count = std::min(head & 7, 4);
  for (int i = 0; i < count; ++i) {
    FormatInput::Arg arg;
    arg.text = (head >> (3 + i)) & 1;
    if (arg.text) {
      arg.chars.resize(in.Byte());
      in.Copy(reinterpret_cast<uint8_t*>(arg.chars.data()), arg.chars.size());
    } else {
      arg.number = static_cast<long long>(in.U64());
    }
    input.args.push_back(std::move(arg));
  }
  input.format = std::string(in.Rest());
  return input;
}

inline std::vector<uint8_t> WriteFormatInput(const FormatInput& input) {
  std::vector<uint8_t> out;
  uint8_t head = static_cast<uint8_t>(input.args.size());
  for (size_t i = 0; i < input.args.size(); ++i) {
    if (input.args[i].text) head |= static_cast<uint8_t>(1u << (3 + i));
  }
  out.push_back(head);
  for (const auto& arg : input.args) {
    if (arg.text) {
      out.push_back(static_cast<uint8_t>(arg.chars.size()));
      out.insert(out.end(), arg.chars.begin(), arg.chars.end());
    } else {
      for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(arg.number) >> (8 * i)));
    }
  }
  out.insert(out.end(), input.format.begin(), input.format.end());
  return out;
}

// The device model's input: a list of steps, each an operation byte and its bytes.
enum DeviceStep : uint8_t {
  kStepRequest = 0,  // bytes 3..63 of a report; the report id and checksum are made right
  kStepRaw = 1,      // a size byte, then that many bytes sent as they are
  kStepFault = 2,    // fault kind, count, status
  kStepPerson = 3,   // what a person does: action, argument
  kStepBank = 4,     // the 2-byte bank report
  kStepCount = 5,
};
inline constexpr size_t kRequestBody = 61;

}  // namespace tessaron::fuzz
