#pragma once

#include <memory>
#include <string>
#include <vector>

namespace hidserv {

// Tells of hidraw nodes that came, went or changed. The backend waits for Fd() to become
// readable, then takes the events; what changed is found by enumerating again.
class DeviceMonitor {
 public:
  virtual ~DeviceMonitor() = default;
  // Readable while events are waiting.
  virtual int Fd() const = 0;
  // The waiting events, as "add /dev/hidraw3", "remove ...", "change ..." for the trace.
  virtual std::vector<std::string> Receive() = 0;
};

// The udev monitor of the hidraw subsystem; nullptr when udev cannot be reached.
std::unique_ptr<DeviceMonitor> MakeUdevMonitor();

}  // namespace hidserv
