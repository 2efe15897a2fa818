#include "focus/sway_source.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

namespace tessaron::focus {
namespace {

using Json = nlohmann::json;

constexpr char kMagic[] = "i3-ipc";
constexpr size_t kMagicSize = 6;
constexpr uint32_t kGetTree = 4;
constexpr uint32_t kSubscribe = 2;
constexpr uint32_t kWindowEvent = 0x80000003;
// A reply larger than this is not one a compositor sends.
constexpr uint32_t kMaxPayload = 64u << 20;

int Connect(const std::string& path) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool ReceiveAll(int fd, void* data, size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = recv(fd, bytes, size, 0);
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool SendMessage(int fd, uint32_t type, std::string_view payload) {
  std::string message(kMagic, kMagicSize);
  const auto length = static_cast<uint32_t>(payload.size());
  message.append(reinterpret_cast<const char*>(&length), sizeof length);
  message.append(reinterpret_cast<const char*>(&type), sizeof type);
  message.append(payload);
  return SendAll(fd, message.data(), message.size());
}

bool ReceiveMessage(int fd, uint32_t& type, std::string& payload) {
  char header[kMagicSize + 8];
  if (!ReceiveAll(fd, header, sizeof header) || std::memcmp(header, kMagic, kMagicSize) != 0)
    return false;
  uint32_t length = 0;
  std::memcpy(&length, header + kMagicSize, sizeof length);
  std::memcpy(&type, header + kMagicSize + 4, sizeof type);
  if (length > kMaxPayload) return false;
  payload.resize(length);
  return ReceiveAll(fd, payload.data(), length);
}

// One question on a connection of its own; the reply's payload, empty on failure.
std::string Ask(const std::string& socket, uint32_t type, std::string_view payload) {
  const int fd = Connect(socket);
  if (fd < 0) return {};
  std::string reply;
  uint32_t reply_type = 0;
  if (!SendMessage(fd, type, payload) || !ReceiveMessage(fd, reply_type, reply)) reply.clear();
  close(fd);
  return reply;
}

std::string Text(const Json& node, const char* key) {
  const auto found = node.find(key);
  return found != node.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A window is a container with an app_id (Wayland) or window properties (Xwayland).
std::optional<FocusedWindow> WindowOf(const Json& node) {
  if (!node.is_object()) return std::nullopt;
  FocusedWindow window;
  window.app = Text(node, "app_id");
  if (const auto properties = node.find("window_properties");
      properties != node.end() && properties->is_object()) {
    if (window.app.empty()) window.app = Text(*properties, "class");
    window.instance = Text(*properties, "instance");
  }
  if (const auto pid = node.find("pid"); pid != node.end() && pid->is_number_integer())
    window.pid = pid->get<long long>();
  if (window.app.empty() && window.instance.empty()) return std::nullopt;
  return window;
}

template <class F>
void Walk(const Json& node, const F& visit) {
  if (!node.is_object()) return;
  visit(node);
  for (const char* children : {"nodes", "floating_nodes"}) {
    if (const auto list = node.find(children); list != node.end() && list->is_array()) {
      for (const Json& child : *list) Walk(child, visit);
    }
  }
}

}  // namespace

SwayFocusSource::SwayFocusSource(std::string socket) : m_socket(std::move(socket)) {
  if (m_socket.empty()) {
    if (const char* env = std::getenv("SWAYSOCK")) m_socket = env;
  }
}

SwayFocusSource::~SwayFocusSource() { Stop(); }

FocusedWindow SwayFocusSource::FocusedIn(std::string_view tree_json) {
  const Json tree = Json::parse(tree_json, nullptr, false);
  FocusedWindow found;
  Walk(tree, [&found](const Json& node) {
    const auto focused = node.find("focused");
    if (focused != node.end() && focused->is_boolean() && focused->get<bool>()) {
      if (auto window = WindowOf(node)) found = *window;
    }
  });
  return found;
}

std::vector<std::string> SwayFocusSource::ApplicationsIn(std::string_view tree_json) {
  const Json tree = Json::parse(tree_json, nullptr, false);
  std::vector<std::string> apps;
  Walk(tree, [&apps](const Json& node) {
    if (auto window = WindowOf(node); window && !window->app.empty()) apps.push_back(window->app);
  });
  std::sort(apps.begin(), apps.end());
  apps.erase(std::unique(apps.begin(), apps.end()), apps.end());
  return apps;
}

std::optional<FocusedWindow> SwayFocusSource::FocusFromEvent(std::string_view event_json) {
  const Json event = Json::parse(event_json, nullptr, false);
  if (!event.is_object() || Text(event, "change") != "focus") return std::nullopt;
  const auto container = event.find("container");
  if (container == event.end()) return std::nullopt;
  return WindowOf(*container).value_or(FocusedWindow{});
}

bool SwayFocusSource::Start(Listener listener, std::string* error) {
  Stop();
  const int fd = Connect(m_socket);
  if (fd < 0) {
    if (error != nullptr) *error = "no compositor answers on the socket in $SWAYSOCK";
    return false;
  }
  uint32_t type = 0;
  std::string reply;
  if (!SendMessage(fd, kSubscribe, R"(["window"])") || !ReceiveMessage(fd, type, reply) ||
      reply.find("true") == std::string::npos) {
    close(fd);
    if (error != nullptr) *error = "the compositor refused to report window events";
    return false;
  }
  m_fd = fd;
  m_listener = std::move(listener);
  m_thread = std::thread([this] { Run(); });
  return true;
}

void SwayFocusSource::Stop() {
  if (m_thread.joinable()) {
    // Wakes the thread out of its read.
    shutdown(m_fd.load(), SHUT_RDWR);
    m_thread.join();
  }
  if (const int fd = m_fd.exchange(-1); fd >= 0) close(fd);
}

void SwayFocusSource::Run() {
  // The window in front before the first event; asked after subscribing, so nothing is missed.
  FocusedWindow last = FocusedIn(Ask(m_socket, kGetTree, ""));
  m_listener(last);
  uint32_t type = 0;
  std::string payload;
  while (ReceiveMessage(m_fd.load(), type, payload)) {
    if (type != kWindowEvent) continue;
    const auto window = FocusFromEvent(payload);
    if (!window || *window == last) continue;
    last = *window;
    m_listener(last);
  }
}

std::vector<std::string> SwayFocusSource::RunningApplications() {
  return ApplicationsIn(Ask(m_socket, kGetTree, ""));
}

}  // namespace tessaron::focus
