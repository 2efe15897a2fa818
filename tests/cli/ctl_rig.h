#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "cli/ctl.h"
#include "keys/english_texts.h"
#include "support/fake_transports.h"
#include "support/temp_folder.h"
#include "vkbd/model/device_model.h"

namespace tessaron::cli::testing {

// tessaronctl in-process against the virtual keyboard's device model, with a documents folder of
// its own and its output kept.
class CtlRig : public ::testing::Test {
 protected:
  vkbd::DeviceModel model;
  tessaron::testing::LoopbackTransport transport{model};
  ManualClock clock;
  keys::EnglishTextSource english;
  tessaron::testing::TempFolder documents;
  std::ostringstream out;
  std::ostringstream err;

  int Run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    Ctl ctl(transport, clock, {documents.path(), english, out, err});
    return ctl.Run(args);
  }
};

}  // namespace tessaron::cli::testing
