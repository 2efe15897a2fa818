// The real keyboard through hidapi's hidraw flavour. Only the hid_* calls reach the hardware;
// tests link a fake of them in place of the library, and give descriptors and udev events.
#include "hidapi_backend.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../src/backends.h"
#include "../src/trace.h"
#include "report_descriptor.h"

namespace hidserv {
namespace {

using namespace std::chrono_literals;
using Key = std::array<uint8_t, sizeof(HidServIdentifier)>;

// A reader stuck in a callback must not hold a request back for ever.
constexpr auto kDrainLimit = 1000ms;

Key KeyOf(const HidServIdentifier& id) {
  Key key;
  std::memcpy(key.data(), &id, key.size());
  return key;
}

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value & 0xFFFFu);
  return text;
}

std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text)
    out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

uint16_t VendorOf(const HidServIdentifier& id) {
  return (id.match_flags & HIDSERV_MATCH_VENDOR) ? id.vendor_id : 0;
}
uint16_t ProductOf(const HidServIdentifier& id) {
  return (id.match_flags & HIDSERV_MATCH_PRODUCT) ? id.product_id : 0;
}

struct Counts {
  int usable = 0;
  int denied = 0;
};

// One enumerated node of a device that matches the vendor and product asked for.
struct NodeEntry {
  std::string path;
  std::string serial;
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
};

// A collection that matches an identifier, on one node of one physical device.
struct Candidate {
  std::string path;
  std::string device;  // the physical device it belongs to
  std::string serial;
  CollectionLayout layout;
};

// An open collection: its node and how its reports travel.
struct Handle {
  hid_device* device = nullptr;
  CollectionLayout layout;
};

// Nodes of the devices with this vendor and product (0: any), each path once, in enumeration order.
std::vector<NodeEntry> Enumerate(uint16_t vendor, uint16_t product) {
  std::vector<NodeEntry> nodes;
  hid_device_info* list = hid_enumerate(vendor, product);
  for (hid_device_info* info = list; info != nullptr; info = info->next) {
    if (info->path == nullptr) continue;
    const std::string path = info->path;
    if (std::any_of(nodes.begin(), nodes.end(),
                    [&](const NodeEntry& n) { return n.path == path; })) {
      continue;
    }
    nodes.push_back({path, Narrow(info->serial_number), info->vendor_id, info->product_id});
  }
  hid_free_enumeration(list);
  return nodes;
}

class HidapiBackend final : public Backend {
 public:
  explicit HidapiBackend(const HidapiOptions& options) : m_options(options) {
    if (!m_options.nodes) m_options.nodes = MakeSysfsNodes();
  }
  ~HidapiBackend() override { Stop(); }

  bool Start(BackendEvents& events) override {
    if (hid_init() != 0) return false;
    m_events = &events;
    if (pipe2(m_wake, O_CLOEXEC) != 0) return false;
    if (m_options.monitor) {
      m_monitor = m_options.monitor();
    } else if (m_options.use_udev) {
      m_monitor = MakeUdevMonitor();
    }
    m_started = true;
    m_monitorThread = std::thread([this] { Monitor(); });
    return true;
  }

  void Stop() override {
    if (!m_started) return;
    std::map<Key, Reader> readers;
    {
      std::lock_guard write_lock(m_writeMutex);
      std::lock_guard lock(m_mutex);
      m_stop = true;
      readers.swap(m_readers);
      for (auto& [key, handle] : m_writers) hid_close(handle.device);
      m_writers.clear();
    }
    m_changed.notify_all();
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(m_wake[1], &byte, 1);
    if (m_monitorThread.joinable()) m_monitorThread.join();
    m_monitor.reset();
    for (auto& [key, reader] : readers) JoinReader(reader);
    close(m_wake[0]);
    close(m_wake[1]);
    hid_exit();
    m_started = false;
  }

  int DeviceCount(const HidServIdentifier& id) override { return Cached(id).usable; }
  int DeniedCount(const HidServIdentifier& id) override { return Cached(id).denied; }

