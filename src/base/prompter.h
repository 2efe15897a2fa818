#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaron {

// Everything deep code needs to ask or tell the user. The program implements it with Qt dialogs;
// tests answer from a script. Texts are UTF-8. Never called with a lock held that the UI needs.
class Prompter {
 public:
  struct FileDialog {
    std::string initial_dir;   // folder the dialog opens in
    std::string initial_name;  // e.g. "*.fwc"
    std::string default_ext;   // e.g. "fwc"
    std::string filter;        // e.g. "(*.fwc)|*.fwc|(*.*)|*.*||"
  };

  virtual ~Prompter() = default;
  // A message box with an OK button.
  virtual void Message(std::string_view text, std::string_view caption = {}) = 0;
  // Yes/No question; true for Yes.
  virtual bool AskYesNo(std::string_view text, bool default_no = true) = 0;
  // File dialogs; nullopt when cancelled.
  virtual std::optional<std::string> OpenFile(const FileDialog& dialog) = 0;
  virtual std::optional<std::string> SaveFile(const FileDialog& dialog) = 0;
  // Free colour choice, 0x00BBGGRR; nullopt when cancelled.
  virtual std::optional<uint32_t> ChooseColour(uint32_t initial) = 0;
};

}  // namespace tessaron
