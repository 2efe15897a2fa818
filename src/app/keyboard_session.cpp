#include "app/keyboard_session.h"

#include "profiles/profile_file.h"

namespace tessaron::app {

KeyboardSession::KeyboardSession(SharedState& state, std::unique_ptr<link::Transport> transport,
                                 link::WindowNotifier& window, Clock& clock)
    : m_state(state),
      m_transport(std::move(transport)),
      m_link(*m_transport, clock),
      m_commands(m_link),
      m_events(state.link, *m_transport, window, clock),
      m_presence(state.presence, m_commands, window, clock, m_worker) {
  m_commands.SetStopCheck([this] { return m_worker.Stopping(); });
  m_events.SetPresence(&m_presence);
  m_link.SetListener(&m_events);
}

KeyboardSession::~KeyboardSession() {
  m_worker.Stop();
  m_link.SetListener(nullptr);
  m_events.SetPresence(nullptr);
  WaitIdle();
}

int KeyboardSession::Start(const std::function<void(link::Transport&)>& register_channels) {
  if (register_channels) register_channels(*m_transport);
  const int count = m_transport->DeviceCount();
  m_presence.Start(static_cast<uint32_t>(count > 0 ? count : 0));
  return count;
}

void KeyboardSession::WaitIdle() {
  m_worker.WaitIdle();
  m_events.WaitIdle();
}

void KeyboardSession::Stop() { m_worker.Stop(); }

std::unique_ptr<KeyboardSession::Context> KeyboardSession::MakeContext(Prompter& prompter,
                                                                       const TextSource& texts) {
  return std::make_unique<Context>(m_commands, m_state.presence.DefaultKeyMap(),
                                   m_state.presence.macro_capacity.load(), prompter, texts);
}

ApplyOutcome RunApply(KeyboardSession& session, profiles::PresenceState& presence,
                      profiles::ProfileData& snapshot, bool changes, Prompter& prompter,
                      const TextSource& texts, const std::filesystem::path& documents) {
  // Taken before the working copy's lock: a wait for another program must not hold up the window.
  const link::Conversation conversation(session.commands().link());
  const int active = profiles::ReadActiveProfile(session.commands());
  presence.active_profile.store(active);
  if (active >= 3) return ApplyOutcome::kSkippedDefaultProfile;
  if (!changes) return ApplyOutcome::kNothingToApply;
  auto context = session.MakeContext(prompter, texts);
  auto download = std::make_unique<profiles::ProfileData>();
  const bool saved = profiles::SaveToWorkingFile(snapshot, documents).ok();
  const bool downloaded =
      saved && profiles::PrepareAndDownload(context->keyboard, snapshot, *download,
                                            /*all=*/false)
                   .ok();
  return downloaded ? ApplyOutcome::kApplied : ApplyOutcome::kFailed;
}

}  // namespace tessaron::app
