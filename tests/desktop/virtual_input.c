#define _GNU_SOURCE
/* Gives a headless sway a pointer and a keyboard: a headless compositor has no input devices, so
 * its seat offers clients no pointer and `swaymsg seat seat0 cursor ...` reaches nobody. This
 * client creates a virtual pointer (wlr-virtual-pointer-unstable-v1) and a virtual keyboard
 * (virtual-keyboard-unstable-v1) and holds them until its input ends. The rig places the cursor
 * with sway's cursor commands; drags and keys go through these devices, one line each on standard
 * input: "move DX DY", "press", "release", "key CODE" (an evdev key code, pressed and released);
 * "ok" answers each. A compositor's interactive move follows device motion, not its own cursor
 * commands, and the keyboard has the standard keymap, so key codes arrive as a real keyboard's
 * do (wtype makes up a keymap of its own, whose key codes are not a keyboard's). The interfaces
 * are declared here, as libwayland's marshaller needs them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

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

extern const struct wl_interface zwp_virtual_keyboard_v1_interface;
static const struct wl_interface* keyboard_manager_types[] = {&wl_seat_interface,
                                                              &zwp_virtual_keyboard_v1_interface};
static const struct wl_message keyboard_manager_requests[] = {
    {"create_virtual_keyboard", "on", keyboard_manager_types},
};
const struct wl_interface zwp_virtual_keyboard_manager_v1_interface = {
    "zwp_virtual_keyboard_manager_v1", 1, 1, keyboard_manager_requests, 0, NULL};
static const struct wl_message keyboard_requests[] = {
    {"keymap", "uhu", no_types},
    {"key", "uuu", no_types},
    {"modifiers", "uuuuu", no_types},
    {"destroy", "", no_types},
};
const struct wl_interface zwp_virtual_keyboard_v1_interface = {
    "zwp_virtual_keyboard_v1", 1, 4, keyboard_requests, 0, NULL};

static struct wl_seat* seat;
static struct wl_proxy* manager;
static struct wl_proxy* keyboard_manager;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, "wl_seat") == 0 && seat == NULL) {
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  } else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    keyboard_manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
  }
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener listener = {global, global_remove};

enum { kMotion = 0, kButton = 2, kFrame = 4, kDestroy = 8 };
enum { kKeymap = 0, kKey = 1, kKeyboardDestroy = 3 };

/* The standard keymap (evdev rules, pc105, us), handed over in shared memory. */
static int SendKeymap(struct wl_proxy* keyboard) {
  struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  struct xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, NULL, XKB_KEYMAP_COMPILE_NO_FLAGS) : NULL;
  char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : NULL;
  if (text == NULL) return -1;
  const size_t size = strlen(text) + 1;
  int fd = memfd_create("keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != (ssize_t)size) return -1;
  wl_proxy_marshal(keyboard, kKeymap, XKB_KEYMAP_FORMAT_TEXT_V1, fd, (uint32_t)size);
  close(fd);
  free(text);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return 0;
}
enum { kLeftButton = 0x110 };

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "virtual_input: no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, NULL);
  wl_display_roundtrip(display);
  if (seat == NULL || manager == NULL || keyboard_manager == NULL) {
    fprintf(stderr, "virtual_input: the compositor offers no virtual pointers or keyboards\n");
    return 1;
  }
  struct wl_proxy* pointer =
      wl_proxy_marshal_constructor(manager, 0, &zwlr_virtual_pointer_v1_interface, seat, NULL);
  struct wl_proxy* keyboard =
      wl_proxy_marshal_constructor(keyboard_manager, 0, &zwp_virtual_keyboard_v1_interface, seat, NULL);
  if (SendKeymap(keyboard) != 0) {
    fprintf(stderr, "virtual_input: no keymap\n");
    return 1;
  }
  wl_display_roundtrip(display);
  printf("input ready\n");
  fflush(stdout);
  char line[128];
  uint32_t time = 1;
  while (fgets(line, sizeof line, stdin) != NULL) {
    double dx = 0;
    double dy = 0;
    unsigned code = 0;
    time += 16;
    if (sscanf(line, "key %u", &code) == 1) {
      wl_proxy_marshal(keyboard, kKey, time, code, 1);
      wl_proxy_marshal(keyboard, kKey, time + 8, code, 0);
      wl_display_roundtrip(display);
      printf("ok\n");
      fflush(stdout);
      continue;
    }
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
  wl_proxy_marshal(keyboard, kKeyboardDestroy);
  wl_proxy_destroy(keyboard);
  wl_proxy_marshal(pointer, kDestroy);
  wl_proxy_destroy(pointer);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
