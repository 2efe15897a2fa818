// The language-text formatter: any format with up to four integer or text arguments. Where the
// format holds only conversions that printf defines for the given arguments, the result must be
// printf's; without arguments every '%' but "%%" stands as it is.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/format_text.h"
#include "fuzz_support.h"

namespace tessaron {
namespace {

using fuzz::FormatInput;

std::string Format(const FormatInput& input) {
  std::vector<FormatArg> args;
  for (const auto& arg : input.args) {
    if (arg.text)
      args.emplace_back(std::string_view(arg.chars));
    else
      args.emplace_back(arg.number);
  }
  switch (args.size()) {
    case 0:
      return FormatText(input.format, {});
    case 1:
      return FormatText(input.format, {args[0]});
    case 2:
      return FormatText(input.format, {args[0], args[1]});
    case 3:
      return FormatText(input.format, {args[0], args[1], args[2]});
    default:
      return FormatText(input.format, {args[0], args[1], args[2], args[3]});
  }
}

std::string WithoutArguments(std::string_view format) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    out.push_back(format[i]);
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') ++i;
  }
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// printf's rendering of one conversion, for the forms whose meaning printf defines; nullopt for
// anything else.
std::optional<std::string> Printf(std::string_view directive, const FormatInput::Arg& arg) {
  size_t i = 1;
  std::string flags;
  while (i < directive.size() &&
         std::string_view("-+ #0").find(directive[i]) != std::string_view::npos) {
    flags.push_back(directive[i++]);
  }
  size_t digits = 0;
  while (i < directive.size() && IsDigit(directive[i])) ++i, ++digits;
  if (digits > 3) return std::nullopt;
  if (i < directive.size() && directive[i] == '.') {
    digits = 0;
    for (++i; i < directive.size() && IsDigit(directive[i]);) ++i, ++digits;
    if (digits > 3) return std::nullopt;
  }
  const std::string_view length = directive.substr(i, directive.size() - 1 - i);
  const char conversion = directive.back();
  const std::string format(directive);
  char buffer[4200];
  if (conversion == 's') {
    if (!arg.text || !length.empty() || flags.find_first_of("+ #0") != std::string::npos) {
      return std::nullopt;
    }
    for (const char c : arg.chars) {
      if (c == '\0' || static_cast<unsigned char>(c) >= 0x80)
        return std::nullopt;  // printf counts bytes
    }
    std::snprintf(buffer, sizeof buffer, format.c_str(), arg.chars.c_str());
    return std::string(buffer);
  }
  if (arg.text) return std::nullopt;
  const bool is_signed = conversion == 'd' || conversion == 'i';
  if (is_signed && flags.find('#') != std::string::npos) return std::nullopt;
  if (length == "ll" || length == "l") {
    std::snprintf(buffer, sizeof buffer, format.c_str(), arg.number);
  } else if (length.empty() || length == "h" || length == "hh") {
    std::snprintf(buffer, sizeof buffer, format.c_str(), static_cast<int>(arg.number));
  } else {
    return std::nullopt;
  }
  return std::string(buffer);
}

// The whole format through printf, one conversion at a time; nullopt when any part of it is not
// a defined printf form for its argument.
std::optional<std::string> Reference(const FormatInput& input) {
  std::string out;
  size_t next = 0;
  const std::string_view format = input.format;
  for (size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      out.push_back(format[i++]);
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out.push_back('%');
      i += 2;
      continue;
    }
    const size_t end = format.find_first_of("diuxXos", i + 1);
    if (end == std::string_view::npos || next == input.args.size()) return std::nullopt;
    const std::string_view directive = format.substr(i, end - i + 1);
    if (directive.find_first_not_of("-+ #0123456789.hl", 1) != directive.size() - 1)
      return std::nullopt;
    const auto rendered = Printf(directive, input.args[next++]);
    if (!rendered) return std::nullopt;
    out += *rendered;
    i = end + 1;
  }
  return out;
}

}  // namespace
}  // namespace tessaron

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaron;
  fuzz::ByteReader in(data, size);
  const fuzz::FormatInput input = fuzz::ReadFormatInput(in);
  const std::string out = Format(input);
  if (input.args.empty()) FUZZ_CHECK(out == WithoutArguments(input.format));
  if (const auto expected = Reference(input)) FUZZ_CHECK(out == *expected);
  return 0;
}
