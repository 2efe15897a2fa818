#include "app/command_line.h"

#include <algorithm>
#include <cctype>

namespace tessaron::app {

namespace {

bool SameSwitch(const std::string& arg, const char* name) {
  const std::string_view wanted(name);
  return arg.size() == wanted.size() &&
         std::equal(arg.begin(), arg.end(), wanted.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

CommandLine CommandLine::Parse(const std::vector<std::string>& args) {
  CommandLine result;
  for (const std::string& arg : args) {
    if (SameSwitch(arg, "/Kill")) {
      result.kill = true;
      break;  // the process ends here; later switches are never looked at
    }
    if (SameSwitch(arg, "/Start")) result.start_hidden = true;
    if (SameSwitch(arg, "/Update")) result.update = true;
  }
  return result;
}

}  // namespace tessaron::app
