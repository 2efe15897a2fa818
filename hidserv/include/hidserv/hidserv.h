/* HidServ: the keyboard's HID transport library, C ABI.
 *
 * Every call names a HID collection by the address of a 16-byte identifier. Results are 32-bit
 * signed integers. The library owns its threads and buffers; records handed to a callback live
 * only for the duration of that call. Calls may come from any thread.
 *
 * Backends, chosen at Init by the environment variable TESSARON_TRANSPORT:
 *   "hidapi" (default)  the real keyboard through hidraw
 *   "virtual"           the tessaron-vkbd daemon's socket (TESSARON_VKBD_SOCKET)
 */
#ifndef HIDSERV_HIDSERV_H
#define HIDSERV_HIDSERV_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#  ifdef HIDSERV_BUILDING
#    define HIDSERV_API __declspec(dllexport)
#  else
#    define HIDSERV_API __declspec(dllimport)
#  endif
#else
#  define HIDSERV_API __attribute__((visibility("default")))
#endif

/* Match flags of an identifier: which of its fields must equal the collection's. */
#define HIDSERV_MATCH_VENDOR 0x1u
#define HIDSERV_MATCH_PRODUCT 0x2u
#define HIDSERV_MATCH_USAGE_PAGE 0x4u
#define HIDSERV_MATCH_USAGE 0x8u
#define HIDSERV_MATCH_ALL 0xFu

/* Results beside counts and byte numbers. */
#define HIDSERV_OK 1
#define HIDSERV_FAILED 0         /* not sent, nothing read, no such registration */
#define HIDSERV_E_KEY (-2)       /* the request key does not match the request: refused */
#define HIDSERV_E_ARGUMENT (-3)  /* null identifier or data, bad length */
#define HIDSERV_E_NOT_READY (-4) /* Init has not succeeded */

/* Event kinds handed to a callback. COUNT: the number of devices matching the channel's identifier
   changed. DATA: a report arrived on the channel. */
#define HIDSERV_EVENT_COUNT 0
#define HIDSERV_EVENT_DATA 1

#pragma pack(push, 1)
/* Names one HID collection (16 bytes, little-endian fields). */
typedef struct HidServIdentifier {
  uint32_t match_flags; /* HIDSERV_MATCH_* */
  uint16_t vendor_id;
  uint16_t product_id;
  uint16_t usage_page;
  uint16_t usage;
  uint32_t reserved; /* 0 */
} HidServIdentifier;

/* Inner record of a data event: the pointer at byte 28 leads to the report's data after its
 * report id (for a consumer-control report: the 16-bit little-endian consumer code first).
 * Byte-packed, so read the pointer with memcpy or through this struct, never by a cast. */
typedef struct HidServInnerRecord {
  uint8_t reserved[28];
  const uint8_t* payload;
} HidServInnerRecord;
#pragma pack(pop)

/* One channel's view of an event. */
typedef struct HidServChannelRecord {
  uint32_t tag;   /* the tag the channel was registered with */
  uint32_t count; /* data event: bytes at data; count event: the new device count */
  union {
    const uint8_t* data; /* data event: the report as received, report id first when the device
                            numbers its reports */
    uint64_t data_slot;
  };
  union {
    const HidServInnerRecord* inner; /* data event: see HidServInnerRecord */
    uint64_t inner_slot;
  };
} HidServChannelRecord;

typedef struct HidServEvent {
  int32_t kind; /* HIDSERV_EVENT_* */
  uint32_t reserved;
  union {
    const HidServChannelRecord* channel;
    uint64_t channel_slot;
  };
} HidServEvent;

/* Called on a library thread for every event of a registered channel; returns 1. The event and
 * everything it points to belong to the library and are valid only during the call. The callback
 * may call back into the library (write, delete a registration) but must not call End. */
typedef int32_t (*HidServCallback)(const HidServEvent* event);

/* The request key accompanies every request that names a collection: see hidserv/request_key.h.
 * A request whose key does not match is refused with HIDSERV_E_KEY and has no effect. */

/* Sets the trace level (0 silent, 1 every report in hex on standard error); the previous level. */
HIDSERV_API int32_t Debug(int32_t level);

/* Starts the backend; flags must be 0. Greater than 0 when ready. Repeated calls return 1. */
HIDSERV_API int32_t Init(int32_t flags);

/* Stops every channel and the backend and joins their threads. Never from a callback. */
HIDSERV_API int32_t End(void);

/* Number of devices that match the identifier and can be opened (0 = absent). callback, tag and
 * unit_id are unused (0). */
