// The AdLib-compatible sound card: the chip's index/status port and its data port.
//
//   port 0x388  write: register index latch; read: chip status
//   port 0x389  write: data for the latched register, handed to the chip with the time
// With no chip attached (no card in the PC) 0x388 reads 0xFF and writes go nowhere.
#pragma once

#include <cstdint>

#include "platform/machine.hpp"

namespace pc {

class SoundCard {
 public:
  void attach(SoundChip* chip) { chip_ = chip; }
  SoundChip* chip() const { return chip_; }

  void write_index(uint8_t value) { index_ = value; }
  void write_data(uint8_t value, MachineTime now);
  uint8_t read_status(MachineTime now);
  void advance_to(MachineTime now);

 private:
  SoundChip* chip_ = nullptr;
  uint8_t index_ = 0;
};

}  // namespace pc
