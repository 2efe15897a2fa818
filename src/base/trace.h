#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaron {

// Protocol trace for bug reports: silent unless TESSARON_TRACE=1, then every report is printed in
// hex to standard error with its direction.
bool TraceEnabled();
void TraceReport(const char* direction, const uint8_t* data, size_t size);

}  // namespace tessaron
