// Rendering the chip up to the machine's present, in chunks, with the register writes told to
// it ahead.
#include "platform/opl2/emulated_chip.hpp"

#include <algorithm>
#include <array>

namespace pc {

EmulatedChip::EmulatedChip(SampleSink& sink, MachineTime start)
    : sink_(sink), next_sample_(chip_samples_before(start)) {
  // The chip's clocks count from machine time 0, wherever rendering starts.
  chip_.start_at_sample(next_sample_);
}

void EmulatedChip::render_before(MachineTime when) {
  uint64_t end = chip_samples_before(when);
  std::array<int16_t, 1024> buffer;
  while (next_sample_ < end) {
    std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), end - next_sample_));
    chip_.generate(buffer.data(), n);
    sink_.take(std::span<const int16_t>(buffer.data(), n));
    next_sample_ += n;
  }
}

void EmulatedChip::write(uint8_t reg, uint8_t value, MachineTime when) {
  // Told ahead and rendered at the next advance: the chip then renders across the writes of
  // a whole timer tick in long blocks, not in pieces a sample or two long between them.
  chip_.write_at(chip_samples_before(when), reg, value);  // never before the samples rendered
}

uint8_t EmulatedChip::read_status(MachineTime when) {
  // A player's delay loops read the status dozens of times a write: where the answer cannot
  // change, rendering waits for the next advance rather than run a sample at a time.
  if (!chip_.status_settled()) {
    render_before(when);
    chip_.apply_due_writes();
  }
  return chip_.status();
}

void EmulatedChip::advance_to(MachineTime when) { render_before(when); }

}  // namespace pc