  int Write(const HidServIdentifier& id, const uint8_t* data, size_t size) override {
    std::lock_guard lock(m_writeMutex);
    Handle* handle = Writer(id);
    if (handle == nullptr) return 0;
    const CollectionLayout& layout = handle->layout;
    // On a node without report ids the caller's byte 0 is not sent: hidapi wants 0 there.
    const uint8_t report_id = layout.numbered ? data[0] : 0;
    const std::optional<size_t> length = layout.OutputLength(report_id);
    if (!length || size > *length) {
      TraceMessage("refused: " + std::to_string(size) + " bytes for output report " +
                   std::to_string(report_id) +
                   (length ? " of " + std::to_string(*length) + " bytes"
                           : ", which the collection does not have"));
      return -1;
    }
    // A report shorter than the descriptor's is padded, as the device expects every byte.
    std::vector<uint8_t> report(*length, 0);
    std::memcpy(report.data(), data, size);
    report[0] = report_id;
    const int written = hid_write(handle->device, report.data(), report.size());
    if (written < 0) {
      TraceMessage("write failed: the device is gone or closed to us");
      DropWriter(id);
      return written;
    }
    return written >= static_cast<int>(report.size()) ? static_cast<int>(size) : written;
  }

  int SetFeature(const HidServIdentifier& id, const uint8_t* data, size_t size) override {
    std::lock_guard lock(m_writeMutex);
    Handle* handle = Writer(id);
    if (handle == nullptr) return 0;
    const int sent = hid_send_feature_report(handle->device, data, size);
    if (sent < 0) DropWriter(id);
    return sent;
  }

  int GetFeature(const HidServIdentifier& id, uint8_t* data, size_t size) override {
    std::lock_guard lock(m_writeMutex);
    Handle* handle = Writer(id);
    if (handle == nullptr) return 0;
    const int read = hid_get_feature_report(handle->device, data, size);
    if (read < 0) DropWriter(id);
    return read;
  }

  void StartListening(const HidServIdentifier& id) override {
    std::lock_guard lock(m_mutex);
    if (m_stop) return;
    Reader& reader = m_readers[KeyOf(id)];
    if (reader.users++ > 0) return;
    reader.state = std::make_shared<ReaderState>();
    reader.thread = std::thread([this, id, state = reader.state] { Read(id, state); });
  }

  void StopListening(const HidServIdentifier& id) override {
    Reader gone;
    {
      std::lock_guard lock(m_mutex);
      auto it = m_readers.find(KeyOf(id));
      if (it == m_readers.end() || --it->second.users > 0) return;
      it->second.state->stop = true;
      gone = std::move(it->second);
      m_readers.erase(it);
    }
    m_changed.notify_all();
    JoinReader(gone);
  }

  int Drain(const HidServIdentifier& id) override {
    std::unique_lock lock(m_mutex);
    auto it = m_readers.find(KeyOf(id));
    // A request from inside the reader's own callback finds it busy with that very report.
    if (it == m_readers.end() || it->second.thread.get_id() == std::this_thread::get_id()) return 0;
    const std::shared_ptr<ReaderState> state = it->second.state;
    const uint64_t before = state->drained;
    ++state->draining;
    if (state->busy && m_options.drain_waits) m_options.drain_waits();
    m_changed.wait_for(lock, kDrainLimit, [&] { return !state->busy || state->stop || m_stop; });
    --state->draining;
    return static_cast<int>(state->drained - before);
  }

  std::string DeviceName() override {
    std::lock_guard lock(m_mutex);
    return m_sessionName;
  }

 private:
  // Guarded by m_mutex.
  struct ReaderState {
    bool stop = false;
    bool busy = false;  // handing on what it read
    int draining = 0;   // requests waiting for it to empty its input
    uint64_t drained = 0;
  };
  struct Reader {
    int users = 0;
    std::shared_ptr<ReaderState> state;
    std::thread thread;
  };
  // What a node's descriptor says, read once per node until devices change (numbers are reused).
  struct NodeInfo {
    std::optional<ReportDescriptor> descriptor;
    std::string physical;
  };

  HidapiOptions m_options;
  BackendEvents* m_events = nullptr;
  bool m_started = false;
  int m_wake[2] = {-1, -1};
  std::unique_ptr<DeviceMonitor> m_monitor;
  std::thread m_monitorThread;

