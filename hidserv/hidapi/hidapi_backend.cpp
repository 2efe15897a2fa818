// The real keyboard through hidapi's hidraw flavour. Only the hid_* calls reach the hardware;
// tests link a fake of them in place of the library.
#include "hidapi_backend.h"

#include <algorithm>

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../src/backends.h"
#include "report_descriptor.h"

namespace hidserv {
namespace {

// The keyboard numbers its reports: what follows the first byte is the report's data.
constexpr size_t kPayloadOffset = 1;
constexpr size_t kReadBuffer = 256;

using Key = std::array<uint8_t, sizeof(HidServIdentifier)>;

Key KeyOf(const HidServIdentifier& id) {
  Key key;
  std::memcpy(key.data(), &id, key.size());
  return key;
}

struct Counts {
  int usable = 0;
  int denied = 0;
};

// Paths of the collections that match the identifier, in enumeration order.
std::vector<std::string> MatchingPaths(const HidServIdentifier& id) {
  const uint16_t vendor = (id.match_flags & HIDSERV_MATCH_VENDOR) ? id.vendor_id : 0;
  const uint16_t product = (id.match_flags & HIDSERV_MATCH_PRODUCT) ? id.product_id : 0;
  std::vector<std::string> paths;
  hid_device_info* list = hid_enumerate(vendor, product);
  for (hid_device_info* info = list; info != nullptr; info = info->next) {
    if (info->path != nullptr &&
        Matches(id, info->vendor_id, info->product_id, info->usage_page, info->usage)) {
      paths.emplace_back(info->path);
    }
  }
  hid_free_enumeration(list);
  return paths;
}

Counts Count(const HidServIdentifier& id) {
  Counts counts;
  for (const std::string& path : MatchingPaths(id)) {
    if (hid_device* device = hid_open_path(path.c_str())) {
      hid_close(device);
      ++counts.usable;
    } else {
      // Present but closed to us: almost always the access rights of the device node.
      ++counts.denied;
    }
  }
  return counts;
}

hid_device* OpenFirst(const HidServIdentifier& id, std::string* opened_path = nullptr) {
  for (const std::string& path : MatchingPaths(id)) {
    if (hid_device* device = hid_open_path(path.c_str())) {
      if (opened_path != nullptr) *opened_path = path;
      return device;
    }
  }
  return nullptr;
}

class HidapiBackend final : public Backend {
 public:
  explicit HidapiBackend(const HidapiOptions& options) : m_options(options) {}
  ~HidapiBackend() override { Stop(); }

  bool Start(BackendEvents& events) override {
    if (hid_init() != 0) return false;
    m_events = &events;
    if (pipe2(m_wake, O_CLOEXEC) != 0) return false;
    m_started = true;
    m_monitor = std::thread([this] { Monitor(); });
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
      for (auto& [key, device] : m_writers) hid_close(device);
      m_writers.clear();
    }
    m_changed.notify_all();
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(m_wake[1], &byte, 1);
    if (m_monitor.joinable()) m_monitor.join();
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
    hid_device* device = Writer(id);
    if (device == nullptr) return 0;
    const int written = hid_write(device, data, size);
    if (written < 0) DropWriter(id);
    return written;
  }

  int SetFeature(const HidServIdentifier& id, const uint8_t* data, size_t size) override {
    std::lock_guard lock(m_writeMutex);
    hid_device* device = Writer(id);
    if (device == nullptr) return 0;
    const int sent = hid_send_feature_report(device, data, size);
    if (sent < 0) DropWriter(id);
    return sent;
  }

  int GetFeature(const HidServIdentifier& id, uint8_t* data, size_t size) override {
    std::lock_guard lock(m_writeMutex);
    hid_device* device = Writer(id);
    if (device == nullptr) return 0;
    const int read = hid_get_feature_report(device, data, size);
    if (read < 0) DropWriter(id);
    return read;
  }

  void StartListening(const HidServIdentifier& id) override {
    std::lock_guard lock(m_mutex);
    if (m_stop) return;
    Reader& reader = m_readers[KeyOf(id)];
    if (reader.users++ > 0) return;
    reader.stop = std::make_shared<bool>(false);
    reader.thread = std::thread([this, id, stop = reader.stop] { Read(id, stop); });
  }

  void StopListening(const HidServIdentifier& id) override {
    Reader gone;
    {
      std::lock_guard lock(m_mutex);
      auto it = m_readers.find(KeyOf(id));
      if (it == m_readers.end() || --it->second.users > 0) return;
      *it->second.stop = true;
      gone = std::move(it->second);
      m_readers.erase(it);
    }
    m_changed.notify_all();
    JoinReader(gone);
  }

 private:
  struct Reader {
    int users = 0;
    std::shared_ptr<bool> stop;  // guarded by m_mutex
    std::thread thread;
  };

