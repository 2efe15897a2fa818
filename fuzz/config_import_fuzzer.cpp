// The JSON configuration that `tessaronctl import` reads: any bytes as the file. Every error
// names a place inside the text; a configuration that reads without error exports to a text
// that reads back to the same export.

#include <algorithm>
#include <string>

#include "cli/config_json.h"
#include "fuzz_support.h"
#include "keys/english_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaron;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const keys::EnglishTextSource texts;
  cli::Configuration config;
  const auto errors = cli::ParseConfiguration(text, texts, config);
  if (!errors.empty()) {
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    for (const cli::ConfigError& error : errors) {
      FUZZ_CHECK(!error.message.empty());
      FUZZ_CHECK(error.line >= 0 && error.line <= lines);
      FUZZ_CHECK(error.column >= 0 && static_cast<size_t>(error.column) <= size + 1);
    }
    return 0;
  }
  FUZZ_CHECK(config.data != nullptr);
  const std::string exported = cli::ExportJson(*config.data, texts);
  cli::Configuration again;
  const auto errors_again = cli::ParseConfiguration(exported, texts, again);
  FUZZ_CHECK(errors_again.empty());
  FUZZ_CHECK(cli::ExportJson(*again.data, texts) == exported);
  return 0;
}
