// Ports 0x388 and 0x389 with and without a chip behind them.
#include <gtest/gtest.h>

#include <vector>

#include "platform/headless.hpp"
#include "platform/pc.hpp"

namespace {

struct Write {
  uint8_t reg, value;
  pc::MachineTime when;
  bool operator==(const Write&) const = default;
};

class LoggingChip : public pc::SoundChip {
 public:
  void write(uint8_t reg, uint8_t value, pc::MachineTime when) override { writes.push_back({reg, value, when}); }
  uint8_t read_status(pc::MachineTime) override { return 0x06; }
  std::vector<Write> writes;
};

uint8_t status = 0;

void program_two_registers() {
  pc::port_out(0x388, 0x20);  // at time 0
  pc::port_out(0x389, 0x21);  // at 12
  status = pc::port_in(0x388);  // at 24
  pc::port_out(0x388, 0xB0);  // at 36
  pc::port_out(0x389, 0x31);  // at 48
  pc::dos_terminate(0);
}

TEST(SoundCard, IndexLatchAndTimedDataWritesReachTheChip) {
  LoggingChip chip;
  pc::HeadlessMachine machine;
  machine.attach_sound_chip(&chip);
  machine.run(program_two_registers);
  EXPECT_EQ(chip.writes, (std::vector<Write>{{0x20, 0x21, 12}, {0xB0, 0x31, 48}}));
  EXPECT_EQ(status, 0x06);
}

TEST(SoundCard, WithoutAChipStatusReadsFF) {
  pc::HeadlessMachine machine;
  machine.run(program_two_registers);
  EXPECT_EQ(status, 0xFF);
}

}  // namespace
