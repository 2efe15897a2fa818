#pragma once

#include <functional>
#include <memory>

#include "app/shared_state.h"
#include "base/clock.h"
#include "base/prompter.h"
#include "base/text_source.h"
#include "link/commands.h"
#include "link/keyboard_worker.h"
#include "link/link.h"
#include "link/link_events.h"
#include "link/transport.h"
#include "link/window_notifier.h"
#include "profiles/device_presence.h"
#include "profiles/keyboard_ops.h"

namespace tessaron::app {

// The keyboard as the running program reaches it: the transport with the link on top, the
// handlers of the keyboard's own reports and the presence handler, wired in the order the
// binding requires, and the keyboard worker that runs every transaction.
class KeyboardSession {
 public:
  KeyboardSession(SharedState& state, std::unique_ptr<link::Transport> transport,
                  link::WindowNotifier& window, Clock& clock);
  ~KeyboardSession();
  KeyboardSession(const KeyboardSession&) = delete;
  KeyboardSession& operator=(const KeyboardSession&) = delete;

  // Registers the listening channels (through `register_channels`, which the real library
  // needs), reads the device count and hands it to the presence handler. Returns the count.
  int Start(const std::function<void(link::Transport&)>& register_channels);

  // Waits until the keyboard worker and the tray workers have run what they were given.
  void WaitIdle();
  // Stops the keyboard worker: the job in hand ends (no block of it half written), the rest are
  // dropped. Nothing runs on the keyboard afterwards.
  void Stop();
  // The program is closing: no wait for another program's use of the keyboard goes on.
  void StopWaiting() { m_link.StopWaiting(); }
  // Called on the waiting thread while another program holds the keyboard (link::Link).
  void SetWaitingNotice(std::function<void(bool)> notice) {
    m_link.SetWaitingNotice(std::move(notice));
  }

  link::Transport& transport() { return *m_transport; }
  link::CommandSet& commands() { return m_commands; }
  profiles::DevicePresence& presence() { return m_presence; }
  link::KeyboardWorker& worker() { return m_worker; }

  // What the configuration operations need of the keyboard, as known right now.
  struct Context {
    Context(link::CommandSet& commands, keys::KeyMap map, size_t capacity, Prompter& prompter,
            const TextSource& texts)
        : default_map(map), keyboard{commands, default_map, capacity, prompter, texts} {}
    // The context refers to this copy, not to the shared map a worker may replace meanwhile.
    keys::KeyMap default_map;
    profiles::KeyboardContext keyboard;
  };
  std::unique_ptr<Context> MakeContext(Prompter& prompter, const TextSource& texts);

 private:
  SharedState& m_state;
  std::unique_ptr<link::Transport> m_transport;
  link::Link m_link;
  link::CommandSet m_commands;
  link::KeyboardWorker m_worker;
  link::LinkEvents m_events;
  profiles::DevicePresence m_presence;
};

// Apply's keyboard work, on the keyboard worker with its own copy of the working copy: read the
// active profile (the default profile is never applied), then, when there are unapplied changes,
// save the copy to the working file and download the active profile's layer. It holds nothing the
// UI thread uses, so the UI may keep editing (and the prompter may wait for the user) meanwhile.
enum class ApplyOutcome { kSkippedDefaultProfile, kNothingToApply, kApplied, kFailed };
ApplyOutcome RunApply(KeyboardSession& session, profiles::PresenceState& presence,
                      profiles::ProfileData& snapshot, bool changes, Prompter& prompter,
                      const TextSource& texts, const std::filesystem::path& documents);

}  // namespace tessaron::app
