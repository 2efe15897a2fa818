#include "support/fake_transports.h"

#include <algorithm>
#include <cstring>

namespace tessaron::testing {

ScriptedTransport::Step ScriptedTransport::Echo(uint8_t status, std::vector<uint8_t> payload) {
  Step step;
  step.kind = Step::Kind::kReply;
  step.reply.assign(64, 0);
  step.reply[7] = status;
  std::copy_n(payload.begin(), std::min<size_t>(payload.size(), 56), step.reply.begin() + 8);
  step.echo = Step::Echo::kCommand;
  return step;
}

ScriptedTransport::Step ScriptedTransport::WrongEcho() {
  Step step = Echo();
  step.echo = Step::Echo::kOtherCommand;
  return step;
}

ScriptedTransport::Step ScriptedTransport::Silent() {
  Step step;
  step.kind = Step::Kind::kSilent;
  return step;
}

ScriptedTransport::Step ScriptedTransport::RefuseSend(int result) {
  Step step;
  step.kind = Step::Kind::kRefuseSend;
  step.send_result = result;
  return step;
}

ScriptedTransport::Step ScriptedTransport::Raw(std::vector<uint8_t> reply) {
  Step step;
  step.reply = std::move(reply);
  return step;
}

int ScriptedTransport::WriteOne(const uint8_t* report) {
  link::Report copy{};
  std::memcpy(copy.data(), report, copy.size());
  Step step = m_script.empty() ? Echo() : m_script.front();
  if (!m_script.empty()) m_script.pop_front();
  if (step.kind == Step::Kind::kRefuseSend) return step.send_result;
  m_sent.push_back(copy);
  if (step.kind == Step::Kind::kSilent) return 1;
  std::vector<uint8_t> reply = step.reply;
  if (step.echo != Step::Echo::kAsIs) {
    reply[0] = 4;
    reply[3] = step.echo == Step::Echo::kCommand ? copy[3] : static_cast<uint8_t>(copy[3] ^ 0x80);
  }
  if (m_sink != nullptr) m_sink->OnControlReport(reply.data(), reply.size());
  return 1;
}

void ScriptedTransport::WriteBankReport(const uint8_t* report) {
  bank_reports.emplace_back(report, report + 2);
}

LoopbackTransport::LoopbackTransport(vkbd::DeviceModel& model, Millis latency, Clock* clock)
    : m_model(model), m_latency(latency), m_clock(clock) {
  m_model.SetListener(this);
}

LoopbackTransport::~LoopbackTransport() { m_model.SetListener(nullptr); }

std::vector<link::Report> LoopbackTransport::sent() const {
  std::lock_guard lock(m_mutex);
  return m_sent;
}

void LoopbackTransport::ClearSent() {
  std::lock_guard lock(m_mutex);
  m_sent.clear();
}

void LoopbackTransport::SetSink(link::TransportSink* sink) {
  std::lock_guard lock(m_mutex);
  m_sink = sink;
}

int LoopbackTransport::WriteOne(const uint8_t* report) {
  if (!m_model.plugged()) return 0;
  link::TransportSink* sink;
  {
    std::lock_guard lock(m_mutex);
    link::Report copy{};
    std::memcpy(copy.data(), report, copy.size());
    m_sent.push_back(copy);
    sink = m_sink;
  }
  const auto reply = m_model.HandleReport(report, link::kReportSize);
  if (m_latency.count() > 0)
    (m_clock != nullptr ? *m_clock : SystemClock::Instance()).SleepFor(m_latency);
  if (reply && sink != nullptr) sink->OnControlReport(reply->data(), reply->size());
  return 1;
}

void LoopbackTransport::WriteBankReport(const uint8_t* report) {
  m_model.HandleBankReport(report, 2);
}

void LoopbackTransport::OnConsumerCode(uint16_t code) {
  link::TransportSink* sink;
  {
    std::lock_guard lock(m_mutex);
    sink = m_sink;
  }
  if (sink != nullptr) sink->OnConsumerCode(code);
}

void LoopbackTransport::OnPluggedChanged(bool plugged) {
  link::TransportSink* sink;
  {
    std::lock_guard lock(m_mutex);
    sink = m_sink;
  }
  if (sink != nullptr) sink->OnDeviceCountChanged(plugged ? 1 : 0);
}

}  // namespace tessaron::testing
