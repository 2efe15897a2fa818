#include "base/result.h"

#include <ostream>

namespace tessaron {

int32_t ResultCode(Reason reason) {
  switch (reason) {
    case Reason::kOk:
      return 1;
    case Reason::kSendRefused:
      return -1;
    case Reason::kNoReply:
      return -2;
    case Reason::kBusy:
      return -102;
    case Reason::kRefused:
      return -103;
    case Reason::kBadBlock:
      return -201;
    default:
      return 0;
  }
}

std::string_view ReasonName(Reason reason) {
  switch (reason) {
    case Reason::kOk:
      return "ok";
    case Reason::kNoDevice:
      return "no keyboard";
    case Reason::kSendRefused:
      return "send refused";
    case Reason::kNoReply:
      return "no reply";
    case Reason::kBusy:
      return "busy";
    case Reason::kRefused:
      return "refused";
    case Reason::kBadBlock:
      return "bad block";
    case Reason::kMacroSpace:
      return "macro space";
    case Reason::kNotAProfile:
      return "not a profile";
    case Reason::kFileUnreadable:
      return "file unreadable";
    case Reason::kFileTooLarge:
      return "file too large";
    case Reason::kFileNotWritten:
      return "file not written";
    case Reason::kWrongFormat:
      return "wrong format";
    case Reason::kOutOfMemory:
      return "out of memory";
  }
  return "unknown";
}

std::ostream& operator<<(std::ostream& out, Reason reason) { return out << ReasonName(reason); }

std::ostream& operator<<(std::ostream& out, const Status& status) {
  out << status.reason();
  if (!status.details().empty()) out << " (" << status.details() << ")";
  return out;
}

}  // namespace tessaron
