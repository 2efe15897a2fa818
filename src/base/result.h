#pragma once

namespace tessaron {

// Result codes of every keyboard operation (32-bit signed, never exceptions).
enum Result : int {
  kOk = 1,            // the keyboard answered and the answer is usable
  kNoDevice = 0,      // no keyboard, or waiting for the reply failed
  kSendRefused = -1,  // the transport did not send the report
  kNoReply = -2,      // three attempts without a matching reply
  kBusy = -102,       // reply status 0xFF
  kRefused = -103,    // reply status 0xFE
  kBadBlock = -201,   // block index above 2; nothing sent
};

}  // namespace tessaron
