#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/environment.h"

// Profiles that follow the application in front: which profile goes with which application.
// The rules are a small settings file of their own, so that the window and tessaronctl read and
// change the same thing and a person can edit it by hand.
namespace tessaron::focus {

// A rule's or the fallback's profile: 0..2 for profiles 1 to 3, the keyboard's default mode, or
// (fallback only) leaving the keyboard as it is.
inline constexpr int kDefaultMode = 3;
inline constexpr int kLeaveAsIs = -1;

struct FocusRule {
  std::string app;  // X11 WM_CLASS (class or instance) or Wayland app_id; matched without case
  int profile = 0;  // 0..2 or kDefaultMode
  bool operator==(const FocusRule&) const = default;
};

struct FocusRules {
  bool enabled = false;
  int otherwise = kLeaveAsIs;  // for every application without a rule
  std::vector<FocusRule> rules;
  bool operator==(const FocusRules&) const = default;

  // The rule for `app`, or null.
  const FocusRule* Find(std::string_view app) const;
  // Adds a rule or changes the profile of the one for the same application.
  void Set(std::string_view app, int profile);
  // False when there was no rule for `app`.
  bool Remove(std::string_view app);
};

// The window in front as a focus source reports it.
struct FocusedWindow {
  std::string app;       // WM_CLASS class or app_id; empty when no window has the focus
  std::string instance;  // WM_CLASS instance on X11, else empty
  long long pid = 0;     // 0 when unknown
  bool operator==(const FocusedWindow&) const = default;
};

// The profile the rules want for `window`: its rule's (class first, then instance), else the
// fallback. kLeaveAsIs for no window at all.
int TargetProfile(const FocusRules& rules, const FocusedWindow& window);

// "1".."3" and "default" name profiles as a person does; "none" only the fallback.
std::string ProfileWord(int profile);
std::optional<int> ParseProfileWord(std::string_view word, bool allow_leave);

// A name a rule may hold: one line, no '=' or ';' or '#' or '[' first, not empty, at most 255
// bytes.
bool ValidAppName(std::string_view app);

// The file's text:
//   [follow]
//   enabled=yes
//   otherwise=none
//   [rules]
//   firefox=2
// Unknown keys and sections are ignored, so a newer file still loads; a line that cannot be
// understood is reported with its number in `error` and the result is nullopt.
std::optional<FocusRules> ParseFocusRules(std::string_view text, std::string* error = nullptr);
std::string FocusRulesText(const FocusRules& rules);

// $XDG_CONFIG_HOME/tessaron/focus-rules.ini (~/.config when unset).
std::filesystem::path FocusRulesPath(const EnvironmentLookup& environment = RealEnvironment);
// A missing file gives the empty rules; an unreadable or broken one nullopt and the reason.
std::optional<FocusRules> LoadFocusRules(const std::filesystem::path& path,
                                         std::string* error = nullptr);
// Written to a temporary file and renamed over the old one.
bool SaveFocusRules(const std::filesystem::path& path, const FocusRules& rules);

// The rules file as the running program reads it: parsed again only when it changed on disk,
// so edits by tessaronctl or by hand count at the next change of focus. A file that cannot be
// understood keeps the rules last read. Thread-safe.
class FocusRulesFile {
 public:
  explicit FocusRulesFile(std::filesystem::path path) : m_path(std::move(path)) {}
  const std::filesystem::path& path() const { return m_path; }
  FocusRules Get();

 private:
  std::filesystem::path m_path;
  std::mutex m_mutex;
  bool m_read = false;
  std::filesystem::file_time_type m_time{};
  uintmax_t m_size = 0;
  FocusRules m_rules;
};

}  // namespace tessaron::focus
