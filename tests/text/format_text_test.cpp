#include "base/format_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tessaron {
namespace {

TEST(FormatText, FillsTheExpectedConversion) {
  struct Case {
    std::string format;
    long long number;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Unknown Key: %03x", 0x055, "Unknown Key: 055"},
      {"Unknown Key: %03x", 0x08A, "Unknown Key: 08a"},
      {"Touche %03X inconnue", 0x15B, "Touche 15B inconnue"},
      {"At most %d macros.", 100, "At most 100 macros."},
      {"%d", -7, "-7"},
      {"[%5d][%-5d][%+d][% d][%05d][%.3d]", 42, "[   42][42   ][+42][ 42][00042][042]"},
      {"%#x %#o %o", 8, "0x8 010 10"},
      {"%x %u", -1, "ffffffff 4294967295"},  // as printf sees an int
      {"%hx %hhu %lld", 0x12345, "2345 69 74565"},
      {"%ld", 5000000000LL, "5000000000"},
      {"%.0d|", 0, "|"},
      {"100%% sure: %i", 3, "100% sure: 3"},
  };
  for (const Case& c : cases) {
    const long long n = c.number;  // as many copies as a case has conversions
    EXPECT_EQ(FormatText(c.format, {n, n, n, n, n, n}), c.expected) << c.format;
  }
}

TEST(FormatText, TextsAndMixedArguments) {
  EXPECT_EQ(FormatText("%s%d", {"Macro", 3}), "Macro3");
  EXPECT_EQ(FormatText("[%-4s][%4s][%.2s]", {"ab", "é", "日本語"}), "[ab  ][   é][日本]");
  // The prefix is data, never a format of its own.
  EXPECT_EQ(FormatText("%s%d", {"%n%s", 1}), "%n%s1");
}

TEST(FormatText, AnythingElseStaysLiteral) {
  struct Case {
    std::string format, expected;
  };
  // Each formatted with the one integer 0x55.
  const std::vector<Case> cases = {
      {"%s%s%n", "%s%s%n"},
      {"%p %f %c %e %a %S %ls", "%p %f %c %e %a %S %ls"},
      {"%*d %.*d", "%*d %.*d"},
      {"%d %d %x", "85 %d %x"},          // one argument, one conversion
      {"%s=%d", "%s=85"},                // a text conversion does not take a number
      {"%2147483647d", "%2147483647d"},  // absurd widths are not honoured
      {"%1001d|%1000d", "%1001d|" + std::string(998, ' ') + "85"},
      {"100%", "100%"},
      {"%", "%"},
      {"%-", "%-"},
      {"%l", "%l"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatText(c.format, {0x55}), c.expected) << c.format;
  EXPECT_EQ(FormatText("%s%s%n", {"x"}), "x%s%n");
  EXPECT_EQ(FormatText("%d", {}), "%d");
}

TEST(FormatText, RandomFormatsNeverMisbehave) {
  // Texts built from the characters that matter to a format parser: whatever they hold, the
  // result is bounded by what the format and the arguments can produce.
  std::mt19937 random(7);
  const std::string alphabet = "%%%sdxXnlh#0-+ .*129";
  for (int round = 0; round < 20000; ++round) {
    std::string format;
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) format += alphabet[random() % alphabet.size()];
    const std::string out = FormatText(format, {"text", -123456789, "more"});
    ASSERT_LE(out.size(), format.size() + 3 * 1000 + 32) << format;
  }
}

}  // namespace
}  // namespace tessaron
