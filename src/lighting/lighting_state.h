#pragma once

#include "lighting/lighting_record.h"

namespace tessaron::lighting {

// What the host knows of the current profile's lighting; replaced by every read.
struct LightingState {
  int effect = 0;
  int brightness = 0;  // 0..24
  int speed = 0;       // 0..24; the speed slider sits at 24 - speed
  int direction = kDirectionFirst;
  int four_colour = 0;  // 0..3
  int report_rate = 0;  // 0..3: the report-rate button 1..4 minus one
  bool multicolour = false;
  Colour colour = 0;  // shown by both the breathing and the reactive colour button
  Colour base_colour = 0;
  Colour paint_colour = 0;
  bool panel_switch = false;  // persisted as DengCheck in wskb.ini
};

// The painting tools of the user modes (effect 20).
struct PaintingState {
  int tool = 0;  // 0 paints with the paint colour, 1 with the base colour
  Colour base_colour = 0;
  Colour paint_colour = 0;
};

}  // namespace tessaron::lighting
