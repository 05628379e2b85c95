// The page's sound card and the block the audio device takes from the feed.
#include "platform/web/page_audio.hpp"

#include <algorithm>

namespace pc::web {

PageAudioChip::PageAudioChip() = default;

void PageAudioChip::write(uint8_t reg, uint8_t value, MachineTime when) {
  emulation(when).write(reg, value, when);
}

uint8_t PageAudioChip::read_status(MachineTime when) { return emulation(when).read_status(when); }

void PageAudioChip::advance_to(MachineTime when) { emulation(when).advance_to(when); }

std::span<const int16_t> PageAudioChip::fill(std::size_t count) {
  const std::span<int16_t> block(block_.data(), std::min(count, block_.size()));
  feed_.fill(block);
  return block;
}

// The chip starts rendering at the first access, not at machine time 0, so a machine that ran
// a while before its first sound does not pour that silence into the feed at once.
EmulatedChip& PageAudioChip::emulation(MachineTime when) {
  if (!chip_) chip_.emplace(feed_, when);
  return *chip_;
}

}  // namespace pc::web
