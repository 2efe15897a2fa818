// Apply's keyboard work when the keyboard misbehaves in the middle of the download.
#include <gtest/gtest.h>

#include <fstream>

#include "../profiles/profile_fixture.h"
#include "app/keyboard_session.h"
#include "keys/english_texts.h"
#include "link/commands.h"
#include "macros/macro_image.h"
#include "profiles/profile_file.h"
#include "support/fake_transports.h"
#include "support/files.h"
#include "support/recording_window.h"
#include "support/scripted_prompter.h"
#include "support/temp_folder.h"

namespace tessaron::app {
namespace {

using Kind = vkbd::DeviceModel::FaultKind;
using tessaron::testing::TempFolder;

using tessaron::testing::ReadBytes;

void FillConfiguration(profiles::ProfileData& data) {
  profiles::testing::FillSample(data);
  for (uint16_t id = 3; id <= 5; ++id) {
    data.macros().push_back(profiles::testing::SampleMacro(id, u"Long", 100, 1));
  }
}

// The program's keyboard session on the device model, with a configuration to apply.
struct Rig {
  vkbd::DeviceModel model;
  ManualClock clock;
  testing::RecordingWindow window;
  SharedState state;
  std::unique_ptr<KeyboardSession> session;
  testing::ScriptedPrompter prompter;
  keys::EnglishTextSource english;
  TempFolder documents;

  Rig() {
    state.presence.init_complete = true;
    state.presence.start_hidden = true;
    session = std::make_unique<KeyboardSession>(
        state, std::make_unique<testing::LoopbackTransport>(model), window, clock);
    session->Start(nullptr);
    session->WaitIdle();
    EXPECT_TRUE(profiles::EnsureProfileFolder(documents.path()));
    EXPECT_EQ(profiles::WriteDefaultProfileFile(profiles::WorkingFilePath(documents.path())),
              Reason::kOk);
    std::lock_guard lock(state.working.lock());
    FillConfiguration(state.working);
  }
  ~Rig() { session.reset(); }

  ApplyOutcome Apply() {
    profiles::ProfileData snapshot;
    {
      std::lock_guard lock(state.working.lock());
      snapshot.AssignContent(state.working);
    }
    const ApplyOutcome outcome = RunApply(*session, state.presence, snapshot, /*changes=*/true,
                                          prompter, english, documents.path());
    session->WaitIdle();
    state.apply_enabled.store(outcome != ApplyOutcome::kApplied);
    return outcome;
  }
};

TEST(ApplyFaults, AFailedDownloadKeepsApplyOnAndARetryMatchesACleanApply) {
  vkbd::Memories clean;
  {
    Rig rig;
    ASSERT_EQ(rig.Apply(), ApplyOutcome::kApplied);
    clean = rig.model.memories();
  }
  const int macro_chunks = [] {
    profiles::ProfileData data;
    FillConfiguration(data);
    const auto image = macros::BuildMacroImage(data.macros(), true);
    return static_cast<int>((image->size() + link::kMaxPayload - 1) / link::kMaxPayload);
  }();
  ASSERT_GE(macro_chunks, 3);

  struct Point {
    const char* name;
    uint8_t command;
    int nth;
  };
  // Apply sends the macro area and the active profile's key map (block 0, seven chunks).
  const Point points[] = {{"first macro chunk", link::kCmdWriteMacroArea, 1},
                          {"last macro chunk", link::kCmdWriteMacroArea, macro_chunks},
                          {"middle key chunk", link::kCmdWriteKeyBlock, 4},
                          {"last key chunk", link::kCmdWriteKeyBlock, 7}};
  const std::pair<const char*, vkbd::DeviceModel::AimedFault> faults[] = {
      {"dropped", {Kind::kDrop, 0, 1, 3, 0xFF}},     {"busy 0xFF", {Kind::kBusy, 0, 1, 3, 0xFF}},
      {"busy 0xFE", {Kind::kBusy, 0, 1, 3, 0xFE}},   {"wrong echo", {Kind::kWrong, 0, 1, 3, 0xFF}},
      {"unplugged", {Kind::kUnplug, 0, 1, 1, 0xFF}},
  };
  for (const Point& point : points) {
    for (auto [name, fault] : faults) {
      const std::string what = std::string(name) + " at the " + point.name;
      Rig rig;
      fault.command = point.command;
      fault.nth = point.nth;
      rig.model.AimFault(fault);
      EXPECT_EQ(rig.Apply(), ApplyOutcome::kFailed) << what;
      EXPECT_TRUE(rig.state.apply_enabled.load()) << what;
      // The working file was saved before the download, whole.
      std::vector<uint8_t> saved;
      {
        std::lock_guard lock(rig.state.working.lock());
        saved = profiles::PackProfile(rig.state.working);
      }
      EXPECT_EQ(ReadBytes(profiles::WorkingFilePath(rig.documents.path())), saved) << what;

      rig.model.ClearFaults();
      rig.model.SetPlugged(true);
      rig.session->WaitIdle();
      EXPECT_EQ(rig.Apply(), ApplyOutcome::kApplied) << what;
      EXPECT_FALSE(rig.state.apply_enabled.load()) << what;
      EXPECT_TRUE(rig.model.memories() == clean) << what;
    }
  }
}

}  // namespace
}  // namespace tessaron::app
