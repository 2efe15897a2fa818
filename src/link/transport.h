#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessaron::link {

inline constexpr size_t kReportSize = 64;

// Where a transport delivers what arrives from the keyboard. Called on the transport's own thread
// (or, for in-process transports, from inside WriteOne).
class TransportSink {
 public:
  virtual ~TransportSink() = default;
  // A report on the vendor control collection ("CTRL", kind 1).
  virtual void OnControlReport(const uint8_t* data, size_t size) = 0;
  // An unsolicited consumer-control code ("CONS", kind 1).
  virtual void OnConsumerCode(uint16_t code) = 0;
  // The number of attached keyboards changed ("CTRL", kind 0).
  virtual void OnDeviceCountChanged(uint32_t count) = 0;
};

// The keyboard as the link sees it: the HidServ library in the program, fakes in tests.
class Transport {
 public:
  virtual ~Transport() = default;
  // Sets where replies, consumer codes and count changes go; nullptr stops delivery.
  virtual void SetSink(TransportSink* sink) = 0;
  // Number of attached keyboards on the vendor control collection; 0 when absent.
  virtual int DeviceCount() = 0;
  // Sends one 64-byte output report; greater than 0 when it was sent.
  virtual int WriteOne(const uint8_t* report) = 0;
  // Writes the 2-byte bank report (report id first) to the LED output collection.
  virtual void WriteBankReport(const uint8_t* report) = 0;
  // Before each request: hands on or throws away what is still pending on the control input, so
  // that a late reply to an earlier request is not taken for this one's. How many were thrown away.
  virtual int DrainInput() { return 0; }
  // Which keyboard is used, for people; empty when the transport cannot tell.
  virtual std::string DeviceName() { return {}; }
  // The keyboard as every program on this machine names it, known before it is opened; the lock
  // that gives one program at a time the keyboard is named from it. Empty for a transport no
  // other program can reach.
  virtual std::string Identity() { return {}; }
};

}  // namespace tessaron::link
