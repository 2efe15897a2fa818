#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

#include "lighting/key_colour_table.h"
#include "lighting/lighting_state.h"
#include "lighting/preview_tables.h"

namespace tessaron::lighting {

// What one frame step needs of the lighting state.
struct PreviewInput {
  int effect = 0;
  bool multicolour = false;
  Colour colour = 0;
  int direction = kDirectionFirst;
  // The current profile's per-key colour slot, shown by effect 20; empty shows the faces.
  std::span<const uint8_t> key_colours;

  static PreviewInput From(const LightingState& state, std::span<const uint8_t> key_colours = {}) {
    return {state.effect, state.multicolour, state.colour, state.direction, key_colours};
  }
};

// What the on-screen keys show in one frame, per colour index: a colour, or kShowFace.
using PreviewFrame = KeyColourView;

// The effect preview of the on-screen keyboard: one frame step per 50 ms tick. Phases persist
// per effect; selecting an effect marks a reset that the next tick performs before its step.
// Not thread-safe; a step entered again while it runs is skipped.
class PreviewEngine {
 public:
  // Returns a wheel index 0..254; the default draws from a seeded generator.
  using RandomSource = std::function<int()>;

  explicit PreviewEngine(RandomSource random = nullptr);

  // The effect was selected: one frame step at once, and the next Tick resets first.
  const PreviewFrame& SelectEffect(const PreviewInput& input);
  // One timer tick while the panel is on. False when skipped because a step is running.
  bool Tick(const PreviewInput& input);
  const PreviewFrame& frame() const { return m_frame; }

 private:
  using Layers = std::array<std::array<uint8_t, preview::kGridColumns>, 4>;
  struct Levels {
    std::array<uint8_t, keys::kColourIndexCount> brightness{};
    std::array<uint8_t, keys::kColourIndexCount> wheel{};
  };
  struct WaveSet {
    Layers layers{};
    Levels* levels;
  };

  RandomSource m_random;
  PreviewFrame m_frame{};
  std::atomic<bool> m_running{false};
  bool m_resetPending = true;  // the first tick starts the effect as a selection would

  std::array<int, 21> m_phase{};                              // per effect id
  int m_slowIndex = 0;                                        // effect 9
  std::array<uint8_t, keys::kColourIndexCount> m_keyPhase{};  // effect 13
  bool m_keyPhasesSet = false;
  int m_sparkle = 0;  // never reset

  Levels m_levels6, m_levels14, m_levels16, m_levels17;  // effects 14 and 15 share theirs
  WaveSet m_wave6{{}, &m_levels6}, m_wave15{{}, &m_levels14}, m_wave16{{}, &m_levels16},
      m_wave17{{}, &m_levels17};
  int m_dropColumn = 0;  // effect 15
  bool m_wave16Started = false;
  int m_script = 0;  // effect 6: phase 0..4, row counter, colour counter
  int m_row = 0;
  uint8_t m_colourCounter = 0;

  void Step(const PreviewInput& in);
  void Reset();
  int Random();

  void StepPhase(int effect, int step, int period, bool up);
  void GridColumns(const PreviewInput& in, int effect, int offset, int period, bool flash);
  void Rows(int effect);
  void KeyOrder(const PreviewInput& in, int effect);
  void Rings(int effect);
  void SlowBreath(const PreviewInput& in);
  void KeyPhases();
  void Sparkle();
  void Wave15(const PreviewInput& in);
  void Wave16(const PreviewInput& in);
  void Wave17(const PreviewInput& in);
  void Script6(const PreviewInput& in);
  void UserColours(const PreviewInput& in);

  static void Seed(WaveSet& set, int column, int row);
  static uint8_t Combined(const WaveSet& set, int column);
  void LightUp(WaveSet& set, bool multicolour);
  static void MoveDiagonal(WaveSet& set);
  static void MoveVertical(WaveSet& set);
  void Draw(Levels& levels, const PreviewInput& in, bool fast_fade, bool wheel_colours);
};

}  // namespace tessaron::lighting
