#include "lighting/preview.h"

#include <random>

namespace tessaron::lighting {

using namespace preview;

namespace {

enum Layer { kDownLeft, kDownRight, kUpRight, kUpLeft };

constexpr int Wrap(int value, int period) { return ((value % period) + period) % period; }

const Tables& T() { return PreviewTables(); }

}  // namespace

PreviewEngine::PreviewEngine(RandomSource random) : m_random(std::move(random)) {
  if (!m_random) {
    m_random = [generator = std::minstd_rand(std::random_device{}())]() mutable {
      return std::uniform_int_distribution<int>(0, 254)(generator);
    };
  }
  m_frame.fill(kShowFace);
}

int PreviewEngine::Random() { return m_random() & 0xFF; }

const PreviewFrame& PreviewEngine::SelectEffect(const PreviewInput& input) {
  if (!m_running.exchange(true)) {
    Step(input);
    m_running = false;
  }
  m_resetPending = true;
  return m_frame;
}

bool PreviewEngine::Tick(const PreviewInput& input) {
  if (m_running.exchange(true)) return false;
  if (m_resetPending) {
    Reset();
    m_resetPending = false;
  }
  Step(input);
  m_running = false;
  return true;
}

void PreviewEngine::Reset() {
  m_phase[4] = 0;
  m_script = 0;
  m_row = 0;
  m_colourCounter = 0;
  m_dropColumn = 0;
  m_levels14 = {};
  m_wave15.layers = {};
  Seed(m_wave15, 9, 6);
  m_levels17 = {};
  m_wave17.layers = {};
  Seed(m_wave17, 1, 0);
}

void PreviewEngine::Step(const PreviewInput& in) {
  m_frame.fill(kShowFace);
  const bool up = in.direction != kDirectionSecond;
  const bool multi = in.multicolour;
  switch (in.effect) {
    case 1:
      GridColumns(in, 1, multi ? 9 : 7, multi ? kWheelSize : 96, false);
      StepPhase(1, multi ? 9 : 7, multi ? kWheelSize : 96, up);
      break;
    case 2:
      GridColumns(in, 2, 5, multi ? kWheelSize : 128, !multi);
      StepPhase(2, 4, multi ? kWheelSize : 128, multi ? up : true);
      break;
    case 3:
      Rows(3);
      StepPhase(3, 3, kWheelSize, up);
      break;
    case 4:
      Rings(4);
      StepPhase(4, 2, kWheelSize, up);
      break;
    case 5:
      KeyOrder(in, 5);
      StepPhase(5, 4, multi ? kWheelSize : 96, up);
      break;
    case 6:
      Script6(in);
      break;
    case 7:
      for (uint8_t k : T().key_order) m_frame[k] = in.colour & 0xFFFFFF;
      break;
    case 8: {
      const Colour c = Wheel()[static_cast<size_t>(Wrap(m_phase[8], kWheelSize))];
      for (uint8_t k : T().key_order) m_frame[k] = c;
      StepPhase(8, 2, kWheelSize, true);
      break;
    }
    case 9:
      SlowBreath(in);
      break;
    case 13:
      KeyPhases();
      break;
    case 14:
      Sparkle();
      break;
    case 15:
      Wave15(in);
      break;
    case 16:
      Wave16(in);
      break;
    case 17:
      Wave17(in);
      break;
    case 20:
      UserColours(in);
      break;
    default:
      break;  // 10, 11, 12, 18 and unlisted ids: every key shows its face
  }
}

void PreviewEngine::StepPhase(int effect, int step, int period, bool up) {
  int& phase = m_phase[static_cast<size_t>(effect)];
  phase = Wrap(up ? phase + step : phase - step, period);
}

// Effects 1 and 2: a per-column offset along the grid; multicolour on the wheel, otherwise the
// single colour scaled by a ramp (the flash ramp's offset follows the direction).
void PreviewEngine::GridColumns(const PreviewInput& in, int effect, int offset, int period,
                                bool flash) {
  const int phase = m_phase[static_cast<size_t>(effect)];
  const int sign = flash && in.direction == kDirectionSecond ? -1 : 1;
  for (const auto& row : T().grid) {
    for (int col = 0; col < kGridColumns; ++col) {
      const uint8_t k = row[static_cast<size_t>(col)];
      if (k == kNoKey) continue;
      const auto at = static_cast<size_t>(Wrap(phase + sign * offset * col, period));
      if (in.multicolour) {
        m_frame[k] = Wheel()[at];
      } else {
        m_frame[k] = Scale(in.colour, flash ? FlashRamp()[at] : BreathingRamp()[at]);
      }
    }
  }
}

void PreviewEngine::Rows(int effect) {
  const int phase = m_phase[static_cast<size_t>(effect)];
  for (int r = 0; r < kGridRows; ++r) {
    const Colour c = Wheel()[static_cast<size_t>(Wrap(phase + 32 * r, kWheelSize))];
    for (uint8_t k : T().grid[static_cast<size_t>(r)]) {
      if (k != kNoKey) m_frame[k] = c;
    }
  }
}

void PreviewEngine::KeyOrder(const PreviewInput& in, int effect) {
  const int phase = m_phase[static_cast<size_t>(effect)];
  for (int i = 0; i < kPreviewKeys; ++i) {
    const uint8_t k = T().key_order[static_cast<size_t>(i)];
    if (in.multicolour) {
      m_frame[k] = Wheel()[static_cast<size_t>(Wrap(phase + 5 * i, kWheelSize))];
    } else {
      m_frame[k] = Scale(in.colour, BreathingRamp()[static_cast<size_t>(Wrap(phase + 5 * i, 96))]);
    }
  }
}

void PreviewEngine::Rings(int effect) {
  const int phase = m_phase[static_cast<size_t>(effect)];
  for (uint8_t k : T().key_order) {
    const int ring = T().ring_of[k];
    m_frame[k] = Wheel()[static_cast<size_t>(Wrap(phase + 21 * ring, kWheelSize))];
  }
}

void PreviewEngine::SlowBreath(const PreviewInput& in) {
  const int b = SlowBreathing()[static_cast<size_t>(m_slowIndex)];
  for (const auto& row : T().grid) {
    for (int col = 0; col < kGridColumns; ++col) {
      const uint8_t k = row[static_cast<size_t>(col)];
      if (k == kNoKey) continue;
      const Colour c = in.multicolour ? Wheel()[static_cast<size_t>(7 * col)] : in.colour;
      m_frame[k] = Scale(c, b);
    }
  }
  m_slowIndex = (m_slowIndex + 2) % 128;
}

void PreviewEngine::KeyPhases() {
  if (!m_keyPhasesSet) {
    for (int i = 0; i < kPreviewKeys; ++i) {
      m_keyPhase[T().key_order[static_cast<size_t>(i)]] =
          static_cast<uint8_t>((33 * i) % kWheelSize);
    }
    m_keyPhasesSet = true;
  }
  for (uint8_t k : T().key_order) {
    m_frame[k] = Wheel()[m_keyPhase[k]];
    const int next = m_keyPhase[k] + 3;
    m_keyPhase[k] = static_cast<uint8_t>(next >= kWheelSize ? 0 : next);
  }
}

void PreviewEngine::Sparkle() {
  for (int i = 0; i < 3; ++i) {
    m_sparkle = (m_sparkle + 1) % kPreviewKeys;
    const uint8_t k = T().sparkle[static_cast<size_t>(m_sparkle)];
    m_levels14.brightness[k] = 255;
    m_levels14.wheel[k] = static_cast<uint8_t>(Random());
  }
  Draw(m_levels14, PreviewInput{}, false, /*wheel_colours=*/true);
}

void PreviewEngine::Wave15(const PreviewInput& in) {
  for (int offset : {10, 13, 16}) Seed(m_wave15, (m_dropColumn + offset) % kGridColumns, 0);
  m_dropColumn = (m_dropColumn + 16) % kGridColumns;
  LightUp(m_wave15, in.multicolour);
  MoveVertical(m_wave15);
  Draw(m_levels14, in, false, in.multicolour);
}

void PreviewEngine::Wave16(const PreviewInput& in) {
  if (!m_wave16Started) {
    Seed(m_wave16, 9, 6);
    m_wave16Started = true;
  }
  const uint8_t column = Combined(m_wave16, 9);
  if (column == 1u << 0) Seed(m_wave16, 9, 0);
  if (column == 1u << 6) Seed(m_wave16, 9, 6);
  LightUp(m_wave16, in.multicolour);
  MoveDiagonal(m_wave16);
  Draw(m_levels16, in, false, in.multicolour);
}

void PreviewEngine::Wave17(const PreviewInput& in) {
  if (Combined(m_wave17, 1) == 1u << 0) Seed(m_wave17, 1, 0);
  if (Combined(m_wave17, 22) == 1u << 6) Seed(m_wave17, 22, 6);
  LightUp(m_wave17, in.multicolour);
  MoveDiagonal(m_wave17);
  Draw(m_levels17, in, false, in.multicolour);
}

void PreviewEngine::Script6(const PreviewInput& in) {
  Levels& levels = m_levels6;
  const auto light = [&](uint8_t k, int colour_step) {
    if (in.multicolour) {
      m_colourCounter = static_cast<uint8_t>(m_colourCounter + colour_step);
      levels.wheel[k] = m_colourCounter;
    }
    levels.brightness[k] = 255;
  };
  ++m_colourCounter;
  switch (m_script) {
    case 0:
      for (uint8_t k : T().sweep[static_cast<size_t>(m_row)]) light(k, 11);
      if (++m_row >= static_cast<int>(T().sweep.size())) {
        m_row = 0;
        m_script = 1;
      }
      break;
    case 1:
      if (m_row <= 30) {
        for (uint8_t k : T().pairs[static_cast<size_t>(m_row % 16)]) light(k, 1);
        ++m_row;
      } else if (levels.brightness[T().key_l] == 0) {
        m_row = 0;
        m_script = 2;
      }
      break;
    case 2:
      Seed(m_wave6, 11, 2);  // key P
      m_script = 3;
      break;
    case 3:
      LightUp(m_wave6, in.multicolour);
      MoveDiagonal(m_wave6);
      if (levels.brightness[T().key_left_ctrl] > 0) m_script = 4;
      break;
    default:
      if (levels.brightness[T().key_left_ctrl] == 0) {
        m_row = 0;
        m_script = 0;
      }
      break;
  }
  Draw(levels, in, /*fast_fade=*/true, in.multicolour);
}

void PreviewEngine::UserColours(const PreviewInput& in) {
  if (in.key_colours.size() < keys::kColourIndexCount * 3) return;
  for (int b = 0; b < kPaintButtonCount; ++b) {
    const uint8_t k = ColourIndexOfPaintButton(b);
    m_frame[k] = ColourAt(in.key_colours.data() + k * 3);
  }
}

void PreviewEngine::Seed(WaveSet& set, int column, int row) {
  for (auto& layer : set.layers)
    layer[static_cast<size_t>(column)] |= static_cast<uint8_t>(1u << row);
}

uint8_t PreviewEngine::Combined(const WaveSet& set, int column) {
  uint8_t bits = 0;
  for (const auto& layer : set.layers) bits |= layer[static_cast<size_t>(column)];
  return bits;
}

void PreviewEngine::LightUp(WaveSet& set, bool multicolour) {
  for (int r = 0; r < kGridRows; ++r) {
    for (int col = 0; col < kGridColumns; ++col) {
      const uint8_t k = T().grid[static_cast<size_t>(r)][static_cast<size_t>(col)];
      if (k == kNoKey || (Combined(set, col) & (1u << r)) == 0) continue;
      set.levels->brightness[k] = 255;
      if (multicolour) set.levels->wheel[k] = static_cast<uint8_t>(Random());
    }
  }
}

void PreviewEngine::MoveDiagonal(WaveSet& set) {
  const Layers old = set.layers;
  for (size_t c = 0; c < static_cast<size_t>(kGridColumns); ++c) {
    const auto from_right = [&](Layer layer) -> uint8_t {
      return c + 1 < static_cast<size_t>(kGridColumns) ? old[layer][c + 1] : 0;
    };
    const auto from_left = [&](Layer layer) -> uint8_t { return c > 0 ? old[layer][c - 1] : 0; };
    set.layers[kDownLeft][c] =
        static_cast<uint8_t>((old[kDownLeft][c] << 1) | from_right(kDownLeft));
    set.layers[kDownRight][c] =
        static_cast<uint8_t>((old[kDownRight][c] << 1) | from_left(kDownRight));
    set.layers[kUpRight][c] = static_cast<uint8_t>((old[kUpRight][c] >> 1) | from_left(kUpRight));
    set.layers[kUpLeft][c] = static_cast<uint8_t>((old[kUpLeft][c] >> 1) | from_right(kUpLeft));
  }
}

void PreviewEngine::MoveVertical(WaveSet& set) {
  for (size_t c = 0; c < static_cast<size_t>(kGridColumns); ++c) {
    set.layers[kDownLeft][c] = static_cast<uint8_t>(set.layers[kDownLeft][c] << 1);
    set.layers[kDownRight][c] = static_cast<uint8_t>(set.layers[kDownRight][c] << 1);
    set.layers[kUpRight][c] = static_cast<uint8_t>(set.layers[kUpRight][c] >> 1);
    set.layers[kUpLeft][c] = static_cast<uint8_t>(set.layers[kUpLeft][c] >> 1);
  }
}

void PreviewEngine::Draw(Levels& levels, const PreviewInput& in, bool fast_fade,
                         bool wheel_colours) {
  for (uint8_t k : T().key_order) {
    uint8_t& b = levels.brightness[k];
    b = fast_fade ? FadeFast(b) : FadeStandard(b);
    const Colour c = wheel_colours ? Wheel()[static_cast<size_t>(levels.wheel[k] % kWheelSize)]
                                   : in.colour & 0xFFFFFF;
    m_frame[k] = Scale(c, b);
  }
}

}  // namespace tessaron::lighting
