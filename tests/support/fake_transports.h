#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "base/clock.h"
#include "link/report.h"
#include "link/transport.h"
#include "vkbd/model/device_model.h"

namespace tessaron::testing {

// A transport that answers from a script, one step per report sent, and records every report.
// With the script empty it echoes the command with status 0.
class ScriptedTransport final : public link::Transport {
 public:
  struct Step {
    enum class Kind { kReply, kSilent, kRefuseSend } kind = Kind::kReply;
    enum class Echo { kAsIs, kCommand, kOtherCommand } echo = Echo::kAsIs;
    std::vector<uint8_t> reply;  // delivered as is (may be longer or shorter than 64)
    int send_result = 1;
  };
  static Step Echo(uint8_t status = 0, std::vector<uint8_t> payload = {});
  static Step WrongEcho();
  static Step Silent();
  static Step RefuseSend(int result = 0);
  static Step Raw(std::vector<uint8_t> reply);

  void Push(Step step) { m_script.push_back(std::move(step)); }
  void SetDeviceCount(int count) { m_count = count; }
  const std::vector<link::Report>& sent() const { return m_sent; }

  void SetSink(link::TransportSink* sink) override { m_sink = sink; }
  int DeviceCount() override { return m_count; }
  int WriteOne(const uint8_t* report) override;
  void WriteBankReport(const uint8_t* report) override;
  std::vector<std::vector<uint8_t>> bank_reports;

 private:
  link::TransportSink* m_sink = nullptr;
  int m_count = 1;
  std::deque<Step> m_script;
  std::vector<link::Report> m_sent;
  link::Report m_last{};
};

// The real protocol code against the virtual keyboard's device model, in-process. Replies are
// delivered from inside WriteOne, after the optional latency on the given clock.
class LoopbackTransport final : public link::Transport, public vkbd::DeviceModelListener {
 public:
  explicit LoopbackTransport(vkbd::DeviceModel& model, Millis latency = Millis{0},
                             Clock* clock = nullptr);
  ~LoopbackTransport() override;

  std::vector<link::Report> sent() const;
  void ClearSent();

  void SetSink(link::TransportSink* sink) override;
  int DeviceCount() override { return m_model.plugged() ? 1 : 0; }
  int WriteOne(const uint8_t* report) override;
  void WriteBankReport(const uint8_t* report) override;

  void OnConsumerCode(uint16_t code) override;
  void OnPluggedChanged(bool plugged) override;

 private:
  vkbd::DeviceModel& m_model;
  Millis m_latency;
  Clock* m_clock;
  mutable std::mutex m_mutex;
  link::TransportSink* m_sink = nullptr;
  std::vector<link::Report> m_sent;
};

}  // namespace tessaron::testing
