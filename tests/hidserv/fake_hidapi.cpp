// The hidapi calls the backend makes, answered from FakeHid: linked in place of the real library,
// so these tests cannot reach a device.
#include "fake_hidapi.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <chrono>
#include <cstring>

using tessaron::testing::FakeHid;

struct hid_device_ {
  std::string path;
};

namespace tessaron::testing {

FakeHid& FakeHid::Instance() {
  static FakeHid fake;
  return fake;
}

void FakeHid::Reset() {
  std::lock_guard lock(mutex);
  devices.clear();
  input.clear();
  written.clear();
  respond = nullptr;
}

void FakeHid::Push(const std::string& path, std::vector<uint8_t> report) {
  {
    std::lock_guard lock(mutex);
    input[path].push_back(std::move(report));
  }
  input_ready.notify_all();
}

}  // namespace tessaron::testing

namespace {

bool Present(FakeHid& fake, const std::string& path) {
  return std::any_of(fake.devices.begin(), fake.devices.end(),
                     [&](const FakeHid::Device& d) { return d.path == path; });
}

}  // namespace

extern "C" {

int hid_init(void) { return 0; }
int hid_exit(void) { return 0; }

hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
  FakeHid& fake = FakeHid::Instance();
  std::lock_guard lock(fake.mutex);
  hid_device_info* head = nullptr;
  hid_device_info** tail = &head;
  for (const FakeHid::Device& d : fake.devices) {
    if ((vendor_id != 0 && d.vendor_id != vendor_id) ||
        (product_id != 0 && d.product_id != product_id)) {
      continue;
    }
    auto* info = new hid_device_info{};
    info->path = strdup(d.path.c_str());
    info->vendor_id = d.vendor_id;
    info->product_id = d.product_id;
    info->usage_page = d.usage_page;
    info->usage = d.usage;
    if (!d.serial.empty()) {
      info->serial_number = new wchar_t[d.serial.size() + 1];
      for (size_t i = 0; i <= d.serial.size(); ++i)
        info->serial_number[i] = static_cast<unsigned char>(d.serial.c_str()[i]);
    }
    *tail = info;
    tail = &info->next;
  }
  return head;
}

void hid_free_enumeration(hid_device_info* devs) {
  while (devs != nullptr) {
    hid_device_info* next = devs->next;
    free(devs->path);
    delete[] devs->serial_number;
    delete devs;
    devs = next;
  }
}

hid_device* hid_open_path(const char* path) {
  FakeHid& fake = FakeHid::Instance();
  std::lock_guard lock(fake.mutex);
  for (const FakeHid::Device& d : fake.devices) {
    if (d.path == path && d.openable) {
      ++fake.open_handles;
      return new hid_device{path};
    }
  }
  return nullptr;
}

void hid_close(hid_device* dev) {
  FakeHid& fake = FakeHid::Instance();
  {
    std::lock_guard lock(fake.mutex);
    --fake.open_handles;
  }
  delete dev;
}

int hid_write(hid_device* dev, const unsigned char* data, size_t length) {
  FakeHid& fake = FakeHid::Instance();
  std::lock_guard lock(fake.mutex);
  if (!Present(fake, dev->path)) return -1;
  fake.written.emplace_back(dev->path, std::vector<uint8_t>(data, data + length));
  if (fake.respond) {
    if (auto reply = fake.respond(dev->path, fake.written.back().second)) {
      fake.input[dev->path].push_back(std::move(*reply));
    }
    fake.input_ready.notify_all();
  }
  return static_cast<int>(length);
}

int hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds) {
  FakeHid& fake = FakeHid::Instance();
  std::unique_lock lock(fake.mutex);
  auto& queue = fake.input[dev->path];
  fake.input_ready.wait_for(lock, std::chrono::milliseconds(milliseconds),
                            [&] { return !queue.empty() || !Present(fake, dev->path); });
  if (!Present(fake, dev->path)) return -1;
  if (queue.empty()) return 0;
  const std::vector<uint8_t> report = std::move(queue.front());
  queue.pop_front();
  const size_t n = std::min(length, report.size());
  std::memcpy(data, report.data(), n);
  return static_cast<int>(n);
}

int hid_send_feature_report(hid_device*, const unsigned char*, size_t) { return -1; }
int hid_get_feature_report(hid_device*, unsigned char*, size_t) { return -1; }

}  // extern "C"
