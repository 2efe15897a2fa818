#include "hub.h"

#include <cstring>
#include <vector>

#include "trace.h"

namespace hidserv {

Hub::Hub(std::unique_ptr<Backend> backend) : m_backend(std::move(backend)) {}

Hub::~Hub() { Stop(); }

bool Hub::Start() { return m_backend->Start(*this); }

void Hub::Stop() {
  std::map<uint32_t, Registration> gone;
  {
    std::lock_guard lock(m_mutex);
    gone.swap(m_registrations);
  }
  for (const auto& [unit, registration] : gone) Release(registration);
  m_backend->Stop();
}

uint32_t Hub::AddListener(const HidServIdentifier& id, HidServCallback callback, uint32_t tag) {
  const int count = m_backend->DeviceCount(id);
  uint32_t unit;
  {
    std::lock_guard lock(m_mutex);
    unit = m_nextUnit++;
    m_registrations[unit] = Registration{id, callback, tag, true, count};
  }
  m_backend->StartListening(id);
  return unit;
}

uint32_t Hub::AddWrite(const HidServIdentifier& id, HidServCallback callback, uint32_t tag) {
  std::lock_guard lock(m_mutex);
  const uint32_t unit = m_nextUnit++;
  m_registrations[unit] = Registration{id, callback, tag, false, 0};
  return unit;
}

void Hub::Release(const Registration& registration) {
  if (registration.listening) m_backend->StopListening(registration.id);
}

bool Hub::Remove(uint32_t unit_id) {
  Registration registration;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_registrations.find(unit_id);
    if (it == m_registrations.end()) return false;
    registration = it->second;
    m_registrations.erase(it);
  }
  Release(registration);
  return true;
}

int Hub::RemoveCollection(const HidServIdentifier& id) {
  std::vector<Registration> gone;
  {
    std::lock_guard lock(m_mutex);
    for (auto it = m_registrations.begin(); it != m_registrations.end();) {
      if (SameCollection(it->second.id, id)) {
        gone.push_back(it->second);
        it = m_registrations.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const Registration& registration : gone) Release(registration);
  return static_cast<int>(gone.size());
}

void Hub::OnReport(const HidServIdentifier& collection, const uint8_t* report, size_t size,
                   size_t payload_offset) {
  Trace("in", collection, report, size);
  std::vector<Registration> targets;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& [unit, registration] : m_registrations) {
      if (registration.listening && registration.callback != nullptr &&
          Matches(registration.id, collection)) {
        targets.push_back(registration);
      }
    }
  }
  HidServInnerRecord inner{};
  inner.payload = report + (payload_offset <= size ? payload_offset : size);
  for (const Registration& registration : targets) {
    HidServChannelRecord record{};
    record.tag = registration.tag;
    record.count = static_cast<uint32_t>(size);
    record.data = report;
    record.inner = &inner;
    HidServEvent event{};
    event.kind = HIDSERV_EVENT_DATA;
    event.channel = &record;
    registration.callback(&event);
  }
}

void Hub::OnDrained(const HidServIdentifier& collection, const uint8_t* report, size_t size) {
  m_drained.fetch_add(1);
  Trace("drained", collection, report, size);
}

void Hub::OnDevicesChanged() {
  std::vector<std::pair<uint32_t, Registration>> listeners;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_registrations) {
      if (entry.second.listening) listeners.push_back(entry);
    }
  }
  for (auto& [unit, registration] : listeners) {
    const int count = m_backend->DeviceCount(registration.id);
    {
      std::lock_guard lock(m_mutex);
      auto it = m_registrations.find(unit);
      if (it == m_registrations.end() || it->second.last_count == count) continue;
      it->second.last_count = count;
    }
    if (registration.callback == nullptr) continue;
    HidServChannelRecord record{};
    record.tag = registration.tag;
    record.count = static_cast<uint32_t>(count < 0 ? 0 : count);
    HidServEvent event{};
    event.kind = HIDSERV_EVENT_COUNT;
    event.channel = &record;
    registration.callback(&event);
  }
}

}  // namespace hidserv
