// The C entry points: argument and key checks, then the hub and its backend.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "backends.h"
#include "hidserv/hidserv.h"
#include "hidserv/request_key.h"
#include "hub.h"
#include "trace.h"

namespace {

using hidserv::Hub;
using hidserv::RequestKey;

// Never destroyed: library threads may still run while the process exits, and the program never
// shuts the library down.
std::mutex& g_mutex = *new std::mutex;
std::shared_ptr<Hub>& g_hub = *new std::shared_ptr<Hub>;

std::shared_ptr<Hub> CurrentHub() {
  std::lock_guard lock(g_mutex);
  return g_hub;
}

bool KeyMatches(uint32_t key, const HidServIdentifier* id, HidServCallback callback, uint32_t tag,
                const uint8_t* data = nullptr, size_t size = 0) {
  return key == RequestKey(id, callback, tag, data, size);
}

}  // namespace

extern "C" {

HIDSERV_API int32_t Debug(int32_t level) { return hidserv::g_traceLevel.exchange(level); }

HIDSERV_API int32_t Init(int32_t flags) {
  if (flags != 0) return HIDSERV_E_ARGUMENT;
  std::lock_guard lock(g_mutex);
  if (g_hub) return HIDSERV_OK;
  const char* choice = std::getenv("TESSARON_TRANSPORT");
  const std::string_view name = choice != nullptr && *choice != '\0' ? choice : "hidapi";
  std::unique_ptr<hidserv::Backend> backend;
  if (name == "hidapi") {
    backend = hidserv::MakeHidapiBackend();
  } else if (name == "virtual") {
    backend = hidserv::MakeVirtualBackend();
  } else {
    return HIDSERV_FAILED;
  }
  auto hub = std::make_shared<Hub>(std::move(backend));
  if (!hub->Start()) return HIDSERV_FAILED;
  g_hub = std::move(hub);
  return HIDSERV_OK;
}

HIDSERV_API int32_t End(void) {
  std::shared_ptr<Hub> hub;
  {
    std::lock_guard lock(g_mutex);
    hub.swap(g_hub);
  }
  if (!hub) return HIDSERV_FAILED;
  hub->Stop();
  return HIDSERV_OK;
}

HIDSERV_API int32_t RequestGetDeviceCount(const HidServIdentifier* id, HidServCallback callback,
                                          uint32_t tag, uint32_t key, uint32_t* /*unit_id*/) {
  if (id == nullptr) return HIDSERV_E_ARGUMENT;
  if (!KeyMatches(key, id, callback, tag)) return HIDSERV_E_KEY;
  auto hub = CurrentHub();
  if (!hub) return HIDSERV_E_NOT_READY;
  return hub->backend().DeviceCount(*id);
}

HIDSERV_API int32_t RequestGetDeniedCount(const HidServIdentifier* id, uint32_t key) {
  if (id == nullptr) return HIDSERV_E_ARGUMENT;
  if (!KeyMatches(key, id, nullptr, 0)) return HIDSERV_E_KEY;
  auto hub = CurrentHub();
  if (!hub) return HIDSERV_E_NOT_READY;
  return hub->backend().DeniedCount(*id);
}

HIDSERV_API int32_t RequestDrainInput(const HidServIdentifier* id, uint32_t key) {
  if (id == nullptr) return HIDSERV_E_ARGUMENT;
  if (!KeyMatches(key, id, nullptr, 0)) return HIDSERV_E_KEY;
  auto hub = CurrentHub();
  if (!hub) return HIDSERV_E_NOT_READY;
  return hub->backend().Drain(*id);
}

HIDSERV_API int32_t RequestDeviceName(char* buffer, uint32_t size) {
  auto hub = CurrentHub();
  if (!hub) return HIDSERV_E_NOT_READY;
  const std::string name = hub->backend().DeviceName();
  if (buffer != nullptr && size > 0) {
    const size_t n = std::min<size_t>(name.size(), size - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int32_t>(name.size());
}

HIDSERV_API int32_t DeleteRequestFromUnitId(uint32_t unit_id) {
  auto hub = CurrentHub();
  if (!hub) return HIDSERV_E_NOT_READY;
  return hub->Remove(unit_id) ? HIDSERV_OK : HIDSERV_FAILED;
}

HIDSERV_API int32_t DeleteRequestFromHandle(const HidServIdentifier* id) {
  if (id == nullptr) return HIDSERV_E_ARGUMENT;
  auto hub = CurrentHub();
  if (!hub) return HIDSERV_E_NOT_READY;
  return hub->RemoveCollection(*id);
}

HIDSERV_API int32_t RequestAsyncRead(const HidServIdentifier* id, HidServCallback callback,
                                     uint32_t tag, uint32_t key, uint32_t* unit_id) {
  if (id == nullptr || callback == nullptr) return HIDSERV_E_ARGUMENT;
  if (!KeyMatches(key, id, callback, tag)) return HIDSERV_E_KEY;
  auto hub = CurrentHub();
  if (!hub) return HIDSERV_E_NOT_READY;
  const uint32_t unit = hub->AddListener(*id, callback, tag);
  if (unit_id != nullptr) *unit_id = unit;
  return HIDSERV_OK;
}

namespace {
int32_t Write(const HidServIdentifier* id, HidServCallback callback, uint32_t tag,
              const uint8_t* data, uint32_t length, uint32_t key, bool exact) {
  if (id == nullptr || data == nullptr || length == 0) return HIDSERV_E_ARGUMENT;
  if (!KeyMatches(key, id, callback, tag, data, length)) return HIDSERV_E_KEY;
  auto hub = CurrentHub();
  if (!hub) return HIDSERV_E_NOT_READY;
  hidserv::Trace("out", *id, data, length);
  const int written = hub->backend().Write(*id, data, length);
  if (exact && written != static_cast<int>(length)) return written > 0 ? HIDSERV_FAILED : written;
  return written;
}
}  // namespace

HIDSERV_API int32_t RequestStatusWrite(const HidServIdentifier* id, HidServCallback callback,
                                       uint32_t tag, const uint8_t* data, uint32_t length,
                                       uint32_t key, uint32_t* unit_id) {
  const int32_t written = Write(id, callback, tag, data, length, key, true);
  if (written <= 0) return written;
  auto hub = CurrentHub();
  if (hub && unit_id != nullptr) *unit_id = hub->AddWrite(*id, callback, tag);
  return HIDSERV_OK;
}

HIDSERV_API int32_t RequestWrite(const HidServIdentifier* id, HidServCallback callback,
                                 uint32_t tag, const uint8_t* data, uint32_t length, uint32_t key,
                                 uint32_t* /*unit_id*/) {
  return Write(id, callback, tag, data, length, key, false);
}

HIDSERV_API int32_t RequestWriteOne(const HidServIdentifier* id, HidServCallback callback,
                                    uint32_t tag, const uint8_t* data, uint32_t length,
                                    uint32_t key, uint32_t* /*unit_id*/) {
  return Write(id, callback, tag, data, length, key, true);
}

HIDSERV_API int32_t RequestStatusGet(const HidServIdentifier* id, HidServCallback callback,
                                     uint32_t tag, uint8_t* data, uint32_t length, uint32_t key,
                                     uint32_t* /*unit_id*/) {
  if (id == nullptr || data == nullptr || length == 0) return HIDSERV_E_ARGUMENT;
  if (!KeyMatches(key, id, callback, tag)) return HIDSERV_E_KEY;
  auto hub = CurrentHub();
  if (!hub) return HIDSERV_E_NOT_READY;
  return hub->backend().GetFeature(*id, data, length);
}

HIDSERV_API int32_t RequestStatusSetFeature(const HidServIdentifier* id, HidServCallback callback,
                                            uint32_t tag, const uint8_t* data, uint32_t length,
                                            uint32_t key, uint32_t* /*unit_id*/) {
  if (id == nullptr || data == nullptr || length == 0) return HIDSERV_E_ARGUMENT;
  if (!KeyMatches(key, id, callback, tag, data, length)) return HIDSERV_E_KEY;
  auto hub = CurrentHub();
  if (!hub) return HIDSERV_E_NOT_READY;
  hidserv::Trace("feature", *id, data, length);
  return hub->backend().SetFeature(*id, data, length);
}

}  // extern "C"