  HidapiOptions m_options;
  BackendEvents* m_events = nullptr;
  bool m_started = false;
  int m_wake[2] = {-1, -1};
  std::thread m_monitor;

  std::mutex m_mutex;
  std::condition_variable m_changed;  // devices changed, or a reader must stop
  bool m_stop = false;
  std::map<Key, Reader> m_readers;
  std::map<Key, Counts> m_counts;  // every identifier asked about, kept current by the monitor

  std::mutex m_writeMutex;
  std::map<Key, hid_device*> m_writers;

  static void JoinReader(Reader& reader) {
    if (!reader.thread.joinable()) return;
    // A channel deleted from inside its own callback cannot wait for itself.
    if (reader.thread.get_id() == std::this_thread::get_id()) {
      reader.thread.detach();
    } else {
      reader.thread.join();
    }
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

  hid_device* Writer(const HidServIdentifier& id) {
    {
      std::lock_guard lock(m_mutex);
      if (m_stop) return nullptr;
      auto it = m_writers.find(KeyOf(id));
      if (it != m_writers.end()) return it->second;
    }
    hid_device* device = OpenFirst(id);
    if (device != nullptr) {
      std::lock_guard lock(m_mutex);
      m_writers[KeyOf(id)] = device;
    }
    return device;
  }

  void DropWriter(const HidServIdentifier& id) {
    std::lock_guard lock(m_mutex);
    auto it = m_writers.find(KeyOf(id));
    if (it == m_writers.end()) return;
    hid_close(it->second);
    m_writers.erase(it);
  }

  // Recounts every identifier asked about; tells the hub when anything changed.
  void Refresh() {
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
    if (!changed) return;
    {
      std::lock_guard write_lock(m_writeMutex);
      std::lock_guard lock(m_mutex);
      for (auto& [key, device] : m_writers) hid_close(device);
      m_writers.clear();
    }
    m_changed.notify_all();
    m_events->OnDevicesChanged();
  }

  void Monitor() {
    udev* context = m_options.use_udev ? udev_new() : nullptr;
    udev_monitor* monitor =
        context != nullptr ? udev_monitor_new_from_netlink(context, "udev") : nullptr;
    if (monitor != nullptr &&
        (udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
         udev_monitor_enable_receiving(monitor) < 0)) {
      udev_monitor_unref(monitor);
      monitor = nullptr;
    }
    pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {monitor ? udev_monitor_get_fd(monitor) : -1, POLLIN, 0}};
    for (;;) {
      const int timeout = monitor ? -1 : static_cast<int>(m_options.poll_period.count());
      const int ready = poll(fds, monitor ? 2 : 1, timeout);
      if (ready > 0 && (fds[0].revents & POLLIN)) break;
      if (monitor != nullptr && ready > 0 && (fds[1].revents & POLLIN)) {
        while (udev_device* device = udev_monitor_receive_device(monitor)) udev_device_unref(device);
      }
      Refresh();
    }
    if (monitor != nullptr) udev_monitor_unref(monitor);
    if (context != nullptr) udev_unref(context);
  }

  void Read(HidServIdentifier id, std::shared_ptr<bool> stop) {
    const int timeout = static_cast<int>(m_options.read_timeout.count());
    hid_device* device = nullptr;
    // When the node also carries other top-level collections, only their own report ids are
    // the collection's; empty: every report on the node is.
    std::vector<uint8_t> own_ids;
    std::array<uint8_t, kReadBuffer> buffer{};
    for (;;) {
      {
        std::unique_lock lock(m_mutex);
        if (*stop || m_stop) break;
        if (device == nullptr) {
          lock.unlock();
          std::string path;
          device = OpenFirst(id, &path);
          if (device != nullptr) {
            const auto descriptor = ReadHidrawDescriptor(path);
            own_ids = ReportIdsOfSharedNode(
                ParseTopLevelCollections(descriptor.data(), descriptor.size()), id.usage_page,
                id.usage);
          }
          lock.lock();
          if (device == nullptr) {
            // Absent or closed to us: wait for the monitor to report a change.
            m_changed.wait_for(lock, m_options.poll_period);
            continue;
          }
        }
      }
      const int n = hid_read_timeout(device, buffer.data(), buffer.size(), timeout);
      if (n < 0) {
        hid_close(device);
        device = nullptr;
        continue;
      }
      if (n > 0 && (own_ids.empty() ||
                    std::find(own_ids.begin(), own_ids.end(), buffer[0]) != own_ids.end())) {
        m_events->OnReport(id, buffer.data(), static_cast<size_t>(n), kPayloadOffset);
      }
    }
    if (device != nullptr) hid_close(device);
  }
};

}  // namespace

std::unique_ptr<Backend> MakeHidapiBackend(const HidapiOptions& options) {
  return std::make_unique<HidapiBackend>(options);
}

std::unique_ptr<Backend> MakeHidapiBackend() { return MakeHidapiBackend(HidapiOptions{}); }

}  // namespace hidserv
