// Ports 0x388 and 0x389 with and without a chip behind them, and the chip's clock, which
// runs on whatever the CPU does.
#include <gtest/gtest.h>

#include <vector>

#include "platform/headless.hpp"
#include "platform/pc.hpp"
#include "platform/sound_card.hpp"

namespace {

struct Write {
  uint8_t reg, value;
  pc::MachineTime when;
  bool operator==(const Write&) const = default;
};

class LoggingChip : public pc::SoundChip {
 public:
  void write(uint8_t reg, uint8_t value, pc::MachineTime when) override {
    writes.push_back({reg, value, when});
  }
  uint8_t read_status(pc::MachineTime) override { return 0x06; }
  void advance_to(pc::MachineTime when) override { advances.push_back(when); }
  std::vector<Write> writes;
  std::vector<pc::MachineTime> advances;
};

uint8_t status = 0;

void program_two_registers() {
  pc::port_out(0x388, 0x20);    // at time 0
  pc::port_out(0x389, 0x21);    // at 12
  status = pc::port_in(0x388);  // at 24
  pc::port_out(0x388, 0xB0);    // at 36
  pc::port_out(0x389, 0x31);    // at 48
  pc::dos_terminate(0);
}

// Runs `program` on a headless machine with `chip` as its sound card.
void run_with(LoggingChip& chip, void (*program)()) {
  pc::HeadlessMachine machine;
  machine.attach_sound_chip(&chip);
  machine.run(program);
}

TEST(SoundCard, IndexLatchAndTimedDataWritesReachTheChip) {
  LoggingChip chip;
  run_with(chip, program_two_registers);
  EXPECT_EQ(chip.writes, (std::vector<Write>{{0x20, 0x21, 12}, {0xB0, 0x31, 48}}));
  EXPECT_EQ(status, 0x06);
}

TEST(SoundCard, WithoutAChipStatusReadsFF) {
  pc::HeadlessMachine machine;
  machine.run(program_two_registers);
  EXPECT_EQ(status, 0xFF);
}

// Interrupts masked, no timer tick, no chip access: the program only polls the retrace.
void poll_with_interrupts_masked() {
  pc::disable_interrupts();
  while (pc::current_machine().now() < 6 * pc::SoundCard::longest_silence + 1000)
    pc::port_in(0x3DA);
  pc::dos_terminate(0);
}

TEST(SoundCard, ChipIsBroughtUpToTheTimeEveryLongestSilenceWithoutTicksOrAccesses) {
  LoggingChip chip;
  run_with(chip, poll_with_interrupts_masked);
  const pc::MachineTime step = pc::SoundCard::longest_silence;
  std::vector<pc::MachineTime> expected;
  for (pc::MachineTime t = step; t <= 6 * step; t += step) expected.push_back(t);
  EXPECT_EQ(chip.advances, expected);
  EXPECT_TRUE(chip.writes.empty());
}

}  // namespace
