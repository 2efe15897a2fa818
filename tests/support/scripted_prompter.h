#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/prompter.h"

namespace tessaron::testing {

// Answers every question from a script and records what the user would have seen.
// An unscripted question is answered No / Cancel, so a test never blocks.
class ScriptedPrompter final : public Prompter {
 public:
  std::deque<bool> yes_no;
  std::deque<std::optional<std::string>> files;
  std::deque<std::optional<uint32_t>> colours;

  std::vector<std::string> messages;   // every Message text, in order
  std::vector<std::string> questions;  // every AskYesNo text, in order
  std::vector<FileDialog> file_dialogs;

  void Message(std::string_view text, std::string_view = {}) override {
    messages.emplace_back(text);
  }
  bool AskYesNo(std::string_view text, bool = true) override {
    questions.emplace_back(text);
    if (yes_no.empty()) return false;
    const bool answer = yes_no.front();
    yes_no.pop_front();
    return answer;
  }
  std::optional<std::string> OpenFile(const FileDialog& dialog) override {
    return NextFile(dialog);
  }
  std::optional<std::string> SaveFile(const FileDialog& dialog) override {
    return NextFile(dialog);
  }
  std::optional<uint32_t> ChooseColour(uint32_t) override {
    if (colours.empty()) return std::nullopt;
    auto answer = colours.front();
    colours.pop_front();
    return answer;
  }

 private:
  std::optional<std::string> NextFile(const FileDialog& dialog) {
    file_dialogs.push_back(dialog);
    if (files.empty()) return std::nullopt;
    auto answer = files.front();
    files.pop_front();
    return answer;
  }
};

}  // namespace tessaron::testing
