#include "base/format_text.h"

#include <charconv>
#include <cstddef>

namespace tessaron {

namespace {

constexpr int kMaxField = 1000;  // larger widths and precisions are not taken as conversions

struct Conversion {
  bool left = false, plus = false, space = false, alternate = false, zero = false;
  int width = 0;
  int precision = -1;  // -1: none
  int bits = 32;       // integer size from the length modifier
  char conversion = 0;
};

// Parses "%...c" at format[0] == '%'. Returns the length of the sequence, or 0 when it is not a
// conversion this formatter may fill (the caller then copies it literally).
size_t ParseConversion(std::string_view format, Conversion* conversion) {
  size_t i = 1;
  auto at = [&](size_t k) { return k < format.size() ? format[k] : '\0'; };
  for (;; ++i) {
    const char c = at(i);
    if (c == '-')
      conversion->left = true;
    else if (c == '+')
      conversion->plus = true;
    else if (c == ' ')
      conversion->space = true;
    else if (c == '#')
      conversion->alternate = true;
    else if (c == '0')
      conversion->zero = true;
    else
      break;
  }
  auto number = [&](int* out) {
    long value = 0;
    while (at(i) >= '0' && at(i) <= '9') {
      value = value * 10 + (at(i) - '0');
      if (value > kMaxField) return false;
      ++i;
    }
    *out = static_cast<int>(value);
    return true;
  };
  if (!number(&conversion->width)) return 0;
  if (at(i) == '.') {
    ++i;
    if (!number(&conversion->precision)) return 0;
  }
  // Length modifiers.
  if (at(i) == 'h') {
    conversion->bits = 16;
    if (at(++i) == 'h') {
      conversion->bits = 8;
      ++i;
    }
  } else if (at(i) == 'l') {
    conversion->bits = 64;
    if (at(++i) == 'l') ++i;
  } else if (at(i) == 'j' || at(i) == 'z' || at(i) == 't' || at(i) == 'L') {
    conversion->bits = 64;
    ++i;
  }
  conversion->conversion = at(i);
  switch (conversion->conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 's':
      return i + 1;
    default:
      return 0;
  }
}

size_t Utf8Length(std::string_view text) {
  size_t chars = 0;
  for (const char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return chars;
}

std::string_view Utf8Prefix(std::string_view text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == max_chars) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

void Pad(std::string* out, std::string_view body, size_t body_chars, const Conversion& conversion) {
  const size_t width = static_cast<size_t>(conversion.width);
  const size_t fill = width > body_chars ? width - body_chars : 0;
  if (!conversion.left) out->append(fill, ' ');
  out->append(body);
  if (conversion.left) out->append(fill, ' ');
}

void RenderText(std::string* out, std::string_view text, const Conversion& conversion) {
  if (conversion.precision >= 0) text = Utf8Prefix(text, static_cast<size_t>(conversion.precision));
  Pad(out, text, Utf8Length(text), conversion);
}

void RenderInteger(std::string* out, long long value, const Conversion& conversion) {
  const bool is_signed = conversion.conversion == 'd' || conversion.conversion == 'i';
  // Reduce the value to the size the length modifier names, as printf would see it.
  unsigned long long magnitude = 0;
  bool negative = false;
  if (is_signed) {
    long long v = value;
    if (conversion.bits == 8)
      v = static_cast<int8_t>(value);
    else if (conversion.bits == 16)
      v = static_cast<int16_t>(value);
    else if (conversion.bits == 32)
      v = static_cast<int32_t>(value);
    negative = v < 0;
    magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  } else {
    magnitude = static_cast<unsigned long long>(value);
    if (conversion.bits == 8)
      magnitude = static_cast<uint8_t>(magnitude);
    else if (conversion.bits == 16)
      magnitude = static_cast<uint16_t>(magnitude);
    else if (conversion.bits == 32)
      magnitude = static_cast<uint32_t>(magnitude);
  }
  const int base = conversion.conversion == 'o'                                     ? 8
                   : (conversion.conversion == 'x' || conversion.conversion == 'X') ? 16
                                                                                    : 10;
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, base);
  std::string digits(buffer, result.ptr);
  if (conversion.conversion == 'X') {
    for (char& c : digits) {
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  if (conversion.precision == 0 && magnitude == 0) digits.clear();
  if (conversion.precision > 0 && digits.size() < static_cast<size_t>(conversion.precision)) {
    digits.insert(0, static_cast<size_t>(conversion.precision) - digits.size(), '0');
  }
  std::string prefix;
  if (negative)
    prefix = "-";
  else if (is_signed && conversion.plus)
    prefix = "+";
  else if (is_signed && conversion.space)
    prefix = " ";
  if (conversion.alternate && base == 16 && magnitude != 0)
    prefix += conversion.conversion == 'X' ? "0X" : "0x";
  if (conversion.alternate && base == 8 && (digits.empty() || digits[0] != '0'))
    digits.insert(0, "0");
  const size_t length = prefix.size() + digits.size();
  if (conversion.zero && !conversion.left && conversion.precision < 0 &&
      static_cast<size_t>(conversion.width) > length) {
    digits.insert(0, static_cast<size_t>(conversion.width) - length, '0');
  }
  const std::string body = prefix + digits;
  Pad(out, body, body.size(), conversion);
}

}  // namespace

std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16);
  auto next = args.begin();
  size_t i = 0;
  while (i < format.size()) {
    const size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, percent - i));
    const std::string_view rest = format.substr(percent);
    if (rest.size() > 1 && rest[1] == '%') {
      out.push_back('%');
      i = percent + 2;
      continue;
    }
    Conversion conversion;
    const size_t length = ParseConversion(rest, &conversion);
    const bool wants_text = conversion.conversion == 's';
    if (length == 0 || next == args.end() || next->IsText() != wants_text) {
      // Not ours to fill: copy the '%' and go on from the character after it.
      out.push_back('%');
      i = percent + 1;
      continue;
    }
    if (wants_text)
      RenderText(&out, next->Text(), conversion);
    else
      RenderInteger(&out, next->Number(), conversion);
    ++next;
    i = percent + length;
  }
  return out;
}

}  // namespace tessaron
