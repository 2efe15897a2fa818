#include "vkbd/daemon/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "vkbd/daemon/state_file.h"

namespace tessaron::vkbd {

namespace {

constexpr uint8_t kWriteCommands[] = {0x04, 0x06, 0x08, 0x0A, 0x11};

bool SameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

}  // namespace

Server::Server(ServerOptions options) : m_options(std::move(options)) {}

Server::~Server() {
  m_model.SetListener(nullptr);
  for (auto& [fd, client] : m_clients) close(fd);
  if (m_listen >= 0) {
    close(m_listen);
    unlink(m_options.socket_path.c_str());
  }
  if (m_wake[0] >= 0) close(m_wake[0]);
  if (m_wake[1] >= 0) close(m_wake[1]);
}

bool Server::Open(std::string* error) {
  auto fail = [error](std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return false;
  };
  if (!m_options.state_file.empty() && std::filesystem::exists(m_options.state_file)) {
    std::string reason;
    auto memories = LoadState(m_options.state_file, &reason);
    if (!memories) return fail("bad state file: " + reason);
    m_model.SetMemories(std::move(*memories));
  }
  sockaddr_un address;
  if (!protocol::FillAddress(m_options.socket_path, address)) {
    return fail("socket path unusable: " + m_options.socket_path);
  }
  const int running = protocol::Connect(m_options.socket_path);
  if (running >= 0) {
    close(running);
    return fail("a daemon already runs on " + m_options.socket_path);
  }
  unlink(m_options.socket_path.c_str());  // left over from a daemon that did not end cleanly
  m_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listen < 0) return fail("cannot create a socket");
  // The socket listens under a temporary name before it is renamed into place, so whoever waits
  // for the path to appear can connect at once (between bind and listen a connection is refused).
  const std::string staging = m_options.socket_path + ".new";
  sockaddr_un staged;
  const bool staging_fits = protocol::FillAddress(staging, staged);
  if (staging_fits) unlink(staging.c_str());
  const sockaddr_un& bind_to = staging_fits ? staged : address;
  // Only this user may talk to the keyboard: the socket is created without access for others.
  const mode_t old_mask = umask(0077);
  const int bound = bind(m_listen, reinterpret_cast<const sockaddr*>(&bind_to), sizeof bind_to);
  umask(old_mask);
  if (bound != 0 || listen(m_listen, 16) != 0 ||
      (staging_fits && rename(staging.c_str(), m_options.socket_path.c_str()) != 0)) {
    if (staging_fits && bound == 0) unlink(staging.c_str());
    close(m_listen);
    m_listen = -1;
    return fail("cannot listen on " + m_options.socket_path);
  }
  if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) return fail("cannot create a pipe");
  m_model.SetListener(this);
  return true;
}

void Server::Stop() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(m_wake[1], &byte, 1);
}

