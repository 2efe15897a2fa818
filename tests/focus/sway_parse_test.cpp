#include <gtest/gtest.h>

#include "focus/sway_source.h"

namespace tessaron::focus {
namespace {

// Cut down from what sway 1.7 sends: a native window and an X11 one under Xwayland.
constexpr char kTree[] = R"({"type":"root","nodes":[{"type":"output","nodes":[{"type":"workspace",
  "nodes":[{"type":"con","focused":false,"app_id":"org.example.Editor","pid":11},
           {"type":"con","focused":true,"app_id":null,"pid":12,
            "window_properties":{"class":"Steam","instance":"steamwebhelper"}}],
  "floating_nodes":[{"type":"floating_con","focused":false,"app_id":"org.example.Editor","pid":13}]}]}]})";

TEST(SwayMessages, TreeAndEventsNameTheApplication) {
  EXPECT_EQ(SwayFocusSource::FocusedIn(kTree), (FocusedWindow{"Steam", "steamwebhelper", 12}));
  EXPECT_EQ(SwayFocusSource::ApplicationsIn(kTree),
            (std::vector<std::string>{"Steam", "org.example.Editor"}));
  EXPECT_EQ(
      SwayFocusSource::FocusFromEvent(R"({"change":"focus","container":{"app_id":"mpv","pid":7}})"),
      (FocusedWindow{"mpv", "", 7}));
  EXPECT_EQ(SwayFocusSource::FocusFromEvent(R"({"change":"title","container":{"app_id":"mpv"}})"),
            std::nullopt);
  // Nothing a compositor could send makes it throw.
  for (const char* broken : {"", "{", "[]", R"({"change":"focus","container":7})", "null"}) {
    EXPECT_NO_THROW(SwayFocusSource::FocusFromEvent(broken)) << broken;
    EXPECT_NO_THROW(SwayFocusSource::FocusedIn(broken)) << broken;
  }
}

}  // namespace
}  // namespace tessaron::focus
