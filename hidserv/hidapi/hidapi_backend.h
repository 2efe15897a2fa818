#pragma once

#include <chrono>
#include <memory>

#include "../src/backend.h"

namespace hidserv {

struct HidapiOptions {
  // Arrivals and removals from a udev monitor; without it (or when it cannot be created) the
  // device list is polled.
  bool use_udev = true;
  std::chrono::milliseconds poll_period{1000};
  // How long a reader blocks in one read, which bounds how fast it notices a stop.
  std::chrono::milliseconds read_timeout{200};
};

std::unique_ptr<Backend> MakeHidapiBackend(const HidapiOptions& options);

}  // namespace hidserv
