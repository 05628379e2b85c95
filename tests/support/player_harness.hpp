// Runs the player on the headless machine with a recording sound chip, for the player's
// tests: a session plays one module in mode 1 (the test ticks) or mode 0 (the timer ticks),
// and hands back the chip writes of each step.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <tuple>
#include <vector>

#include "platform/headless.hpp"
#include "platform/recording_chip.hpp"
#include "player/player.hpp"
#include "player/player_state.hpp"

namespace song_test {

using Write = pc::RecordingChip::Write;
using Writes = std::vector<Write>;

// A chip that is not there: the bus floats, so the status port reads 0xFF. It still logs
// whatever reaches it, which shows the probe.
class AbsentChip : public pc::RecordingChip {
 public:
  uint8_t read_status(pc::MachineTime when) override {
    pc::RecordingChip::read_status(when);
    return 0xFF;
  }
};

inline std::function<void()>& session_body() {
  static std::function<void()> body;
  return body;
}

inline void run_session_body() {
  session_body()();
  pc::dos_terminate(0);
}

struct Session {
  pc::HeadlessMachine machine;
  pc::RecordingChip present_chip;
  AbsentChip absent_chip;
  pc::RecordingChip* chip;
  PlayerState state{};
  std::vector<uint8_t> module;

  explicit Session(std::vector<uint8_t> bytes, bool with_chip = true)
      : chip(with_chip ? &present_chip : &absent_chip), module(std::move(bytes)) {
    restore_player_variables();
    machine.attach_sound_chip(chip);
  }

  // Runs `body` as the machine's program (the player reaches the ports only from there).
  void run(std::function<void()> body) {
    session_body() = std::move(body);
    machine.run(run_session_body);
  }

  // Inside run(): the writes that `step` makes.
  Writes writes_of(const std::function<void()>& step) {
    size_t first = chip->writes().size();
    step();
    return Writes(chip->writes().begin() + first, chip->writes().end());
  }
  Writes start(uint8_t mode = 1) {
    return writes_of([&] { player_start(module, &state, mode); });
  }
  Writes tick() {
    return writes_of([&] { player_tick(module, &state); });
  }
  std::vector<Writes> ticks(int n) {
    std::vector<Writes> out;
    for (int i = 0; i < n; ++i) out.push_back(tick());
    return out;
  }

  // Starts in mode 1 and plays `n` ticks; element 0 is player_start's writes.
  std::vector<Writes> play(int n) {
    std::vector<Writes> out;
    run([&] {
      out.push_back(start(1));
      for (auto& w : ticks(n)) out.push_back(std::move(w));
    });
    return out;
  }
};

// Field by field (the structs have padding, so their bytes are not compared).
inline bool same_state(const PlayerState& a, const PlayerState& b) {
  auto channel_fields = [](const ChannelState& c) {
    return std::tuple(c.note, c.octave, c.instrument, c.effect, c.param, c.volume, c.arp_phase,
                      c.pitch_offset, c.porta_target, c.porta_speed);
  };
  for (int c = 0; c < channel_count; ++c)
    if (channel_fields(a.channels[c]) != channel_fields(b.channels[c])) return false;
  return a.track_table == b.track_table && a.channel_event_ptr == b.channel_event_ptr &&
         a.channel_skip == b.channel_skip &&
         std::tuple(a.order_pos, a.row, a.tick_count, a.speed, a.event_note, a.event_octave,
                    a.event_instrument, a.event_effect, a.event_param) ==
             std::tuple(b.order_pos, b.row, b.tick_count, b.speed, b.event_note, b.event_octave,
                        b.event_instrument, b.event_effect, b.event_param) &&
         a.carrier_level == b.carrier_level && a.modulator_level == b.modulator_level;
}

// The pitch values that reached `channel` through its 0xB0 register with key-on set,
// decoded with the 0xA0 value last written before.
inline std::vector<int> pitches(const Writes& writes, uint8_t channel) {
  std::vector<int> out;
  int low = 0;
  for (const Write& w : writes) {
    if (w.reg == 0xA0 + channel) low = w.value;
    if (w.reg == 0xB0 + channel && (w.value & 0x20)) {
      int fnum = (w.value & 3) << 8 | low;
      out.push_back((w.value >> 2 & 7) * 344 + fnum - 342);
    }
  }
  return out;
}

// The register image after `writes`, from all-zero registers.
inline std::array<int, 256> register_image(const Writes& writes) {
  std::array<int, 256> regs{};
  for (const Write& w : writes) regs[w.reg] = w.value;
  return regs;
}

inline Writes writes_to(const Writes& writes, uint8_t reg) {
  Writes out;
  for (const Write& w : writes)
    if (w.reg == reg) out.push_back(w);
  return out;
}

}  // namespace song_test
