#include "keys/english_texts.h"

#include "keys/key_tables.h"

namespace tessaron::keys {

EnglishTextSource::EnglishTextSource() {
  for (const KeyRecord& record : KeyTable()) {
    if (record.name_id[0] != '\0') m_texts.emplace(record.name_id, record.english);
  }
  m_texts.emplace(std::string(kUnknownKeyFormatId), std::string(kUnknownKeyFormatId));
  m_texts.emplace("IDS_MACRO_NEW_PREFIX", "Macro");
}

std::string EnglishTextSource::Text(std::string_view id) const {
  const auto it = m_texts.find(id);
  return it != m_texts.end() ? it->second : "#Error";
}

}  // namespace tessaron::keys