  std::mutex m_mutex;
  std::condition_variable m_changed;  // devices changed, a reader must stop, a reader went idle
  bool m_stop = false;
  std::map<Key, Reader> m_readers;
  std::map<Key, Counts> m_counts;  // every identifier asked about, kept current by the monitor
  std::map<std::string, std::shared_ptr<const NodeInfo>> m_nodes;
  // The one physical device every handle of this session belongs to, once one was opened.
  std::string m_session;
  std::string m_sessionName;

  std::mutex m_writeMutex;
  std::map<Key, Handle> m_writers;

  static void JoinReader(Reader& reader) {
    if (!reader.thread.joinable()) return;
    // A channel deleted from inside its own callback cannot wait for itself.
    if (reader.thread.get_id() == std::this_thread::get_id()) {
      reader.thread.detach();
    } else {
      reader.thread.join();
    }
  }

  std::shared_ptr<const NodeInfo> Node(const std::string& path) {
    {
      std::lock_guard lock(m_mutex);
      auto it = m_nodes.find(path);
      if (it != m_nodes.end()) return it->second;
    }
    auto info = std::make_shared<NodeInfo>();
    std::vector<uint8_t> bytes;
    std::string error;
    if (m_options.nodes->ReportDescriptor(path, bytes, error)) {
      info->descriptor = ParseReportDescriptor(bytes.data(), bytes.size(), &error);
    }
    // Without its descriptor nothing on the node can be addressed safely: it is left alone.
    if (!info->descriptor) TraceMessage(path + " left alone: " + error);
    info->physical = m_options.nodes->PhysicalDevice(path);
    std::lock_guard lock(m_mutex);
    return m_nodes.emplace(path, std::move(info)).first->second;
  }

  // Which physical device a node belongs to: its USB port path, else its serial number, else
  // the node alone.
  std::string DeviceOf(const NodeEntry& entry) {
    const auto info = Node(entry.path);
    if (!info->physical.empty()) return "USB " + info->physical;
    if (!entry.serial.empty()) {
      return Hex4(entry.vendor_id) + ":" + Hex4(entry.product_id) + " serial " + entry.serial;
    }
    return entry.path;
  }

  std::vector<Candidate> Candidates(const HidServIdentifier& id) {
    std::vector<Candidate> candidates;
    for (const NodeEntry& entry : Enumerate(VendorOf(id), ProductOf(id))) {
      const auto info = Node(entry.path);
      if (!info->descriptor) continue;
      for (const TopLevelCollection& c : info->descriptor->collections) {
        if (!Matches(id, entry.vendor_id, entry.product_id, c.usage_page, c.usage)) continue;
        candidates.push_back({entry.path, DeviceOf(entry), entry.serial,
                              *LayoutOf(*info->descriptor, c.usage_page, c.usage)});
        break;
      }
    }
    // Port order is stable across runs and plugs, enumeration order is not.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.device < b.device; });
    return candidates;
  }

  // The devices the option names: by port ("1-2" or "USB 1-2"), serial number or any node.
  std::vector<std::string> Selected(const HidServIdentifier& id) {
    const std::string& wanted = m_options.device;
    std::vector<std::string> devices;
    for (const NodeEntry& entry : Enumerate(VendorOf(id), ProductOf(id))) {
      const std::string device = DeviceOf(entry);
      const bool port = device.rfind("USB ", 0) == 0 && wanted == device.substr(4);
      if (wanted == device || port || wanted == entry.serial || wanted == entry.path ||
          wanted == BaseName(entry.path)) {
        devices.push_back(device);
      }
    }
    return devices;
  }

  // The devices to try, in order: the session's once it has one, else the one asked for, else
  // all of them.
  std::vector<std::string> Targets(const HidServIdentifier& id,
                                   const std::vector<Candidate>& candidates) {
    {
      std::lock_guard lock(m_mutex);
      if (!m_session.empty()) return {m_session};
    }
    const std::vector<std::string> selected =
        m_options.device.empty() ? std::vector<std::string>{} : Selected(id);
    std::vector<std::string> devices;
    for (const Candidate& c : candidates) {
      if (!devices.empty() && devices.back() == c.device) continue;
      if (m_options.device.empty() ||
          std::find(selected.begin(), selected.end(), c.device) != selected.end()) {
        devices.push_back(c.device);
      }
    }
    return devices;
  }

