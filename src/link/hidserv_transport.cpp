#include "link/hidserv_transport.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "base/bytes.h"
#include "base/trace.h"
#include "hidserv/request_key.h"

namespace tessaron::link {

namespace {

using DebugFn = int32_t (*)(int32_t);
using InitFn = int32_t (*)(int32_t);
using EndFn = int32_t (*)();
using CountFn = int32_t (*)(const HidServIdentifier*, HidServCallback, uint32_t, uint32_t,
                            uint32_t*);
using DeleteUnitFn = int32_t (*)(uint32_t);
using DeleteHandleFn = int32_t (*)(const HidServIdentifier*);
using WriteFn = int32_t (*)(const HidServIdentifier*, HidServCallback, uint32_t, const uint8_t*,
                            uint32_t, uint32_t, uint32_t*);
using StatusGetFn = int32_t (*)(const HidServIdentifier*, HidServCallback, uint32_t, uint8_t*,
                                uint32_t, uint32_t, uint32_t*);
using AsyncReadFn = int32_t (*)(const HidServIdentifier*, HidServCallback, uint32_t, uint32_t,
                                uint32_t*);
using DeniedFn = int32_t (*)(const HidServIdentifier*, uint32_t);
using NameFn = int32_t (*)(char*, uint32_t);

// The one bound instance the callback reaches, and the callbacks running right now.
std::atomic<HidServTransport*> g_instance{nullptr};
std::atomic<int> g_inCallback{0};

}  // namespace

struct HidServTransport::EntryPoints {
  void* handle = nullptr;
  DebugFn debug = nullptr;
  InitFn init = nullptr;
  EndFn end = nullptr;
  CountFn get_device_count = nullptr;
  DeleteUnitFn delete_from_unit_id = nullptr;
  DeleteHandleFn delete_from_handle = nullptr;
  WriteFn write = nullptr;
  WriteFn write_one = nullptr;
  WriteFn status_write = nullptr;
  StatusGetFn status_get = nullptr;
  AsyncReadFn async_read = nullptr;
  WriteFn status_set_feature = nullptr;
  DeniedFn denied_count = nullptr;  // optional
  DeniedFn drain_input = nullptr;   // optional
  NameFn device_name = nullptr;     // optional
};

int32_t DispatchEvent(const HidServEvent* event, TransportSink* sink) {
  if (event == nullptr || sink == nullptr || event->channel == nullptr) return 1;
  const HidServChannelRecord& record = *event->channel;
  if (event->kind == HIDSERV_EVENT_DATA && record.tag == hidserv::kTagConsumer) {
    if (record.inner == nullptr) return 1;
    // The inner record is byte-packed: its pointer is not aligned.
    const uint8_t* payload;
    std::memcpy(
        &payload,
        reinterpret_cast<const uint8_t*>(record.inner) + offsetof(HidServInnerRecord, payload),
        sizeof payload);
    if (payload == nullptr) return 1;
    trace::Report(trace::Category::kHidServ, "in consumer", payload, 2);
    sink->OnConsumerCode(GetU16(payload));
  } else if (event->kind == HIDSERV_EVENT_DATA && record.tag == hidserv::kTagControl) {
    if (record.data != nullptr) sink->OnControlReport(record.data, record.count);
  } else if (event->kind == HIDSERV_EVENT_COUNT && record.tag == hidserv::kTagControl) {
    if (trace::Enabled(trace::Category::kHidServ)) {
      trace::Message(trace::Category::kHidServ, "device count " + std::to_string(record.count));
    }
    sink->OnDeviceCountChanged(record.count);
  }
  return 1;
}

int32_t HidServTransport::Callback(const HidServEvent* event) {
  g_inCallback.fetch_add(1);
  if (HidServTransport* self = g_instance.load()) DispatchEvent(event, self->m_sink.load());
  g_inCallback.fetch_sub(1);
  return 1;
}

HidServTransport::HidServTransport(LinkState& state, std::unique_ptr<EntryPoints> entry)
    : m_state(state), m_entry(std::move(entry)) {}

HidServTransport::~HidServTransport() {
  HidServTransport* self = this;
  g_instance.compare_exchange_strong(self, nullptr);
  // A callback that already holds the instance finishes before the members go away.
  while (g_inCallback.load() > 0) std::this_thread::yield();
}

std::unique_ptr<HidServTransport> HidServTransport::Load(LinkState& state,
                                                         const std::string& library,
                                                         LoadError* error, std::string* reason) {
  auto fail = [error, reason, &library](LoadError why) {
    static constexpr const char* kWhy[] = {"", "cannot be loaded", "lacks an entry point",
                                           "failed to start", "is already bound"};
    // The loader's words belong to a load or a lookup; for the other steps they would be stale.
    const char* detail = dlerror();
    if (why != LoadError::kLibrary && why != LoadError::kEntryPoint) detail = nullptr;
    const std::string text = "library " + library + " " + kWhy[static_cast<int>(why)] +
                             (detail != nullptr ? std::string(": ") + detail : std::string());
    trace::Message(trace::Category::kHidServ, text);
    if (reason != nullptr) *reason = text;
    if (error != nullptr) *error = why;
    return nullptr;
  };
  if (g_instance.load() != nullptr) return fail(LoadError::kAlreadyBound);
  auto entry = std::make_unique<EntryPoints>();
  // Never closed: the library lives until the process ends.
  entry->handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (entry->handle == nullptr) return fail(LoadError::kLibrary);
  bool complete = true;
  auto bind = [&](auto& slot, const char* name) {
    void* symbol = dlsym(entry->handle, name);
    if (symbol == nullptr) complete = false;
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
  };
  bind(entry->debug, "Debug");
  bind(entry->init, "Init");
  bind(entry->end, "End");
  bind(entry->get_device_count, "RequestGetDeviceCount");
  bind(entry->delete_from_unit_id, "DeleteRequestFromUnitId");
  bind(entry->delete_from_handle, "DeleteRequestFromHandle");
  bind(entry->write, "RequestWrite");
  bind(entry->write_one, "RequestWriteOne");
  bind(entry->status_write, "RequestStatusWrite");
  bind(entry->status_get, "RequestStatusGet");
  bind(entry->async_read, "RequestAsyncRead");
  bind(entry->status_set_feature, "RequestStatusSetFeature");
  if (!complete) return fail(LoadError::kEntryPoint);
  entry->denied_count = reinterpret_cast<DeniedFn>(dlsym(entry->handle, "RequestGetDeniedCount"));
  entry->drain_input = reinterpret_cast<DeniedFn>(dlsym(entry->handle, "RequestDrainInput"));
  entry->device_name = reinterpret_cast<NameFn>(dlsym(entry->handle, "RequestDeviceName"));
  if (entry->init(0) <= 0) return fail(LoadError::kInit);
  std::unique_ptr<HidServTransport> transport(new HidServTransport(state, std::move(entry)));
  g_instance.store(transport.get());
  if (error != nullptr) *error = LoadError::kNone;
  return transport;
}

std::unique_ptr<HidServTransport> HidServTransport::BindOrExit(
    LinkState& state, const std::string& library,
    const std::function<void(const std::string& reason)>& tell_user) {
  std::string reason;
  auto transport = Load(state, library, nullptr, &reason);
  if (transport) return transport;
  std::cerr << "tessaron: the keyboard " << reason << "\n" << std::flush;
  if (tell_user) tell_user(reason);
  std::_Exit(1);
}

void HidServTransport::Shutdown() {
  if (m_entry->end != nullptr) m_entry->end();
}

void HidServTransport::RegisterChannels() {
  {
    std::lock_guard lock(m_state.mutex);
    m_state.bank_report = {LinkState::kBankReportId, LinkState::kBankStart};
  }
  m_state.bank_unit = 0;
  auto listen = [this](const HidServIdentifier& id, uint32_t tag, std::atomic<uint32_t>& unit) {
    m_entry->delete_from_unit_id(unit.load());
    uint32_t new_unit = 0;
    m_entry->async_read(&id, &Callback, tag, hidserv::RequestKey(&id, &Callback, tag, nullptr, 0),
                        &new_unit);
    unit = new_unit;
  };
  listen(hidserv::kConsumerCollection, hidserv::kTagConsumer, m_state.consumer_unit);
  listen(hidserv::kControlCollection, hidserv::kTagControl, m_state.control_unit);
}

int HidServTransport::DeviceCount() {
  const HidServIdentifier& id = hidserv::kControlCollection;
  return m_entry->get_device_count(&id, nullptr, 0,
                                   hidserv::RequestKey(&id, nullptr, 0, nullptr, 0), nullptr);
}

int HidServTransport::WriteOne(const uint8_t* report) {
  const HidServIdentifier& id = hidserv::kControlCollection;
  return m_entry->write_one(&id, nullptr, 0, report, kReportSize,
                            hidserv::RequestKey(&id, nullptr, 0, report, kReportSize), nullptr);
}

void HidServTransport::WriteBankReport(const uint8_t* report) {
  const HidServIdentifier& id = hidserv::kLedCollection;
  trace::Report(trace::Category::kHidServ, "out led", report, 2);
  m_entry->delete_from_unit_id(m_state.bank_unit.load());
  uint32_t unit = 0;
  m_entry->status_write(&id, &Callback, hidserv::kTagBank, report, 2,
                        hidserv::RequestKey(&id, &Callback, hidserv::kTagBank, report, 2), &unit);
  m_state.bank_unit = unit;
}

int HidServTransport::DrainInput() {
  if (m_entry->drain_input == nullptr) return 0;
  const HidServIdentifier& id = hidserv::kControlCollection;
  const int drained = m_entry->drain_input(&id, hidserv::RequestKey(&id, nullptr, 0, nullptr, 0));
  return drained > 0 ? drained : 0;
}

std::string HidServTransport::DeviceName() {
  if (m_entry->device_name == nullptr) return {};
  char name[512];
  return m_entry->device_name(name, sizeof name) > 0 ? std::string(name) : std::string();
}

std::string HidServTransport::IdentityFromEnvironment() {
  // The library chooses its backend and the daemon's socket by these variables at its start.
  const char* choice = std::getenv("TESSARON_TRANSPORT");
  if (choice != nullptr && std::string_view(choice) == "virtual") {
    if (const char* path = std::getenv("TESSARON_VKBD_SOCKET"); path != nullptr && *path != 0) {
      return std::string("virtual ") + path;
    }
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run != 0) {
      return std::string("virtual ") + run + "/tessaron-vkbd.sock";
    }
    return "virtual /tmp/tessaron-vkbd-" + std::to_string(getuid()) + ".sock";
  }
  // One lock for every keyboard of the model: which one a program opens is only known once it
  // is open, and two programs must not disagree on the name.
  return "usb keyboard";
}

int HidServTransport::DeniedDeviceCount() {
  if (m_entry->denied_count == nullptr) return -1;
  const HidServIdentifier& id = hidserv::kControlCollection;
  return m_entry->denied_count(&id, hidserv::RequestKey(&id, nullptr, 0, nullptr, 0));
}

}  // namespace tessaron::link
