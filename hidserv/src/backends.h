#pragma once

#include <memory>

#include "backend.h"

namespace hidserv {

// The real keyboard through hidraw (hidapi), with a udev monitor for arrivals and removals.
std::unique_ptr<Backend> MakeHidapiBackend();
// The tessaron-vkbd daemon's socket.
std::unique_ptr<Backend> MakeVirtualBackend();

}  // namespace hidserv
