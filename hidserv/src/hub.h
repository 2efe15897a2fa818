#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "backend.h"
#include "hidserv/hidserv.h"
#include "hidserv/request_key.h"

namespace hidserv {

// The registrations of one process and the fan-out of backend events to their callbacks.
// Callbacks are always called without the hub's lock, so they may call back in.
class Hub final : public BackendEvents {
 public:
  explicit Hub(std::unique_ptr<Backend> backend);
  ~Hub() override;

  bool Start();
  void Stop();
  Backend& backend() { return *m_backend; }

  uint32_t AddListener(const HidServIdentifier& id, HidServCallback callback, uint32_t tag);
  uint32_t AddWrite(const HidServIdentifier& id, HidServCallback callback, uint32_t tag);
  bool Remove(uint32_t unit_id);
  int RemoveCollection(const HidServIdentifier& id);

  void OnReport(const HidServIdentifier& collection, const uint8_t* report, size_t size,
                size_t payload_offset) override;
  void OnDevicesChanged() override;
  void OnDrained(const HidServIdentifier& collection, const uint8_t* report, size_t size) override;

  // Reports thrown away by drains since the start: late replies, as a rule.
  uint64_t drained() const { return m_drained.load(); }

 private:
  struct Registration {
    HidServIdentifier id;
    HidServCallback callback;
    uint32_t tag;
    bool listening;
    int last_count;
  };

  std::unique_ptr<Backend> m_backend;
  std::mutex m_mutex;
  std::map<uint32_t, Registration> m_registrations;
  uint32_t m_nextUnit = 1;
  std::atomic<uint64_t> m_drained{0};

  void Release(const Registration& registration);
};

}  // namespace hidserv
