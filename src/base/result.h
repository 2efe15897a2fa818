#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace tessaron {

// Why a keyboard or file operation ended as it did. Callers decide by this, never by a text.
enum class Reason : uint8_t {
  kOk,
  // The keyboard; each has the protocol's result code (ResultCode).
  kNoDevice,     // no keyboard, or waiting for the reply failed
  kSendRefused,  // the transport did not send the report
  kNoReply,      // three attempts without a matching reply
  kBusy,         // reply status 0xFF
  kRefused,      // reply status 0xFE
  kBadBlock,     // block index above 2; nothing sent
  // Downloads.
  kMacroSpace,   // the macros do not fit the macro area even without names; nothing sent
  kNotAProfile,  // the keyboard is in its default mode, which is never written; nothing sent
  // Files.
  kFileUnreadable,  // does not open or cannot be read
  kFileTooLarge,    // 4 GiB or more: no file of ours is that large
  kFileNotWritten,
  kWrongFormat,  // the content is not acceptable; the details say why
  kOutOfMemory,
};

// The protocol's 32-bit result code: 1, 0, -1, -2, -102, -103 or -201; 0 for the reasons the
// protocol has no code for.
int32_t ResultCode(Reason reason);
std::string_view ReasonName(Reason reason);

// The result of an operation: why it ended, and details where they help (why a file was refused).
class Status {
 public:
  Status() = default;
  Status(Reason reason) : m_reason(reason) {}  // NOLINT: a bare reason is a status
  Status(Reason reason, std::string details) : m_reason(reason), m_details(std::move(details)) {}

  bool ok() const { return m_reason == Reason::kOk; }
  Reason reason() const { return m_reason; }
  const std::string& details() const { return m_details; }
  int32_t code() const { return ResultCode(m_reason); }

  friend bool operator==(const Status& status, Reason reason) { return status.m_reason == reason; }

 private:
  Reason m_reason = Reason::kOk;
  std::string m_details;
};

std::ostream& operator<<(std::ostream& out, Reason reason);
std::ostream& operator<<(std::ostream& out, const Status& status);

}  // namespace tessaron
