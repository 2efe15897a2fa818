#pragma once

// The keyboard link over the HidServ library, loaded by name at run time.
//
//   link::LinkState state;
//   auto transport = link::HidServTransport::BindOrExit(state);  // says why and ends on failure
//   link::Link link(*transport, SystemClock::Instance());       // becomes the transport's sink
//   transport->RegisterChannels();                              // "CONS", then "CTRL"
//   const int count = transport->DeviceCount();                 // 0: no keyboard
//   link::CommandSet commands(link);
//
// The library is never unloaded and never shut down; only one binding exists per process (the
// library's callback carries no context).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "hidserv/hidserv.h"
#include "link/link_state.h"
#include "link/transport.h"

namespace tessaron::link {

// Hands one callback event to the sink as the library's thread does: kind 1 on "CTRL" is a reply,
// kind 1 on "CONS" a consumer code, kind 0 on "CTRL" a device-count change; anything else is
// dropped. Returns 1 always.
int32_t DispatchEvent(const HidServEvent* event, TransportSink* sink);

class HidServTransport final : public Transport {
 public:
  static constexpr const char* kLibraryName = "libHidServ.so";
  enum class LoadError { kNone, kLibrary, kEntryPoint, kInit, kAlreadyBound };

  // Loads the library (a bare name goes through the normal search, which starts in the
  // executable's folder), binds the entry points in their fixed order and calls Init(0).
  // `reason` (when given) receives what went wrong, for the user: the library's name, the step
  // that failed and the loader's own words.
  static std::unique_ptr<HidServTransport> Load(LinkState& state,
                                                const std::string& library = kLibraryName,
                                                LoadError* error = nullptr,
                                                std::string* reason = nullptr);
  // Load, or say why on standard error, hand the reason to `tell_user` (a message box in the
  // window) and end the process with exit code 1: without the library nothing can work, and
  // ending without a word left users guessing.
  static std::unique_ptr<HidServTransport> BindOrExit(
      LinkState& state, const std::string& library = kLibraryName,
      const std::function<void(const std::string& reason)>& tell_user = {});

  ~HidServTransport() override;
  HidServTransport(const HidServTransport&) = delete;
  HidServTransport& operator=(const HidServTransport&) = delete;

  // Resets the bank report to bank A, then registers the consumer channel and the control
  // channel (each after deleting the registration it replaces). Call after the sink is set.
  void RegisterChannels();
  // Stops the library's threads; no callback comes after it returns. For a program that ends
  // right after its work: a thread still running while the process tears itself down may crash
  // it before its output is written.
  void Shutdown();

  void SetSink(TransportSink* sink) override { m_sink.store(sink); }
  int DeviceCount() override;
  int WriteOne(const uint8_t* report) override;
  void WriteBankReport(const uint8_t* report) override;
  int DrainInput() override;
  std::string DeviceName() override;
  std::string Identity() override { return IdentityFromEnvironment(); }
  // The keyboard the library will use, as named for the lock of its conversations.
  static std::string IdentityFromEnvironment();

  // Keyboards present but closed to this user (the udev rule is missing); -1 when the library
  // cannot tell.
  int DeniedDeviceCount();

 private:
  struct EntryPoints;
  HidServTransport(LinkState& state, std::unique_ptr<EntryPoints> entry);

  static int32_t Callback(const HidServEvent* event);

  LinkState& m_state;
  std::unique_ptr<EntryPoints> m_entry;
  std::atomic<TransportSink*> m_sink{nullptr};
};

}  // namespace tessaron::link
