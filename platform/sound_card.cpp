// Ports 0x388/0x389 in front of the attached sound chip, if any.
#include "platform/sound_card.hpp"

#include <algorithm>

namespace pc {

// Every access tells the chip the time, and so renders up to it.
void SoundCard::write_data(uint8_t value, MachineTime now) {
  if (chip_ == nullptr) return;
  chip_->write(index_, value, now);
  advanced_to_ = std::max(advanced_to_, now);
}

void SoundCard::advance_to(MachineTime now) {
  if (chip_ == nullptr) return;
  chip_->advance_to(now);
  advanced_to_ = std::max(advanced_to_, now);
}

}  // namespace pc
