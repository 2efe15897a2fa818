/* A stand-in transport library for the binding's failure tests. FAKE_INIT_RESULT sets what Init
 * returns; FAKE_WITHOUT_LAST leaves out the last entry point the program binds. */
#include <stdint.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT int32_t Debug(int32_t level) { return level; }
EXPORT int32_t Init(int32_t flags) { return flags == 0 ? FAKE_INIT_RESULT : 0; }
EXPORT int32_t End(void) { return 1; }
EXPORT int32_t RequestGetDeviceCount(const void* id, void* cb, uint32_t tag, uint32_t key,
                                     uint32_t* unit) {
  (void)id, (void)cb, (void)tag, (void)key, (void)unit;
  return 0;
}
EXPORT int32_t DeleteRequestFromUnitId(uint32_t unit) { return (int32_t)(unit != 0); }
EXPORT int32_t DeleteRequestFromHandle(const void* id) { return id != 0; }
EXPORT int32_t RequestWrite(const void* id, void* cb, uint32_t tag, const uint8_t* data,
                            uint32_t length, uint32_t key, uint32_t* unit) {
  (void)id, (void)cb, (void)tag, (void)data, (void)key, (void)unit;
  return (int32_t)length;
}
EXPORT int32_t RequestWriteOne(const void* id, void* cb, uint32_t tag, const uint8_t* data,
                               uint32_t length, uint32_t key, uint32_t* unit) {
  (void)id, (void)cb, (void)tag, (void)data, (void)key, (void)unit;
  return (int32_t)length;
}
EXPORT int32_t RequestStatusWrite(const void* id, void* cb, uint32_t tag, const uint8_t* data,
                                  uint32_t length, uint32_t key, uint32_t* unit) {
  (void)id, (void)cb, (void)tag, (void)data, (void)length, (void)key;
  if (unit) *unit = 7;
  return 1;
}
EXPORT int32_t RequestStatusGet(const void* id, void* cb, uint32_t tag, uint8_t* data,
                                uint32_t length, uint32_t key, uint32_t* unit) {
  (void)id, (void)cb, (void)tag, (void)data, (void)length, (void)key, (void)unit;
  return 0;
}
EXPORT int32_t RequestAsyncRead(const void* id, void* cb, uint32_t tag, uint32_t key,
                                uint32_t* unit) {
  (void)id, (void)cb, (void)tag, (void)key;
  if (unit) *unit = 5;
  return 1;
}
#ifndef FAKE_WITHOUT_LAST
EXPORT int32_t RequestStatusSetFeature(const void* id, void* cb, uint32_t tag,
                                       const uint8_t* data, uint32_t length, uint32_t key,
                                       uint32_t* unit) {
  (void)id, (void)cb, (void)tag, (void)data, (void)key, (void)unit;
  return (int32_t)length;
}
#endif
