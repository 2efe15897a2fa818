#include "app/widgets/single_instance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QLocalSocket>

#include <memory>

#include "app/instance_request.h"

namespace tessaron::app {

namespace {

constexpr char kAck = 'A';

// The peer of a connected local socket runs as the same user.
bool SameUserPeer(QLocalSocket* socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  const auto fd = static_cast<int>(socket->socketDescriptor());
  return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         credentials.uid == ::getuid();
}

}  // namespace

SingleInstance::SingleInstance(QString dir, QString name)
    : m_dir(std::move(dir)), m_name(std::move(name)) {}

SingleInstance::~SingleInstance() {
  if (m_server) m_server->close();
}

QString SingleInstance::socketPath() const { return QDir(m_dir).filePath(m_name + ".sock"); }

SingleInstance::Outcome SingleInstance::Acquire() {
  m_failure.clear();
  if (!QDir().mkpath(m_dir)) {
    m_failure = m_dir + QStringLiteral(": the folder cannot be made");
    return Outcome::kFailed;
  }
  auto lock = std::make_unique<QLockFile>(QDir(m_dir).filePath(m_name + ".lock"));
  // A lock left by a crashed instance is stale and taken over.
  if (!lock->tryLock(0)) {
    qint64 pid = 0;
    QString host, application;
    if (lock->error() == QLockFile::LockFailedError) {
      if (lock->getLockInfo(&pid, &host, &application)) return Outcome::kHeld;
      // Something that is no lock of ours stands in its place (a folder, a file that cannot be
      // read): no instance holds it.
      m_failure = QDir(m_dir).filePath(m_name + ".lock") +
                  QStringLiteral(": it is there but is no readable lock file");
      return Outcome::kFailed;
    }
    // Not "another instance runs": nothing may hold it, and the user must hear about it.
    m_failure = QDir(m_dir).filePath(m_name + ".lock") +
                (lock->error() == QLockFile::PermissionError
                     ? QStringLiteral(": permission denied")
                     : QStringLiteral(": the file cannot be written (is the disk full?)"));
    return Outcome::kFailed;
  }
  m_lock = std::move(lock);
  QLocalServer::removeServer(socketPath());
  m_server = std::make_unique<QLocalServer>();
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
  m_server->listen(socketPath());
  return Outcome::kAcquired;
}

void SingleInstance::Release() {
  if (m_server) {
    m_server->close();
    // A request being handled may be what shuts the program down: its socket must outlive this.
    m_server.release()->deleteLater();
  }
  if (m_lock) {
    m_lock->unlock();
    m_lock.reset();
  }
}

void SingleInstance::OnNewConnection() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    if (!SameUserPeer(socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto reader = std::make_shared<InstanceRequestReader>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader] {
      const QByteArray bytes = socket->readAll();
      reader->Feed(reinterpret_cast<const uint8_t*>(bytes.constData()),
                   static_cast<size_t>(bytes.size()));
      while (const auto request = reader->Next()) {
        if (!request->Known()) {
          socket->abort();
          return;
        }
        emit requestReceived(request->message, request->tag);
        if (socket->state() != QLocalSocket::ConnectedState) return;
        socket->write(&kAck, 1);
        socket->flush();
      }
    });
  }
}

bool SingleInstance::Deliver(uint16_t message, uint32_t wparam, int timeout_ms) const {
  QLocalSocket socket;
  socket.connectToServer(socketPath());
  if (!socket.waitForConnected(timeout_ms)) return false;
  const auto request = InstanceRequest{message, wparam}.Encode();
  socket.write(reinterpret_cast<const char*>(request.data()), static_cast<qint64>(request.size()));
  if (!socket.waitForBytesWritten(timeout_ms)) return false;
  // The running instance answers once it has handled the request (a shutdown may close first).
  if (socket.waitForReadyRead(timeout_ms)) return socket.read(1) == QByteArray(1, kAck);
  return socket.state() != QLocalSocket::ConnectedState;
}

}  // namespace tessaron::app
