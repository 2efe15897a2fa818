#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/text_source.h"

namespace tessaron::keys {

// English texts of the key names (the key table's English column), the unknown-key format and
// the default macro name prefix. Used by tessaronctl and the tests; the program reads its
// language files instead. Other ids give "#Error", as a language file that lacks them would.
class EnglishTextSource final : public TextSource {
 public:
  EnglishTextSource();
  std::string Text(std::string_view id) const override;
  // Adds or replaces one text.
  void Set(std::string id, std::string text) { m_texts[std::move(id)] = std::move(text); }

 private:
  std::map<std::string, std::string, std::less<>> m_texts;
};

}  // namespace tessaron::keys