HIDSERV_API int32_t RequestGetDeviceCount(const HidServIdentifier* id, HidServCallback callback,
                                          uint32_t tag, uint32_t key, uint32_t* unit_id);

/* Number of devices that match the identifier but cannot be opened (typically missing access
 * rights to the device node: the udev rule is not installed). Not one of the bound entry points:
 * callers look it up optionally. The key covers the identifier only. */
HIDSERV_API int32_t RequestGetDeniedCount(const HidServIdentifier* id, uint32_t key);

/* Before a request on the collection: waits until every report it has received so far is handed
 * to the channels or thrown away, so that a reply that came too late for an earlier request
 * cannot be taken for the next one's. The number of reports thrown away. Optional like
 * RequestGetDeniedCount; the key covers the identifier only. */
HIDSERV_API int32_t RequestDrainInput(const HidServIdentifier* id, uint32_t key);

/* Which keyboard the library uses, as text for people (port, serial, device nodes), into a
 * caller-owned buffer of size bytes, cut and always terminated; the full length, 0 when none is in
 * use yet. Optional. TESSARON_DEVICE (a USB port path, serial number or hidraw node) chooses the
 * keyboard when several are attached; else the first in port order is used. */
HIDSERV_API int32_t RequestDeviceName(char* buffer, uint32_t size);

/* Cancels a registration (listening channel or status write). 1 when it existed. Unit id 0 is
 * never issued and gives 0. */
HIDSERV_API int32_t DeleteRequestFromUnitId(uint32_t unit_id);

/* Cancels every registration on the collection named by the identifier; how many there were. */
HIDSERV_API int32_t DeleteRequestFromHandle(const HidServIdentifier* id);

/* Registers a lasting listening channel on the collection: from now on the callback receives
 * every report on it (HIDSERV_EVENT_DATA) and every change of its device count
 * (HIDSERV_EVENT_COUNT). Stores the new unit id in *unit_id (caller-owned). 1 on success. */
HIDSERV_API int32_t RequestAsyncRead(const HidServIdentifier* id, HidServCallback callback,
                                     uint32_t tag, uint32_t key, uint32_t* unit_id);

/* Writes length bytes (report id first; the library copies them) as one output report to the
 * collection and stores a unit id for the write in *unit_id (may be null). 1 when written. */
HIDSERV_API int32_t RequestStatusWrite(const HidServIdentifier* id, HidServCallback callback,
                                       uint32_t tag, const uint8_t* data, uint32_t length,
                                       uint32_t key, uint32_t* unit_id);

/* Writes length bytes (report id first) as one output report; the number of bytes written, or
 * 0 or less when nothing was sent. No registration. */
HIDSERV_API int32_t RequestWrite(const HidServIdentifier* id, HidServCallback callback,
                                 uint32_t tag, const uint8_t* data, uint32_t length, uint32_t key,
                                 uint32_t* unit_id);

/* Sends one output report of exactly length bytes (64 for command reports, report id first).
 * Greater than 0 when sent; 0 or less when not. */
HIDSERV_API int32_t RequestWriteOne(const HidServIdentifier* id, HidServCallback callback,
                                    uint32_t tag, const uint8_t* data, uint32_t length,
                                    uint32_t key, uint32_t* unit_id);

/* Reads a feature report into data (data[0] = report id on entry, caller-owned buffer of length
 * bytes); the number of bytes read, or 0 or less. The key covers the identifier only. */
HIDSERV_API int32_t RequestStatusGet(const HidServIdentifier* id, HidServCallback callback,
                                     uint32_t tag, uint8_t* data, uint32_t length, uint32_t key,
                                     uint32_t* unit_id);

/* Sends a feature report (report id first); the number of bytes sent, or 0 or less. */
HIDSERV_API int32_t RequestStatusSetFeature(const HidServIdentifier* id, HidServCallback callback,
                                            uint32_t tag, const uint8_t* data, uint32_t length,
                                            uint32_t key, uint32_t* unit_id);

#ifdef __cplusplus
}

static_assert(sizeof(HidServIdentifier) == 16, "identifier is 16 bytes");
static_assert(offsetof(HidServInnerRecord, payload) == 28, "inner pointer at byte 28");
static_assert(offsetof(HidServChannelRecord, count) == 4, "count at byte 4");
static_assert(offsetof(HidServChannelRecord, data) == 8, "data pointer at byte 8");
static_assert(offsetof(HidServChannelRecord, inner) == 16, "inner pointer at byte 16");
static_assert(offsetof(HidServEvent, channel) == 8, "channel pointer at byte 8");
#endif

#endif /* HIDSERV_HIDSERV_H */
