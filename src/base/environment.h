#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tessaron {

// A variable of the environment; nullopt when it is unset or empty. Taken as a function so tests
// can give their own environment.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> RealEnvironment(const char* name);

}  // namespace tessaron
