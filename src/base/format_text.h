#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace tessaron {

// One value for FormatText: an integer or a text.
class FormatArg {
 public:
  template <std::integral T>
  FormatArg(T value) : m_value(static_cast<long long>(value)) {}    // NOLINT: implicit on purpose
  FormatArg(std::string_view text) : m_value(text) {}               // NOLINT
  FormatArg(const char* text) : m_value(std::string_view(text)) {}  // NOLINT
  FormatArg(const std::string& text) : m_value(std::string_view(text)) {}  // NOLINT

  bool IsText() const { return std::holds_alternative<std::string_view>(m_value); }
  long long Number() const { return std::get<long long>(m_value); }
  std::string_view Text() const { return std::get<std::string_view>(m_value); }

 private:
  std::variant<long long, std::string_view> m_value;
};

// Formats a text that may come from outside the program (language files) in the printf style,
// safely: it never hands the text to printf. Walking the format from the left, each conversion
// takes the next unused argument only when its kind fits that argument: d, i, u, x, X, o for an
// integer, s for a text (flags "-+ #0", a width, a precision and length modifiers such as l or
// ll are honoured). Every other % sequence - a conversion of another kind (n, p, f, c, ...), one
// for which no argument is left, '*' widths, widths or precisions above 1000 - is copied as it
// stands; "%%" gives "%". So a hostile text such as "%s%s%n" renders as itself and can neither
// crash nor read memory. Precision and width of %s count UTF-8 characters.
//
// Uses: the key name fallback FormatText(Text("Unknown Key: %03x"), {key_code}); the macro
// limits FormatText(Text("IDS_MACRO_ERR_MAX"), {100}) and
// FormatText(Text("IDS_MACRO_ACTION_ERR_DELAY_MAX"), {40000}); default macro names
// FormatText("%s%d", {Text("IDS_MACRO_NEW_PREFIX"), number}).
std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args);

}  // namespace tessaron