  // 1 when the session's device (or the one it would take) has the collection open to us.
  Counts Count(const HidServIdentifier& id) {
    const std::vector<Candidate> candidates = Candidates(id);
    Counts counts;
    for (const std::string& device : Targets(id, candidates)) {
      for (const Candidate& c : candidates) {
        if (c.device != device) continue;
        if (hid_device* handle = hid_open_path(c.path.c_str())) {
          hid_close(handle);
          return {1, 0};
        }
        // Present but closed to us: almost always the access rights of the device node.
        ++counts.denied;
      }
    }
    return counts;
  }

  std::optional<Handle> Open(const HidServIdentifier& id) {
    const std::vector<Candidate> candidates = Candidates(id);
    for (const std::string& device : Targets(id, candidates)) {
      for (const Candidate& c : candidates) {
        if (c.device != device) continue;
        hid_device* handle = hid_open_path(c.path.c_str());
        if (handle == nullptr) continue;
        bool chosen = false;
        {
          std::lock_guard lock(m_mutex);
          if (m_session.empty()) {
            m_session = device;
            chosen = true;
          }
          if (m_session != device) {
            // Another thread chose a device meanwhile.
            hid_close(handle);
            return std::nullopt;
          }
        }
        if (chosen) NameSession(id, device);
        return Handle{handle, c.layout};
      }
    }
    return std::nullopt;
  }

  void NameSession(const HidServIdentifier& id, const std::string& device) {
    std::string serial;
    std::string paths;
    for (const NodeEntry& entry : Enumerate(VendorOf(id), ProductOf(id))) {
      if (DeviceOf(entry) != device) continue;
      paths += " " + entry.path;
      if (serial.empty()) serial = entry.serial;
    }
    const std::string name =
        device +
        (serial.empty() || device.find(serial) != std::string::npos ? "" : ", serial " + serial) +
        ":" + paths;
    TraceMessage("using " + name);
    std::lock_guard lock(m_mutex);
    if (m_session == device) m_sessionName = name;
  }

  bool SessionPresent() {
    std::string session;
    {
      std::lock_guard lock(m_mutex);
      session = m_session;
    }
    if (session.empty()) return true;
    for (const NodeEntry& entry : Enumerate(0, 0)) {
      if (DeviceOf(entry) == session) return true;
    }
    return false;
  }

  Counts Cached(const HidServIdentifier& id) {
    {
      std::lock_guard lock(m_mutex);
      auto it = m_counts.find(KeyOf(id));
      if (it != m_counts.end()) return it->second;
    }
    const Counts counts = Count(id);
    std::lock_guard lock(m_mutex);
    m_counts.emplace(KeyOf(id), counts);
    return counts;
  }

  Handle* Writer(const HidServIdentifier& id) {
    {
      std::lock_guard lock(m_mutex);
      if (m_stop) return nullptr;
      auto it = m_writers.find(KeyOf(id));
      if (it != m_writers.end()) return &it->second;
    }
    std::optional<Handle> handle = Open(id);
    if (!handle) return nullptr;
    std::lock_guard lock(m_mutex);
    return &(m_writers[KeyOf(id)] = *handle);
  }

  void DropWriter(const HidServIdentifier& id) {
    std::lock_guard lock(m_mutex);
    auto it = m_writers.find(KeyOf(id));
    if (it == m_writers.end()) return;
    hid_close(it->second.device);
    m_writers.erase(it);
  }

  void CloseWriters() {
    std::lock_guard write_lock(m_writeMutex);
    std::lock_guard lock(m_mutex);
    for (auto& [key, handle] : m_writers) hid_close(handle.device);
    m_writers.clear();
  }

  // Recounts every identifier asked about; tells the hub when anything changed.
  bool Recount() {
    std::vector<std::pair<Key, HidServIdentifier>> ids;
    {
      std::lock_guard lock(m_mutex);
      for (const auto& [key, counts] : m_counts) {
        HidServIdentifier id;
        std::memcpy(&id, key.data(), sizeof id);
        ids.emplace_back(key, id);
      }
    }
    bool changed = false;
    for (const auto& [key, id] : ids) {
      const Counts counts = Count(id);
      std::lock_guard lock(m_mutex);
      Counts& old = m_counts[key];
      changed = changed || old.usable != counts.usable || old.denied != counts.denied;
      old = counts;
    }
    if (!changed) return false;
    CloseWriters();
    m_changed.notify_all();
    m_events->OnDevicesChanged();
    return true;
  }

