#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "../src/backend.h"
#include "device_monitor.h"
#include "hidraw_nodes.h"

namespace hidserv {

struct HidapiOptions {
  // Arrivals and removals from a udev monitor; without it (or when it cannot be created) the
  // device list is polled.
  bool use_udev = true;
  // Makes the monitor in place of udev's (tests drive arrivals and removals through it).
  std::function<std::unique_ptr<DeviceMonitor>()> monitor;
  std::chrono::milliseconds poll_period{1000};
  // How long a reader blocks in one read, which bounds how fast it notices a stop.
  std::chrono::milliseconds read_timeout{200};
  // Report descriptors and physical devices of the nodes; sysfs when null.
  std::shared_ptr<HidrawNodes> nodes;
  // The keyboard to use when several are attached: a USB port path ("1-2"), a serial number or a
  // hidraw node ("/dev/hidraw3" or "hidraw3"). Empty: the first in port order.
  std::string device;
  // Called (under the backend's lock: set a flag, nothing more) when a drain starts waiting for a
  // busy reader; lets tests line up a late report behind it.
  std::function<void()> drain_waits;
};

std::unique_ptr<Backend> MakeHidapiBackend(const HidapiOptions& options);

}  // namespace hidserv
