// The recording sound card: every data write is logged; the status port reads 0x00, which is
// what a YM3812 with no timer expired shows.
#include "platform/recording_chip.hpp"

namespace pc {

void RecordingChip::write(uint8_t reg, uint8_t value, MachineTime when) {
  writes_.push_back({when, reg, value});
}

uint8_t RecordingChip::read_status(MachineTime) {
  ++status_reads_;
  return 0x00;
}

}  // namespace pc
