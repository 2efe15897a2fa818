#include "link/protocol_trace.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <sstream>

#include "base/trace.h"

namespace tessaron::link {

namespace {

constexpr const char* kKindNames[] = {"out", "in", "consumer", "count", "bank", "drained"};

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char byte[4];
  for (uint8_t b : bytes) {
    std::snprintf(byte, sizeof byte, " %02x", b);
    text += byte;
  }
  return text;
}

}  // namespace

std::string FormatTraceEvent(const TraceEvent& event) {
  std::string line = std::to_string(event.time_ms) + " " + kKindNames[static_cast<int>(event.kind)];
  switch (event.kind) {
    case TraceEvent::Kind::kOut:
    case TraceEvent::Kind::kIn:
    case TraceEvent::Kind::kBank:
      return line + Hex(event.bytes);
    case TraceEvent::Kind::kConsumer: {
      char code[8];
      std::snprintf(code, sizeof code, " %04x", event.value & 0xFFFFu);
      return line + code;
    }
    case TraceEvent::Kind::kCount:
    case TraceEvent::Kind::kDrained:
      return line + " " + std::to_string(event.value);
  }
  return line;
}

bool ParseTrace(std::istream& in, std::vector<TraceEvent>& events, std::string* error) {
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    TraceEvent event;
    std::string kind;
    if (!(fields >> event.time_ms >> kind)) return fail("time and kind expected");
    int index = -1;
    for (int i = 0; i < 6; ++i) {
      if (kind == kKindNames[i]) index = i;
    }
    if (index < 0) return fail("unknown kind \"" + kind + "\"");
    event.kind = static_cast<TraceEvent::Kind>(index);
    std::string word;
    std::vector<std::string> words;
    while (fields >> word) words.push_back(word);
    auto number_of = [&](const std::string& text, int base, uint32_t limit, uint32_t& value) {
      char* end = nullptr;
      const unsigned long parsed = std::strtoul(text.c_str(), &end, base);
      if (text.empty() || *end != '\0' || parsed > limit) return false;
      value = static_cast<uint32_t>(parsed);
      return true;
    };
    if (event.kind == TraceEvent::Kind::kOut || event.kind == TraceEvent::Kind::kIn ||
        event.kind == TraceEvent::Kind::kBank) {
      for (const std::string& w : words) {
        uint32_t byte = 0;
        if (w.size() != 2 || !number_of(w, 16, 0xFF, byte))
          return fail("byte \"" + w + "\" is not two hex digits");
        event.bytes.push_back(static_cast<uint8_t>(byte));
      }
      if (event.bytes.empty()) return fail("no bytes");
    } else {
      const int base = event.kind == TraceEvent::Kind::kConsumer ? 16 : 10;
      if (words.size() != 1 || !number_of(words[0], base, 0xFFFFFFFFu, event.value)) {
        return fail("one number expected");
      }
    }
    events.push_back(std::move(event));
  }
  return true;
}

TracingTransport::TracingTransport(Transport& inner, Clock& clock,
                                   std::unique_ptr<std::ostream> out)
    : m_inner(inner), m_clock(clock), m_start(clock.Now()), m_out(std::move(out)) {
  if (m_out) *m_out << kTraceHeader << "\n" << std::flush;
  m_inner.SetSink(this);
}

bool TracingTransport::RecordTo(const std::string& file) {
  std::unique_ptr<std::ostream> out;
  if (!file.empty()) {
    out = std::make_unique<std::ofstream>(file, std::ios::out | std::ios::trunc);
    if (!*out) out.reset();
  }
  if (out) *out << kTraceHeader << "\n" << std::flush;
  std::lock_guard lock(m_mutex);
  m_out = std::move(out);
  m_start = m_clock.Now();
  // The next request records the count again, so the new trace says whether a keyboard is there.
  m_lastCount = -1;
  return m_out != nullptr || file.empty();
}

bool TracingTransport::recording() {
  std::lock_guard lock(m_mutex);
  return m_out != nullptr;
}

TracingTransport::~TracingTransport() { m_inner.SetSink(nullptr); }

void TracingTransport::Record(TraceEvent event) {
  const Millis now = m_clock.Now();
  std::lock_guard lock(m_mutex);
  if (!m_out) return;
  event.time_ms = (now - m_start).count();
  *m_out << FormatTraceEvent(event) << "\n" << std::flush;
}

void TracingTransport::SetSink(TransportSink* sink) { m_sink.store(sink); }

int TracingTransport::DeviceCount() {
  const int count = m_inner.DeviceCount();
  bool changed;
  {
    std::lock_guard lock(m_mutex);
    changed = count != m_lastCount;
    m_lastCount = count;
  }
  // The count as the program saw it, so that a replay starts with or without a keyboard alike.
  if (changed)
    Record({TraceEvent::Kind::kCount, 0, {}, static_cast<uint32_t>(count < 0 ? 0 : count)});
  return count;
}

