#include "link/report.h"

#include <gtest/gtest.h>

#include <utility>

#include "base/result.h"

using enum tessaron::Reason;

namespace tessaron::link {
namespace {

TEST(Report, ChecksumOfAllOnesIsStoredLittleEndian) {
  Report report{};
  report.fill(0xFF);
  EXPECT_EQ(ReportChecksum(report.data()), 0x3CC3);
  StoreChecksum(report);
  EXPECT_EQ(report[1], 0xC3);
  EXPECT_EQ(report[2], 0x3C);
}

TEST(Report, BuildRequestFillsFieldsAndChecksumLast) {
  const uint8_t data[3] = {0xAA, 0xBB, 0xCC};
  const Report r = BuildRequest(0x06, 3, 5, data, sizeof data);
  EXPECT_EQ(r[0], 4);
  EXPECT_EQ(r[3], 0x06);
  EXPECT_EQ(r[4], 3);
  EXPECT_EQ(r[5], 0x05);
  EXPECT_EQ(r[6], 0x00);
  EXPECT_EQ(r[7], 0);
  EXPECT_EQ(r[8], 0xAA);
  EXPECT_EQ(r[10], 0xCC);
  for (size_t i = 11; i < r.size(); ++i) EXPECT_EQ(r[i], 0) << i;
  const unsigned sum = 0x06 + 3 + 5 + 0xAA + 0xBB + 0xCC;
  EXPECT_EQ(r[1] | (r[2] << 8), sum);
}

TEST(Report, NormalizePadsAndCuts) {
  const std::vector<uint8_t> shorter(10, 0x11);
  const Report padded = NormalizeReport(shorter.data(), shorter.size());
  EXPECT_EQ(padded[9], 0x11);
  EXPECT_EQ(padded[10], 0);
  EXPECT_EQ(padded[63], 0);
  std::vector<uint8_t> longer(80);
  for (size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<uint8_t>(i);
  const Report cut = NormalizeReport(longer.data(), longer.size());
  EXPECT_EQ(cut[63], 63);
}

TEST(Report, StatusMapping) {
  struct Case {
    uint8_t status;
    Reason result;
    int32_t code;
  };
  for (const Case c : {Case{0xFF, kBusy, -102}, Case{0xFE, kRefused, -103}, Case{0x00, kOk, 1},
                       Case{0x01, kOk, 1}, Case{0xFD, kOk, 1}}) {
    Report reply{};
    reply[7] = c.status;
    EXPECT_EQ(MapReplyStatus(reply.data()), c.result) << int(c.status);
    EXPECT_EQ(ResultCode(MapReplyStatus(reply.data())), c.code) << int(c.status);
  }
}

// The protocol's codes for its reasons; reasons of files and downloads have none.
TEST(Report, ResultCodes) {
  const std::pair<Reason, int32_t> cases[] = {
      {kOk, 1},          {kNoDevice, 0},      {kSendRefused, -1}, {kNoReply, -2},
      {kBusy, -102},     {kRefused, -103},    {kBadBlock, -201},  {kMacroSpace, 0},
      {kWrongFormat, 0}, {kFileNotWritten, 0}};
  for (const auto& [reason, code] : cases) EXPECT_EQ(Status(reason).code(), code) << reason;
}

}  // namespace
}  // namespace tessaron::link
