#include "device_monitor.h"

#include <libudev.h>

namespace hidserv {

namespace {

class UdevMonitor final : public DeviceMonitor {
 public:
  UdevMonitor(udev* context, udev_monitor* monitor) : m_context(context), m_monitor(monitor) {}
  ~UdevMonitor() override {
    udev_monitor_unref(m_monitor);
    udev_unref(m_context);
  }
  UdevMonitor(const UdevMonitor&) = delete;
  UdevMonitor& operator=(const UdevMonitor&) = delete;

  int Fd() const override { return udev_monitor_get_fd(m_monitor); }

  std::vector<std::string> Receive() override {
    std::vector<std::string> events;
    while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
      const char* action = udev_device_get_action(device);
      const char* node = udev_device_get_devnode(device);
      events.push_back(std::string(action != nullptr ? action : "?") + " " +
                       (node != nullptr ? node : "?"));
      udev_device_unref(device);
    }
    return events;
  }

 private:
  udev* m_context;
  udev_monitor* m_monitor;
};

}  // namespace

std::unique_ptr<DeviceMonitor> MakeUdevMonitor() {
  udev* context = udev_new();
  if (context == nullptr) return nullptr;
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  if (monitor == nullptr) {
    udev_unref(context);
    return nullptr;
  }
  if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::make_unique<UdevMonitor>(context, monitor);
}

}  // namespace hidserv
