// The library's entry points as a caller sees them, with the virtual backend and no daemon.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "hidserv/hidserv.h"
#include "hidserv/request_key.h"

namespace hidserv {
namespace {

int32_t Ignore(const HidServEvent*) { return 1; }

TEST(HidServApiTest, RequestsWithAWrongKeyAreRefused) {
  const auto socket = std::filesystem::temp_directory_path() / "tessaron-api-test-none.sock";
  setenv("TESSARON_TRANSPORT", "virtual", 1);
  setenv("TESSARON_VKBD_SOCKET", socket.c_str(), 1);
  const HidServIdentifier& id = kControlCollection;
  const uint32_t count_key = RequestKey(&id, nullptr, 0, nullptr, 0);
  EXPECT_EQ(RequestGetDeviceCount(&id, nullptr, 0, count_key, nullptr), HIDSERV_E_NOT_READY);
  ASSERT_GT(Init(0), 0);
  ASSERT_GT(Init(0), 0) << "a second Init keeps the library ready";

  uint8_t report[64] = {4, 0, 0, 0x03};
  const uint32_t write_key = RequestKey(&id, nullptr, 0, report, 64);
  const uint32_t listen_key = RequestKey(&id, &Ignore, kTagControl, nullptr, 0);
  uint32_t unit = 77;
  struct Case {
    const char* name;
    int32_t result;
  };
  const std::vector<Case> refused = {
      {"count, key off by one", RequestGetDeviceCount(&id, nullptr, 0, count_key + 1, nullptr)},
      {"count, key of another tag", RequestGetDeviceCount(&id, nullptr, 0, listen_key, nullptr)},
      {"listen, key without the callback",
       RequestAsyncRead(&id, &Ignore, kTagControl, count_key, &unit)},
      {"write, key of other data",
       RequestWriteOne(&id, nullptr, 0, report, 64, RequestKey(&id, nullptr, 0, report, 63),
                       nullptr)},
      {"status write, key without the tag",
       RequestStatusWrite(&kLedCollection, &Ignore, kTagBank, report, 2,
                          RequestKey(&kLedCollection, &Ignore, 0, report, 2), &unit)},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, HIDSERV_E_KEY);
  }
  EXPECT_EQ(unit, 77u) << "a refused request stores no unit id";

  // The same requests with their keys: accepted, with no keyboard attached.
  EXPECT_EQ(RequestGetDeviceCount(&id, nullptr, 0, count_key, nullptr), 0);
  EXPECT_LE(RequestWriteOne(&id, nullptr, 0, report, 64, write_key, nullptr), 0);
  EXPECT_EQ(RequestAsyncRead(&id, &Ignore, kTagControl, listen_key, &unit), HIDSERV_OK);
  EXPECT_NE(unit, 0u);
  EXPECT_EQ(DeleteRequestFromUnitId(unit), HIDSERV_OK);
  EXPECT_EQ(DeleteRequestFromUnitId(unit), HIDSERV_FAILED);
  EXPECT_EQ(DeleteRequestFromUnitId(0), HIDSERV_FAILED);
  EXPECT_EQ(End(), HIDSERV_OK);
}

}  // namespace
}  // namespace hidserv
