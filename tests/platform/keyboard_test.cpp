// The BIOS key buffer, INT 16h waits and port 0x60 on the headless machine's scripted keys.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/headless.hpp"
#include "platform/keyboard.hpp"
#include "platform/pc.hpp"

namespace {

// One key as the program received it: the BIOS word, with the scan code in the high byte and the
// character in the low byte, and the machine time just after the read returned.
struct Read {
  uint16_t word;
  pc::MachineTime time;
};
// Filled by read_keys inside the emulated program and checked after the run. It outlives each
// test, so a test clears it before running.
std::vector<Read> reads;

void read_keys(int n) {
  for (int i = 0; i < n; ++i) {
    const uint16_t word = pc::bios_read_key();
    reads.push_back({word, pc::current_machine().now()});
  }
}

TEST(KeyboardBuffer, HoldsFifteenWordsInOrder) {
  pc::Keyboard keyboard;
  // The words run from 0x1E61 to 0x1E6F, all different, so the take loop below would notice a lost
  // or reordered one.
  for (uint16_t i = 0; i < 15; ++i) EXPECT_TRUE(keyboard.put(0x1E61 + i));
  EXPECT_FALSE(keyboard.put(0x3062));
  EXPECT_EQ(keyboard.room(), 0);
  for (uint16_t i = 0; i < 15; ++i) EXPECT_EQ(keyboard.take(), 0x1E61 + i);
  EXPECT_TRUE(keyboard.empty());
}

TEST(BiosReadKey, WaitsUntilAScriptedKeyFallsDueAndReturnsEarlierKeysAtOnce) {
  reads.clear();
  pc::HeadlessMachine machine;
  machine.key_at(1000, 0x1E61);                    // before the program asks
  machine.key_at(pc::crystal_hz * 3 + 5, 0x1C0D);  // three seconds in, off any frame edge
  machine.run([] {
    read_keys(2);
    pc::dos_terminate(0);
  });
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].word, 0x1E61);
  EXPECT_EQ(reads[1].word, 0x1C0D);
  EXPECT_EQ(reads[1].time, pc::crystal_hz * 3 + 5);
  // The frames went on while the program waited.
  EXPECT_GE(machine.frames().size(), 210u);
}

TEST(BiosReadKey, TypingFasterThanTheProgramReadsLosesNothing) {
  reads.clear();
  pc::HeadlessMachine machine;
  // Forty keys fall due at ticks 100 to 139, far more than the fifteen the buffer holds, so the
  // surplus has to wait for room. The letters start over at 'a' when i is 26.
  for (uint16_t i = 0; i < 40; ++i)
    machine.key_at(100 + i, 0x1E00 | static_cast<uint16_t>('a' + i % 26));
  machine.run([] {
    read_keys(40);
    pc::dos_terminate(0);
  });
  ASSERT_EQ(reads.size(), 40u);
  for (uint16_t i = 0; i < 40; ++i) EXPECT_EQ(reads[i].word & 0xFF, 'a' + i % 26) << i;
}

TEST(BiosReadKey, KeysWhenWaitingComeOneAtATimeWithUsScanCodes) {
  reads.clear();
  pc::HeadlessMachine machine;
  // Six characters here and the cursor key make the seven reads below.
  machine.text_when_waiting("aZ1 \r\x08");
  machine.key_when_waiting(0x4800);  // cursor up: no character
  machine.run([] {
    read_keys(7);
    pc::dos_terminate(0);
  });
  const std::vector<uint16_t> expected = {0x1E61, 0x2C5A, 0x0231, 0x3920, 0x1C0D, 0x0E08, 0x4800};
  ASSERT_EQ(reads.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(reads[i].word, expected[i]) << i;
}

TEST(BiosReadKey, KeysWhenWaitingWithAPauseComeThatLongAfterTheWaitBegins) {
  reads.clear();
  constexpr pc::MachineTime pause = pc::crystal_hz / 10 + 7;
  pc::HeadlessMachine machine;
  machine.text_when_waiting("ab", pause);
  machine.key_when_waiting(0x1C0D);            // no pause: at once
  machine.key_at(pc::crystal_hz * 5, 0x3920);  // scripted for later: holds up none of them
  machine.run([] {
    read_keys(4);
    pc::dos_terminate(0);
  });
  ASSERT_EQ(reads.size(), 4u);
  EXPECT_EQ(reads[0].word, 0x1E61);
  // The program reads at once, so its first wait begins at time 0 and ends exactly one pause
  // later.
  EXPECT_EQ(reads[0].time, pause);
  EXPECT_EQ(reads[1].word, 0x3062);
  EXPECT_EQ(reads[1].time, reads[0].time + pause);
  EXPECT_EQ(reads[2].word, 0x1C0D);
  EXPECT_EQ(reads[2].time, reads[1].time);
  EXPECT_EQ(reads[3].word, 0x3920);
  EXPECT_EQ(reads[3].time, pc::crystal_hz * 5);
}

TEST(BiosReadKey, WaitingWithNothingScriptedThrowsInsteadOfHanging) {
  pc::HeadlessMachine machine;
  machine.key_at(50, 0x1E61);
  // The first read gets the key due at tick 50; the second has nothing left to wait for and
  // throws, so the program needs no dos_terminate.
  EXPECT_THROW(machine.run([] {
    pc::bios_read_key();
    pc::bios_read_key();
  }),
               std::runtime_error);
}

TEST(KeyboardPort, ShowsTheLastMakeOrBreakCodeAndLeavesTheBuffer) {
  static std::vector<uint8_t> port;
  static bool buffer_kept = false;
  pc::HeadlessMachine machine;
  machine.esc_down_at(1000);
  machine.esc_up_at(5000);
  // The third argument is how long the key is held: its break code 0x9E, the make code 0x1E plus
  // 0x80, shows from tick 10000.
  machine.key_at(9000, 0x1E61, 1000);
  machine.run([] {
    // Each sample time lies between two key events, and the port reads themselves move the clock
    // up to it.
    for (pc::MachineTime t : {500, 1500, 5500, 9500, 10500}) {
      while (pc::current_machine().now() < static_cast<pc::MachineTime>(t)) pc::port_in(0x61);
      port.push_back(pc::port_in(0x60));
    }
    // && reads left to right, so Esc must come out before 'a'.
    buffer_kept = pc::bios_read_key() == 0x011B && pc::bios_read_key() == 0x1E61;
    pc::dos_terminate(0);
  });
  EXPECT_EQ(port, (std::vector<uint8_t>{0x00, 0x01, 0x81, 0x1E, 0x9E}));
  EXPECT_TRUE(buffer_kept);
}

}  // namespace
