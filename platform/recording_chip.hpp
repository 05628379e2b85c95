// A sound card for tests and tools that makes no sound: it answers the player's probe as a
// real YM3812 does (status 0x00 after a reset, so bit 6 is clear) and records every register
// write with the machine time at which it reached the chip, in order.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.hpp"

namespace pc {

class RecordingChip : public SoundChip {
 public:
  struct Write {
    MachineTime when;
    uint8_t reg;
    uint8_t value;
    bool operator==(const Write&) const = default;
  };

  void write(uint8_t reg, uint8_t value, MachineTime when) override;
  uint8_t read_status(MachineTime when) override;

  const std::vector<Write>& writes() const { return writes_; }
  uint64_t status_reads() const { return status_reads_; }
  void clear() {
    writes_.clear();
    status_reads_ = 0;
  }

 private:
  std::vector<Write> writes_;
  uint64_t status_reads_ = 0;
};

}  // namespace pc
