#pragma once

#include <string>
#include <string_view>

namespace tessaron {

// Language texts by string id, UTF-8. The language layer implements it; the core only reads.
class TextSource {
 public:
  virtual ~TextSource() = default;
  // The text of the id in the current language; "#Error" when the id is missing.
  virtual std::string Text(std::string_view id) const = 0;
};

}  // namespace tessaron
