// Ports 0x388/0x389 in front of the attached sound chip, if any.
#include "platform/sound_card.hpp"

namespace pc {

void SoundCard::write_data(uint8_t value, MachineTime now) {
  if (chip_ != nullptr) chip_->write(index_, value, now);
}

uint8_t SoundCard::read_status(MachineTime now) {
  return chip_ != nullptr ? chip_->read_status(now) : 0xFF;
}

void SoundCard::advance_to(MachineTime now) {
  if (chip_ != nullptr) chip_->advance_to(now);
}

}  // namespace pc