void Server::Run() {
  for (;;) {
    std::vector<pollfd> fds = {{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
    const TimePoint now = std::chrono::steady_clock::now();
    int timeout = -1;
    auto until = [&](TimePoint due) {
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
      const int wait = static_cast<int>(std::max<int64_t>(ms, 0));
      timeout = timeout < 0 ? wait : std::min(timeout, wait);
    };
    for (const auto& [fd, client] : m_clients) {
      const bool unsent = client.sent < client.outbox.size();
      fds.push_back({fd, static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0});
      if (!client.held.empty()) until(client.held.front().due);
    }
    if (m_dirty) until(m_lastWrite + m_options.save_delay);

    poll(fds.data(), fds.size(), timeout);
    if (fds[0].revents & POLLIN) break;
    if (fds[1].revents & POLLIN) Accept();
    for (size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      auto it = m_clients.find(fds[i].fd);
      if (it == m_clients.end()) continue;
      if (fds[i].revents & POLLOUT) Flush(it->second);
      if ((fds[i].revents & ~POLLOUT) != 0 && !Serve(it->second)) it->second.dropped = true;
    }
    const TimePoint after = std::chrono::steady_clock::now();
    for (auto& [fd, client] : m_clients) {
      while (!client.held.empty() && client.held.front().due <= after) {
        Queue(client, client.held.front().frame);
        client.held.pop_front();
      }
    }
    for (auto it = m_clients.begin(); it != m_clients.end();) {
      if (it->second.dropped) {
        close(it->first);
        it = m_clients.erase(it);
      } else {
        ++it;
      }
    }
    if (m_dirty && after >= m_lastWrite + m_options.save_delay) Save();
  }
  if (m_dirty) Save();
}

void Server::Accept() {
  const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  if (!SameUser(fd)) {
    close(fd);
    return;
  }
  m_clients[fd].fd = fd;
}

void Server::Queue(Client& client, const std::vector<uint8_t>& frame) {
  if (client.dropped) return;
  if (client.sent == client.outbox.size()) {
    client.outbox.clear();
    client.sent = 0;
  }
  client.outbox.insert(client.outbox.end(), frame.begin(), frame.end());
  Flush(client);
  // A client that stops reading must not stall the keyboard for everyone else, nor fill memory.
  if (client.outbox.size() - client.sent > kMaxUnread) client.dropped = true;
}

void Server::Flush(Client& client) {
  while (!client.dropped && client.sent < client.outbox.size()) {
    const ssize_t n = send(client.fd, client.outbox.data() + client.sent,
                           client.outbox.size() - client.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      client.sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) client.dropped = true;
      return;
    }
  }
  if (client.sent == client.outbox.size()) {
    client.outbox.clear();
    client.sent = 0;
  }
}

bool Server::Serve(Client& client) {
  uint8_t buffer[4096];
  const ssize_t n = recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
  client.reader.Feed(buffer, static_cast<size_t>(n));
  while (auto frame = client.reader.Next()) Handle(client, *frame);
  return !client.reader.bad();
}

void Server::Answer(Client& client, bool ok, std::string_view text) {
  std::vector<uint8_t> payload(1 + text.size());
  payload[0] = ok ? 1 : 0;
  std::copy(text.begin(), text.end(), payload.begin() + 1);
  Queue(client, protocol::Encode(protocol::Message::kAnswer, payload.data(), payload.size()));
}

void Server::Handle(Client& client, const protocol::Frame& frame) {
  using protocol::Message;
  const auto& p = frame.payload;
  switch (frame.type) {
    case Message::kHello: {
      client.device = !p.empty() && p[0] == static_cast<uint8_t>(protocol::Role::kDevice);
      if (client.device) {
        const uint8_t plugged = m_model.plugged() ? 1 : 0;
        Queue(client, protocol::Encode(Message::kState, &plugged, 1));
      }
      return;
    }
    case Message::kReport: {
      if (!client.device || p.size() != 64) return;
      const auto reply = m_model.HandleReport(p.data(), p.size());
      if (!reply) return;
      if ((*reply)[7] == DeviceModel::kStatusOk &&
          std::find(std::begin(kWriteCommands), std::end(kWriteCommands), p[3]) !=
              std::end(kWriteCommands)) {
        m_dirty = true;
        m_lastWrite = std::chrono::steady_clock::now();
      }
      auto out = protocol::Encode(Message::kReply, reply->data(), reply->size());
      if (m_options.latency.count() == 0 && client.held.empty()) {
        Queue(client, out);
      } else {
        client.held.push_back(
            {std::chrono::steady_clock::now() + m_options.latency, std::move(out)});
      }
      return;
    }
    case Message::kBankReport:
      if (client.device) m_model.HandleBankReport(p.data(), p.size());
      return;
    case Message::kPress: {
      if (p.size() != 2) return Answer(client, false, "bad request");
      switch (static_cast<protocol::Press>(p[0])) {
        case protocol::Press::kProfile:
          m_model.PressProfile(p[1]);
          break;
        case protocol::Press::kLighting:
          m_model.PressLighting();
          break;
        case protocol::Press::kData:
          m_model.PressData();
          break;
        case protocol::Press::kBank:
          m_model.PressBank();
          break;
        case protocol::Press::kTrayOn:
          m_model.PressTray(true);
          break;
        case protocol::Press::kTrayOff:
          m_model.PressTray(false);
          break;
        default:
          return Answer(client, false, "unknown key");
      }
      if (static_cast<protocol::Press>(p[0]) == protocol::Press::kProfile) {
        m_dirty = true;
        m_lastWrite = std::chrono::steady_clock::now();
      }
      return Answer(client, true, "");
    }
    case Message::kPlug:
      if (p.size() != 1) return Answer(client, false, "bad request");
      m_model.SetPlugged(p[0] != 0);
      return Answer(client, true, "");
    case Message::kFault: {
      if (p.size() != 6 && p.size() != 9) return Answer(client, false, "bad request");
      const int count = static_cast<int>(std::min<uint32_t>(
          static_cast<uint32_t>(p[1]) | (static_cast<uint32_t>(p[2]) << 8) |
              (static_cast<uint32_t>(p[3]) << 16) | (static_cast<uint32_t>(p[4]) << 24),
          1000000));
      const auto kind = static_cast<protocol::Fault>(p[0]);
      if (p.size() == 9) {
        DeviceModel::AimedFault aimed;
        switch (kind) {
          case protocol::Fault::kDrop:
            aimed.kind = DeviceModel::FaultKind::kDrop;
            break;
          case protocol::Fault::kBusy:
            aimed.kind = DeviceModel::FaultKind::kBusy;
            break;
          case protocol::Fault::kWrong:
            aimed.kind = DeviceModel::FaultKind::kWrong;
            break;
          case protocol::Fault::kUnplug:
            aimed.kind = DeviceModel::FaultKind::kUnplug;
            break;
          default:
            return Answer(client, false, "this fault cannot be aimed");
        }
        aimed.count = count;
        aimed.status = p[5];
        aimed.command = p[6];
        aimed.nth = p[7] | (p[8] << 8);
        m_model.AimFault(aimed);
        return Answer(client, true, "");
      }
      switch (kind) {
        case protocol::Fault::kDrop:
          m_model.DropReplies(count);
          break;
        case protocol::Fault::kBusy:
          m_model.AnswerBusy(count, p[5]);
          break;
        case protocol::Fault::kWrong:
          m_model.EchoWrongCommand(count);
          break;
        case protocol::Fault::kClear:
          m_model.ClearFaults();
          break;
        case protocol::Fault::kUnplug:
          m_model.SetPlugged(false);
          break;
        default:
          return Answer(client, false, "unknown fault");
      }
      return Answer(client, true, "");
    }
    case Message::kDump:
      return Answer(client, true, MemoriesToJson(m_model.memories()));
    default:
      return;
  }
}

void Server::Broadcast(const std::vector<uint8_t>& frame) {
  for (auto& [fd, client] : m_clients) {
    if (client.device) Queue(client, frame);
  }
}

void Server::OnConsumerCode(uint16_t code) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
  Broadcast(protocol::Encode(protocol::Message::kConsumer, bytes, 2));
}

void Server::OnPluggedChanged(bool plugged) {
  const uint8_t state = plugged ? 1 : 0;
  Broadcast(protocol::Encode(protocol::Message::kState, &state, 1));
}

void Server::Save() {
  if (!m_options.state_file.empty() && !SaveState(m_options.state_file, m_model.memories())) {
    std::fprintf(stderr, "tessaron-vkbd: cannot save %s\n", m_options.state_file.c_str());
  }
  m_dirty = false;
}

}  // namespace tessaron::vkbd