  void Refresh() {
    {
      std::lock_guard lock(m_mutex);
      m_nodes.clear();
    }
    if (SessionPresent()) {
      Recount();
      return;
    }
    // The session's keyboard went: first it is absent, then another one may be taken, which is
    // then an arrival of its own.
    Recount();
    TraceMessage("the keyboard in use is gone");
    {
      std::lock_guard lock(m_mutex);
      m_session.clear();
      m_sessionName.clear();
    }
    CloseWriters();
    m_changed.notify_all();
    Recount();
  }

  void Monitor() {
    const int monitor_fd = m_monitor ? m_monitor->Fd() : -1;
    pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {monitor_fd, POLLIN, 0}};
    for (;;) {
      const int timeout = monitor_fd >= 0 ? -1 : static_cast<int>(m_options.poll_period.count());
      const int ready = poll(fds, monitor_fd >= 0 ? 2 : 1, timeout);
      if (ready > 0 && (fds[0].revents & POLLIN)) break;
      if (monitor_fd >= 0 && ready > 0 && (fds[1].revents & POLLIN)) {
        for (const std::string& event : m_monitor->Receive()) TraceMessage("udev " + event);
      }
      Refresh();
    }
  }

  void Read(HidServIdentifier id, std::shared_ptr<ReaderState> state) {
    const int timeout = static_cast<int>(m_options.read_timeout.count());
    std::optional<Handle> handle;
    std::vector<uint8_t> buffer;
    for (;;) {
      {
        std::unique_lock lock(m_mutex);
        if (state->stop || m_stop) break;
        if (!handle) {
          lock.unlock();
          handle = Open(id);
          lock.lock();
          if (!handle) {
            // Absent or closed to us: wait for the monitor to report a change.
            m_changed.wait_for(lock, m_options.poll_period);
            continue;
          }
          buffer.assign(std::max<size_t>(handle->layout.longest_input, 1), 0);
        }
      }
      int n = hid_read_timeout(handle->device, buffer.data(), buffer.size(), timeout);
      if (n > 0) n = HandOn(id, *handle, buffer, n, *state);
      if (n < 0) {
        hid_close(handle->device);
        handle.reset();
      }
    }
    if (handle) hid_close(handle->device);
  }

  // Hands on the report just read; while a request waits for the input to be empty, throws away
  // this collection's reports and reads on without waiting until nothing is left.
  int HandOn(const HidServIdentifier& id, const Handle& handle, std::vector<uint8_t>& buffer, int n,
             ReaderState& state) {
    {
      std::lock_guard lock(m_mutex);
      state.busy = true;
    }
    while (n > 0) {
      bool draining;
      {
        std::lock_guard lock(m_mutex);
        draining = state.draining > 0;
      }
      const auto size = static_cast<size_t>(n);
      if (handle.layout.OwnsInput(buffer.data(), size)) {
        if (draining) {
          {
            std::lock_guard lock(m_mutex);
            ++state.drained;
          }
          m_events->OnDrained(id, buffer.data(), size);
        } else {
          m_events->OnReport(id, buffer.data(), size, handle.layout.payload_offset);
        }
      }
      {
        std::lock_guard lock(m_mutex);
        draining = state.draining > 0;
      }
      if (!draining) break;
      n = hid_read_timeout(handle.device, buffer.data(), buffer.size(), 0);
    }
    {
      std::lock_guard lock(m_mutex);
      state.busy = false;
    }
    m_changed.notify_all();
    return n;
  }
};

}  // namespace

std::unique_ptr<Backend> MakeHidapiBackend(const HidapiOptions& options) {
  return std::make_unique<HidapiBackend>(options);
}

std::unique_ptr<Backend> MakeHidapiBackend() {
  HidapiOptions options;
  if (const char* device = std::getenv("TESSARON_DEVICE"); device != nullptr)
    options.device = device;
  return MakeHidapiBackend(options);
}

}  // namespace hidserv
