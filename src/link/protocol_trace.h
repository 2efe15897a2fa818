#pragma once

// The protocol trace an owner can send with a bug report: every report between the program and
// the keyboard with its time, one line each, and a transport that plays such a trace back as the
// keyboard, so that a trace from a real keyboard becomes a regression test.
//
//   # tessaron protocol trace 1
//   0 count 1
//   12 out 04 c3 3c 03 2c 00 00 00 ...     request (64 bytes)
//   14 in 04 c3 3c 03 2c 00 00 00 ...      control report received
//   900 consumer 0402                      consumer code received
//   950 bank 05 03                         bank report written
//   990 drained 1                          late reports thrown away before a request
//
// The first column is milliseconds since the trace began.

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "link/report.h"
#include "link/transport.h"

namespace tessaron::link {

struct TraceEvent {
  enum class Kind { kOut, kIn, kConsumer, kCount, kBank, kDrained };
  Kind kind = Kind::kOut;
  int64_t time_ms = 0;
  std::vector<uint8_t> bytes;  // out, in, bank
  uint32_t value = 0;          // consumer code, count, drained reports
};

inline constexpr char kTraceHeader[] = "# tessaron protocol trace 1";

std::string FormatTraceEvent(const TraceEvent& event);
// Reads a whole trace; lines starting with '#' and empty lines are skipped. False with the line
// number and reason in *error on the first malformed line.
bool ParseTrace(std::istream& in, std::vector<TraceEvent>& events, std::string* error = nullptr);

// Records everything that passes between the link and another transport, then hands it on.
class TracingTransport final : public Transport, public TransportSink {
 public:
  // `out` receives the header at once and one flushed line per event; without one nothing is
  // recorded until Record() names a file.
  TracingTransport(Transport& inner, Clock& clock, std::unique_ptr<std::ostream> out);
  ~TracingTransport() override;
  TracingTransport(const TracingTransport&) = delete;
  TracingTransport& operator=(const TracingTransport&) = delete;

  // Keeps the inner transport alive as long as the trace (the program's binding).
  void Own(std::unique_ptr<Transport> inner) { m_owned = std::move(inner); }

  // Starts recording into a new file (replacing it), or stops with an empty path. False when the
  // file cannot be created; recording is then off.
  bool RecordTo(const std::string& file);
  bool recording();

  void SetSink(TransportSink* sink) override;
  int DeviceCount() override;
  int WriteOne(const uint8_t* report) override;
  void WriteBankReport(const uint8_t* report) override;
  int DrainInput() override;
  std::string DeviceName() override { return m_inner.DeviceName(); }
  std::string Identity() override { return m_inner.Identity(); }

  void OnControlReport(const uint8_t* data, size_t size) override;
  void OnConsumerCode(uint16_t code) override;
  void OnDeviceCountChanged(uint32_t count) override;

 private:
  Transport& m_inner;
  Clock& m_clock;
  Millis m_start;
  std::unique_ptr<Transport> m_owned;
  std::mutex m_mutex;  // one line at a time, from the link's and the transport's threads
  std::unique_ptr<std::ostream> m_out;
  std::atomic<TransportSink*> m_sink{nullptr};
  int m_lastCount = -1;

  void Record(TraceEvent event);
};

// The trace file named by TESSARON_PROTOCOL_TRACE (or `file` when not empty) around the
// transport; the transport unchanged when neither names a file or it cannot be created.
std::unique_ptr<Transport> WithProtocolTrace(std::unique_ptr<Transport> inner, Clock& clock,
                                             std::string file = {});
// The same, always wrapped (so that recording can be switched on later); recording from the start
// when TESSARON_PROTOCOL_TRACE names a file.
std::unique_ptr<TracingTransport> TraceableTransport(std::unique_ptr<Transport> inner,
                                                     Clock& clock);

// Plays a trace back as the keyboard. Each request must be the trace's next "out" report; what
// the trace received between it and the next request is delivered from inside WriteOne, as a
// keyboard answering at once would. Bank reports and drains are not checked.
class ReplayTransport final : public Transport {
 public:
  explicit ReplayTransport(std::vector<TraceEvent> events);

  void SetSink(TransportSink* sink) override { m_sink = sink; }
  // The trace's device count as of the events played so far; 1 when it names none.
  int DeviceCount() override { return m_count; }
  int WriteOne(const uint8_t* report) override;
  void WriteBankReport(const uint8_t*) override {}

  // The first request that differed from the trace; empty while every one matched.
  const std::string& mismatch() const { return m_mismatch; }
  // Requests the trace still expects.
  size_t remaining() const;

 private:
  std::vector<TraceEvent> m_events;
  size_t m_next = 0;
  int m_count = 1;
  TransportSink* m_sink = nullptr;
  std::string m_mismatch;
  size_t m_requests = 0;

  void PlayUntilRequest();
};

}  // namespace tessaron::link
