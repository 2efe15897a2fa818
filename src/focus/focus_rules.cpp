#include "focus/focus_rules.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "base/atomic_file.h"

namespace tessaron::focus {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r");
  return text.substr(start, end - start + 1);
}

std::optional<bool> ParseBool(std::string_view word) {
  for (const char* yes : {"yes", "true", "on", "1"}) {
    if (SameName(word, yes)) return true;
  }
  for (const char* no : {"no", "false", "off", "0"}) {
    if (SameName(word, no)) return false;
  }
  return std::nullopt;
}

}  // namespace

const FocusRule* FocusRules::Find(std::string_view app) const {
  for (const FocusRule& rule : rules) {
    if (SameName(rule.app, app)) return &rule;
  }
  return nullptr;
}

void FocusRules::Set(std::string_view app, int profile) {
  for (FocusRule& rule : rules) {
    if (SameName(rule.app, app)) {
      rule.profile = profile;
      return;
    }
  }
  rules.push_back({std::string(app), profile});
}

bool FocusRules::Remove(std::string_view app) {
  const auto gone = std::remove_if(
      rules.begin(), rules.end(), [app](const FocusRule& rule) { return SameName(rule.app, app); });
  const bool found = gone != rules.end();
  rules.erase(gone, rules.end());
  return found;
}

int TargetProfile(const FocusRules& rules, const FocusedWindow& window) {
  if (window.app.empty() && window.instance.empty()) return kLeaveAsIs;
  if (!window.app.empty()) {
    if (const FocusRule* rule = rules.Find(window.app)) return rule->profile;
  }
  if (!window.instance.empty()) {
    if (const FocusRule* rule = rules.Find(window.instance)) return rule->profile;
  }
  return rules.otherwise;
}

std::string ProfileWord(int profile) {
  if (profile >= 0 && profile < kDefaultMode) return std::to_string(profile + 1);
  if (profile == kDefaultMode) return "default";
  return "none";
}

std::optional<int> ParseProfileWord(std::string_view word, bool allow_leave) {
  word = Trim(word);
  if (word == "1" || word == "2" || word == "3") return word[0] - '1';
  if (SameName(word, "default")) return kDefaultMode;
  if (allow_leave && SameName(word, "none")) return kLeaveAsIs;
  return std::nullopt;
}

bool ValidAppName(std::string_view app) {
  if (app.empty() || app.size() > 255 || Trim(app) != app) return false;
  if (app.front() == '[' || app.front() == ';' || app.front() == '#') return false;
  return std::none_of(app.begin(), app.end(), [](char c) {
    return c == '=' || c == '\n' || c == '\r' || static_cast<unsigned char>(c) < 0x20;
  });
}

std::optional<FocusRules> ParseFocusRules(std::string_view text, std::string* error) {
  FocusRules rules;
  std::string section;
  int number = 0;
  auto fail = [&](const std::string& why) -> std::optional<FocusRules> {
    if (error != nullptr) *error = "line " + std::to_string(number) + ": " + why;
    return std::nullopt;
  };
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++number;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']') return fail("a section name without its ']'");
      section = std::string(Trim(line.substr(1, line.size() - 2)));
      std::transform(section.begin(), section.end(), section.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return fail("no '=' in \"" + std::string(line) + "\"");
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    if (section == "follow") {
      if (SameName(key, "enabled")) {
        const auto on = ParseBool(value);
        if (!on) return fail("enabled is yes or no, not \"" + std::string(value) + "\"");
        rules.enabled = *on;
      } else if (SameName(key, "otherwise")) {
        const auto profile = ParseProfileWord(value, true);
        if (!profile) {
          return fail("otherwise is 1, 2, 3, default or none, not \"" + std::string(value) + "\"");
        }
        rules.otherwise = *profile;
      }
    } else if (section == "rules") {
      if (!ValidAppName(key)) return fail("not an application name: \"" + std::string(key) + "\"");
      const auto profile = ParseProfileWord(value, false);
      if (!profile) {
        return fail("the profile of " + std::string(key) + " is 1, 2, 3 or default, not \"" +
                    std::string(value) + "\"");
      }
      rules.Set(key, *profile);
    }
  }
  return rules;
}

std::string FocusRulesText(const FocusRules& rules) {
  std::ostringstream out;
  out << "; Profiles that follow the application in front (tessaron, tessaronctl rules).\n"
      << "; A rule is an application's WM_CLASS or app_id and a profile: 1, 2, 3 or default.\n"
      << "[follow]\nenabled=" << (rules.enabled ? "yes" : "no")
      << "\notherwise=" << ProfileWord(rules.otherwise) << "\n[rules]\n";
  for (const FocusRule& rule : rules.rules)
    out << rule.app << "=" << ProfileWord(rule.profile) << "\n";
  return out.str();
}

std::filesystem::path FocusRulesPath(const EnvironmentLookup& environment) {
  const std::filesystem::path home = environment("HOME").value_or(".");
  const std::filesystem::path config =
      environment("XDG_CONFIG_HOME").value_or((home / ".config").string());
  return config / "tessaron" / "focus-rules.ini";
}

std::optional<FocusRules> LoadFocusRules(const std::filesystem::path& path, std::string* error) {
  std::error_code ignored;
  if (!std::filesystem::exists(path, ignored)) return FocusRules{};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) {
    // An empty file reads nothing, which is not a failure.
    if (in && std::filesystem::file_size(path, ignored) == 0) return FocusRules{};
    if (error != nullptr) *error = "cannot read " + path.string();
    return std::nullopt;
  }
  std::string why;
  auto rules = ParseFocusRules(text.str(), &why);
  if (!rules && error != nullptr) *error = path.string() + ": " + why;
  return rules;
}

bool SaveFocusRules(const std::filesystem::path& path, const FocusRules& rules) {
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  return WriteFileAtomically(path, std::string_view(FocusRulesText(rules)));
}

FocusRules FocusRulesFile::Get() {
  std::lock_guard lock(m_mutex);
  std::error_code error;
  const auto time = std::filesystem::last_write_time(m_path, error);
  const uintmax_t size = error ? 0 : std::filesystem::file_size(m_path, error);
  if (error) {
    // No file is no rules.
    m_rules = {};
    m_read = false;
    return m_rules;
  }
  if (!m_read || time != m_time || size != m_size) {
    if (auto rules = LoadFocusRules(m_path)) m_rules = *rules;
    m_read = true;
    m_time = time;
    m_size = size;
  }
  return m_rules;
}

}  // namespace tessaron::focus
