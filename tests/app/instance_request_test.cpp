#include "app/instance_request.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaron::app {
namespace {

TEST(InstanceRequestReader, RequestsComeWholeHoweverTheStreamIsCut) {
  const InstanceRequest open{InstanceRequest::kOpenMessage, InstanceRequest::kOpenTag};
  const InstanceRequest kill{InstanceRequest::kKillMessage, InstanceRequest::kKillTag};
  std::vector<uint8_t> stream;
  for (const auto& request : {open, kill}) {
    const auto bytes = request.Encode();
    stream.insert(stream.end(), bytes.begin(), bytes.end());
  }
  stream.push_back(0x50);  // the start of a third request, never completed
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    InstanceRequestReader reader;
    std::vector<InstanceRequest> got;
    reader.Feed(stream.data(), cut);
    while (auto request = reader.Next()) got.push_back(*request);
    reader.Feed(stream.data() + cut, stream.size() - cut);
    while (auto request = reader.Next()) got.push_back(*request);
    EXPECT_EQ(got, (std::vector<InstanceRequest>{open, kill}));
  }
  EXPECT_TRUE(open.Known());
  EXPECT_TRUE(
      (InstanceRequest{InstanceRequest::kOpenMessage, InstanceRequest::kUpdateTag}.Known()));
  EXPECT_FALSE(
      (InstanceRequest{InstanceRequest::kKillMessage, InstanceRequest::kUpdateTag}.Known()));
  EXPECT_FALSE((InstanceRequest{InstanceRequest::kOpenMessage, InstanceRequest::kKillTag}.Known()));
}

}  // namespace
}  // namespace tessaron::app