int TracingTransport::WriteOne(const uint8_t* report) {
  Record({TraceEvent::Kind::kOut, 0, std::vector<uint8_t>(report, report + kReportSize), 0});
  return m_inner.WriteOne(report);
}

void TracingTransport::WriteBankReport(const uint8_t* report) {
  Record({TraceEvent::Kind::kBank, 0, std::vector<uint8_t>(report, report + 2), 0});
  m_inner.WriteBankReport(report);
}

int TracingTransport::DrainInput() {
  const int drained = m_inner.DrainInput();
  if (drained > 0) Record({TraceEvent::Kind::kDrained, 0, {}, static_cast<uint32_t>(drained)});
  return drained;
}

void TracingTransport::OnControlReport(const uint8_t* data, size_t size) {
  Record({TraceEvent::Kind::kIn, 0, std::vector<uint8_t>(data, data + size), 0});
  if (TransportSink* sink = m_sink.load()) sink->OnControlReport(data, size);
}

void TracingTransport::OnConsumerCode(uint16_t code) {
  Record({TraceEvent::Kind::kConsumer, 0, {}, code});
  if (TransportSink* sink = m_sink.load()) sink->OnConsumerCode(code);
}

void TracingTransport::OnDeviceCountChanged(uint32_t count) {
  {
    std::lock_guard lock(m_mutex);
    m_lastCount = static_cast<int>(count);
  }
  Record({TraceEvent::Kind::kCount, 0, {}, count});
  if (TransportSink* sink = m_sink.load()) sink->OnDeviceCountChanged(count);
}

std::unique_ptr<Transport> WithProtocolTrace(std::unique_ptr<Transport> inner, Clock& clock,
                                             std::string file) {
  if (file.empty()) {
    const char* named = std::getenv("TESSARON_PROTOCOL_TRACE");
    if (named == nullptr || *named == '\0') return inner;
    file = named;
  }
  auto out = std::make_unique<std::ofstream>(file, std::ios::out | std::ios::trunc);
  if (!*out) {
    trace::Message(trace::Category::kLink, "cannot create the protocol trace " + file);
    return inner;
  }
  auto traced = std::make_unique<TracingTransport>(*inner, clock, std::move(out));
  traced->Own(std::move(inner));
  return traced;
}

std::unique_ptr<TracingTransport> TraceableTransport(std::unique_ptr<Transport> inner,
                                                     Clock& clock) {
  auto traced = std::make_unique<TracingTransport>(*inner, clock, nullptr);
  traced->Own(std::move(inner));
  const char* named = std::getenv("TESSARON_PROTOCOL_TRACE");
  if (named != nullptr && *named != '\0' && !traced->RecordTo(named)) {
    trace::Message(trace::Category::kLink,
                   std::string("cannot create the protocol trace ") + named);
  }
  return traced;
}

ReplayTransport::ReplayTransport(std::vector<TraceEvent> events) : m_events(std::move(events)) {
  PlayUntilRequest();
}

void ReplayTransport::PlayUntilRequest() {
  while (m_next < m_events.size() && m_events[m_next].kind != TraceEvent::Kind::kOut) {
    const TraceEvent& event = m_events[m_next++];
    switch (event.kind) {
      case TraceEvent::Kind::kIn:
        if (m_sink != nullptr) m_sink->OnControlReport(event.bytes.data(), event.bytes.size());
        break;
      case TraceEvent::Kind::kConsumer:
        if (m_sink != nullptr) m_sink->OnConsumerCode(static_cast<uint16_t>(event.value));
        break;
      case TraceEvent::Kind::kCount:
        m_count = static_cast<int>(event.value);
        if (m_sink != nullptr) m_sink->OnDeviceCountChanged(event.value);
        break;
      default:
        break;
    }
  }
}

int ReplayTransport::WriteOne(const uint8_t* report) {
  if (!m_mismatch.empty()) return 0;
  ++m_requests;
  const std::vector<uint8_t> sent(report, report + kReportSize);
  if (m_next >= m_events.size()) {
    m_mismatch = "request " + std::to_string(m_requests) +
                 ": the trace has no more requests; sent" + Hex(sent);
    return 0;
  }
  const TraceEvent& expected = m_events[m_next];
  if (expected.bytes != sent) {
    m_mismatch = "request " + std::to_string(m_requests) + " differs from the trace's:\n  trace" +
                 Hex(expected.bytes) + "\n  sent " + Hex(sent);
    return 0;
  }
  ++m_next;
  PlayUntilRequest();
  return 1;
}

size_t ReplayTransport::remaining() const {
  size_t n = 0;
  for (size_t i = m_next; i < m_events.size(); ++i) {
    if (m_events[i].kind == TraceEvent::Kind::kOut) ++n;
  }
  return n;
}

}  // namespace tessaron::link
