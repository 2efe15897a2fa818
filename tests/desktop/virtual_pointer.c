/* Gives a headless sway a pointer: a headless compositor has no input devices, so its seat offers
 * clients no pointer and `swaymsg seat seat0 cursor ...` reaches nobody. This client creates a
 * virtual pointer (wlr-virtual-pointer-unstable-v1) and holds it until its input ends. The rig
 * places the cursor with sway's cursor commands; drags go through this device (one line each on
 * standard input: "move DX DY", "press", "release"; "ok" answers each), because a compositor's
 * interactive move follows device motion, not its own cursor commands. The two interfaces are
 * declared here, as libwayland's marshaller needs them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wayland-client.h>

extern const struct wl_interface zwlr_virtual_pointer_v1_interface;

static const struct wl_interface* manager_types[] = {&wl_seat_interface, &zwlr_virtual_pointer_v1_interface,
                                                     &wl_seat_interface, NULL,
                                                     &zwlr_virtual_pointer_v1_interface};
static const struct wl_message manager_requests[] = {
    {"create_virtual_pointer", "?on", manager_types},
    {"destroy", "", NULL},
    {"create_virtual_pointer_with_output", "2?o?on", manager_types + 2},
};
const struct wl_interface zwlr_virtual_pointer_manager_v1_interface = {
    "zwlr_virtual_pointer_manager_v1", 2, 3, manager_requests, 0, NULL};

static const struct wl_interface* no_types[8] = {NULL};
static const struct wl_message pointer_requests[] = {
    {"motion", "uff", no_types},       {"motion_absolute", "uuuuu", no_types},
    {"button", "uuu", no_types},       {"axis", "uuf", no_types},
    {"frame", "", no_types},           {"axis_source", "u", no_types},
    {"axis_stop", "uu", no_types},     {"axis_discrete", "uufi", no_types},
    {"destroy", "", no_types},
};
const struct wl_interface zwlr_virtual_pointer_v1_interface = {
    "zwlr_virtual_pointer_v1", 2, 9, pointer_requests, 0, NULL};

static struct wl_seat* seat;
static struct wl_proxy* manager;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, "wl_seat") == 0 && seat == NULL) {
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  }
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener listener = {global, global_remove};

enum { kMotion = 0, kButton = 2, kFrame = 4, kDestroy = 8 };
enum { kLeftButton = 0x110 };

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "virtual_pointer: no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, NULL);
  wl_display_roundtrip(display);
  if (seat == NULL || manager == NULL) {
    fprintf(stderr, "virtual_pointer: the compositor offers no virtual pointers\n");
    return 1;
  }
  struct wl_proxy* pointer =
      wl_proxy_marshal_constructor(manager, 0, &zwlr_virtual_pointer_v1_interface, seat, NULL);
  wl_display_roundtrip(display);
  printf("pointer ready\n");
  fflush(stdout);
  char line[128];
  uint32_t time = 1;
  while (fgets(line, sizeof line, stdin) != NULL) {
    double dx = 0;
    double dy = 0;
    time += 16;
    if (sscanf(line, "move %lf %lf", &dx, &dy) == 2) {
      wl_proxy_marshal(pointer, kMotion, time, wl_fixed_from_double(dx), wl_fixed_from_double(dy));
    } else if (strncmp(line, "press", 5) == 0 || strncmp(line, "release", 7) == 0) {
      wl_proxy_marshal(pointer, kButton, time, kLeftButton, line[0] == 'p' ? 1 : 0);
    } else {
      continue;
    }
    wl_proxy_marshal(pointer, kFrame);
    wl_display_roundtrip(display);
    printf("ok\n");
    fflush(stdout);
  }
  wl_proxy_marshal(pointer, kDestroy);
  wl_proxy_destroy(pointer);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
