#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "hidserv/hidserv.h"

namespace hidserv {

// Where a backend hands what the devices send. Called on the backend's threads.
class BackendEvents {
 public:
  virtual ~BackendEvents() = default;
  // A report read from the collection, as received (report id first when the device numbers its
  // reports); payload_offset is where the data after the report id starts.
  virtual void OnReport(const HidServIdentifier& collection, const uint8_t* report, size_t size,
                        size_t payload_offset) = 0;
  // Devices came or went: counts may have changed.
  virtual void OnDevicesChanged() = 0;
  // A report of the collection that was pending when a request was about to go out, and so was
  // thrown away instead of being taken for the request's reply.
  virtual void OnDrained(const HidServIdentifier& collection, const uint8_t* report,
                         size_t size) = 0;
};

// One way of reaching the keyboard. Every method may be called from any thread.
class Backend {
 public:
  virtual ~Backend() = default;
  // Starts the backend's own threads; false when it cannot work at all.
  virtual bool Start(BackendEvents& events) = 0;
  virtual void Stop() = 0;
  // Devices that match and can be opened; devices that match but cannot be opened.
  virtual int DeviceCount(const HidServIdentifier& id) = 0;
  virtual int DeniedCount(const HidServIdentifier& id) = 0;
  // One output report, report id first; bytes written, or 0 or less.
  virtual int Write(const HidServIdentifier& id, const uint8_t* data, size_t size) = 0;
  virtual int SetFeature(const HidServIdentifier& id, const uint8_t* data, size_t size) = 0;
  virtual int GetFeature(const HidServIdentifier& id, uint8_t* data, size_t size) = 0;
  // Reports of the collection are delivered from StartListening until StopListening (counted by
  // the caller: one call each per collection).
  virtual void StartListening(const HidServIdentifier& id) = 0;
  virtual void StopListening(const HidServIdentifier& id) = 0;
  // Before a request: waits until every report the collection has received so far is handed on
  // or thrown away (OnDrained); how many were thrown away.
  virtual int Drain(const HidServIdentifier& /*id*/) { return 0; }
  // Which device the session uses, for people ("USB 1-2, serial 0001: /dev/hidraw3 ..."); empty
  // when none is in use.
  virtual std::string DeviceName() { return {}; }
};

// True when the collection matches the identifier under its match flags.
inline bool Matches(const HidServIdentifier& id, uint16_t vendor, uint16_t product,
                    uint16_t usage_page, uint16_t usage) {
  return (!(id.match_flags & HIDSERV_MATCH_VENDOR) || id.vendor_id == vendor) &&
         (!(id.match_flags & HIDSERV_MATCH_PRODUCT) || id.product_id == product) &&
         (!(id.match_flags & HIDSERV_MATCH_USAGE_PAGE) || id.usage_page == usage_page) &&
         (!(id.match_flags & HIDSERV_MATCH_USAGE) || id.usage == usage);
}

inline bool Matches(const HidServIdentifier& id, const HidServIdentifier& collection) {
  return Matches(id, collection.vendor_id, collection.product_id, collection.usage_page,
                 collection.usage);
}

}  // namespace hidserv
