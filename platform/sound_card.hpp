// The AdLib-compatible sound card: the chip's index/status port and its data port.
//
//   port 0x388  write: register index latch; read: chip status
//   port 0x389  write: data for the latched register, handed to the chip with the time
// With no chip attached (no card in the PC) 0x388 reads 0xFF and writes go nowhere.
// The chip runs on its own clock, whatever the CPU does: the card is brought up to the
// present at least every `longest_silence` of machine time, also while interrupts are masked
// or the timer runs slowly, so its samples reach the audio output in steady, small bursts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/machine.hpp"

namespace pc {

class SoundCard {
 public:
  // 1,024 chip samples (20.6 ms): longer than a 50 Hz tick, so a playing timer, which
  // advances the card itself, never adds a wake-up of its own.
  static constexpr MachineTime longest_silence = 1024 * ticks_per_chip_sample;

  void attach(SoundChip* chip) { chip_ = chip; }
  SoundChip* chip() const { return chip_; }

  void write_index(uint8_t value) { index_ = value; }
  void write_data(uint8_t value, MachineTime now);
  // Here, as every access of the player's delay loops reads it.
  uint8_t read_status(MachineTime now) {
    if (chip_ == nullptr) return 0xFF;
    advanced_to_ = std::max(advanced_to_, now);
    return chip_->read_status(now);
  }
  void advance_to(MachineTime now);

  // When the card must next be advanced: `longest_silence` after the chip last heard of the
  // time; never without a chip.
  MachineTime next_advance() const {
    return chip_ != nullptr ? advanced_to_ + longest_silence
                            : std::numeric_limits<MachineTime>::max();
  }

 private:
  SoundChip* chip_ = nullptr;
  uint8_t index_ = 0;
  MachineTime advanced_to_ = 0;
};

}  // namespace pc
