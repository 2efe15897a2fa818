// The single-instance channel: any bytes from a connection, cut into reads anywhere. Whatever
// the cuts, the same requests come out, each as it was sent.

#include <vector>

#include "app/instance_request.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaron;
  fuzz::ByteReader in(data, size);
  const uint8_t step = static_cast<uint8_t>(in.Byte() % 8 + 1);
  const std::string_view stream = in.Rest();
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());

  app::InstanceRequestReader whole, pieces;
  whole.Feed(bytes, stream.size());
  std::vector<app::InstanceRequest> expected, got;
  while (auto request = whole.Next()) expected.push_back(*request);
  for (size_t at = 0; at < stream.size(); at += step) {
    pieces.Feed(bytes + at, std::min<size_t>(step, stream.size() - at));
    while (auto request = pieces.Next()) got.push_back(*request);
  }
  FUZZ_CHECK(got == expected);
  FUZZ_CHECK(expected.size() == stream.size() / app::InstanceRequest::kSize);
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto encoded = expected[i].Encode();
    FUZZ_CHECK(std::equal(encoded.begin(), encoded.end(), bytes + i * app::InstanceRequest::kSize));
  }
  return 0;
}
