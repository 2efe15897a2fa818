#include "focus/x11_source.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tessaron::focus {
namespace {

// The names are short literals; the request carries their length in 16 bits.
xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
  const auto length = static_cast<uint16_t>(std::strlen(name));
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, length, name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// The raw bytes of a property, empty when it is missing.
std::string Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom, xcb_atom_t type,
                     uint32_t max_words = 256) {
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, type, 0, max_words), nullptr);
  std::string value;
  if (reply != nullptr && reply->type != XCB_ATOM_NONE) {
    const int length = xcb_get_property_value_length(reply);
    if (length > 0) {
      value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                   static_cast<size_t>(length));
    }
  }
  std::free(reply);
  return value;
}

// What the wake pipe carries to the listening thread.
constexpr char kStopByte = 0;
constexpr char kLookByte = 1;

uint32_t FirstWord(const std::string& bytes) {
  uint32_t word = 0;
  if (bytes.size() >= sizeof word) std::memcpy(&word, bytes.data(), sizeof word);
  return word;
}

}  // namespace

struct X11FocusSource::Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t active = 0;
  xcb_atom_t client_list = 0;
  xcb_atom_t pid = 0;
  ~Connection() {
    if (c != nullptr) xcb_disconnect(c);
  }

  // WM_CLASS is two texts, instance then class, each ending in a NUL.
  FocusedWindow Describe(xcb_window_t window) const {
    FocusedWindow described;
    if (window == XCB_WINDOW_NONE) return described;
    const std::string wm_class = Property(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    const size_t split = wm_class.find('\0');
    described.instance = wm_class.substr(0, split);
    if (split != std::string::npos) {
      const std::string rest = wm_class.substr(split + 1);
      described.app = rest.substr(0, rest.find('\0'));
    }
    if (described.app.empty()) std::swap(described.app, described.instance);
    described.pid = FirstWord(Property(c, window, pid, XCB_ATOM_CARDINAL, 1));
    return described;
  }
};

X11FocusSource::X11FocusSource(std::string display) : m_display(std::move(display)) {}

X11FocusSource::~X11FocusSource() { Stop(); }

bool X11FocusSource::Start(Listener listener, std::string* error) {
  Stop();
  auto connection = std::make_unique<Connection>();
  connection->c = xcb_connect(m_display.empty() ? nullptr : m_display.c_str(), nullptr);
  if (xcb_connection_has_error(connection->c)) {
    if (error != nullptr) *error = "no X server answers";
    return false;
  }
  const xcb_setup_t* setup = xcb_get_setup(connection->c);
  connection->root = xcb_setup_roots_iterator(setup).data->root;
  connection->active = Intern(connection->c, "_NET_ACTIVE_WINDOW");
  connection->client_list = Intern(connection->c, "_NET_CLIENT_LIST");
  connection->pid = Intern(connection->c, "_NET_WM_PID");
  // A window manager that keeps _NET_ACTIVE_WINDOW lists it among what it supports.
  const std::string supported =
      Property(connection->c, connection->root, Intern(connection->c, "_NET_SUPPORTED"),
               XCB_ATOM_ATOM, 4096);
  bool names_active = false;
  for (size_t i = 0; i + 4 <= supported.size(); i += 4) {
    names_active = names_active || FirstWord(supported.substr(i, 4)) == connection->active;
  }
  if (!names_active) {
    if (error != nullptr) *error = "the window manager does not name the active window";
    return false;
  }
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(connection->c, connection->root, XCB_CW_EVENT_MASK, &events);
  xcb_flush(connection->c);
  if (pipe(m_wake) != 0) {
    if (error != nullptr) *error = "no pipe";
    return false;
  }
  m_connection = std::move(connection);
  m_listener = std::move(listener);
  m_thread = std::thread([this] { Run(); });
  return true;
}

void X11FocusSource::Stop() {
  if (m_thread.joinable()) {
    const char byte = kStopByte;
    (void)!write(m_wake[1], &byte, 1);
    m_thread.join();
  }
  for (int& fd : m_wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  m_connection.reset();
}

FocusedWindow X11FocusSource::Active() {
  std::lock_guard lock(m_queryMutex);
  const Connection& x = *m_connection;
  const auto window =
      static_cast<xcb_window_t>(FirstWord(Property(x.c, x.root, x.active, XCB_ATOM_WINDOW, 1)));
  return x.Describe(window);
}

void X11FocusSource::Run() {
  const int fd = xcb_get_file_descriptor(m_connection->c);
  FocusedWindow last = Active();
  m_listener(last);
  for (;;) {
    bool changed = false;
    bool queued = false;
    const auto take = [&](xcb_generic_event_t* event) {
      if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        changed = changed || notify->atom == m_connection->active;
      }
      std::free(event);
    };
    {
      // Events that arrived while a reply was awaited (here or in RunningApplications) are
      // already in xcb's queue, where poll cannot see them.
      std::lock_guard lock(m_queryMutex);
      while (xcb_generic_event_t* event = xcb_poll_for_queued_event(m_connection->c)) {
        queued = true;
        take(event);
      }
    }
    if (!queued) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents != 0) {
        char byte = kStopByte;
        if (read(m_wake[0], &byte, 1) != 1 || byte == kStopByte) return;
        continue;
      }
      std::lock_guard lock(m_queryMutex);
      while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection->c)) take(event);
      if (xcb_connection_has_error(m_connection->c)) return;  // the X server went away
    }
    if (!changed) continue;
    const FocusedWindow now = Active();
    if (now == last) continue;
    last = now;
    m_listener(now);
  }
}

std::vector<std::string> X11FocusSource::RunningApplications() {
  std::vector<std::string> apps;
  if (!m_connection) return apps;
  std::lock_guard lock(m_queryMutex);
  const Connection& x = *m_connection;
  const std::string list = Property(x.c, x.root, x.client_list, XCB_ATOM_WINDOW, 4096);
  for (size_t i = 0; i + 4 <= list.size(); i += 4) {
    const FocusedWindow window = x.Describe(FirstWord(list.substr(i, 4)));
    if (!window.app.empty()) apps.push_back(window.app);
  }
  // The replies may have brought focus events into xcb's queue: the listening thread looks.
  const char byte = kLookByte;
  (void)!write(m_wake[1], &byte, 1);
  std::sort(apps.begin(), apps.end());
  apps.erase(std::unique(apps.begin(), apps.end()), apps.end());
  return apps;
}

}  // namespace tessaron::focus
