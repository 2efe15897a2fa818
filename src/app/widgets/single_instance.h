#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

#include "app/instance_request.h"

namespace tessaron::app {

// One working instance per user. The primary instance holds a lock file and listens on a local
// socket in the user's runtime folder; a newcomer delivers its request ('OPEN' or 'KILL') there
// and ends. Requests are accepted only from processes of the same user, and only those two.
class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kName = kInstanceName;
  static constexpr uint16_t kOpenMessage = InstanceRequest::kOpenMessage;
  static constexpr uint32_t kOpenTag = InstanceRequest::kOpenTag;
  static constexpr uint32_t kUpdateTag = InstanceRequest::kUpdateTag;
  static constexpr uint16_t kKillMessage = InstanceRequest::kKillMessage;
  static constexpr uint32_t kKillTag = InstanceRequest::kKillTag;

  // dir: the user's runtime folder (private to the user).
  explicit SingleInstance(QString dir, QString name = QString::fromLatin1(kName));
  ~SingleInstance() override;

  enum class Outcome {
    kAcquired,  // this is the primary instance
    kHeld,      // another instance holds the lock
    kFailed,    // the lock could not be made at all (folder not writable, disk full)
  };
  // Tries to become the primary instance. After kFailed, FailureText() says why.
  Outcome Acquire();
  // The folder and the system's reason, after a failed Acquire.
  const QString& FailureText() const { return m_failure; }
  // Gives up the lock and stops listening (the orderly shutdown).
  void Release();
  // Hands a request to the running instance and waits until it was handled. False when no
  // instance took it (none runs, or it is not listening yet).
  bool Deliver(uint16_t message, uint32_t wparam, int timeout_ms = 5000) const;

  QString socketPath() const;

 signals:
  // Emitted on the UI thread; the sender waits until the connected slots have returned.
  void requestReceived(quint16 message, quint32 wparam);

 private:
  QString m_dir;
  QString m_name;
  QString m_failure;
  std::unique_ptr<QLockFile> m_lock;
  std::unique_ptr<QLocalServer> m_server;

  void OnNewConnection();
};

}  // namespace tessaron::app
