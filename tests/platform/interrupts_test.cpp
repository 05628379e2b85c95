// IRQ 0 on the virtual clock: the BIOS handler at power-on, absolute deadlines from the
// reload's programming, the interrupt flag, the in-service state and the end of interrupt.
#include <gtest/gtest.h>

#include <vector>

#include "platform/bios_timer_handler.hpp"
#include "platform/headless.hpp"
#include "platform/interrupt_controller.hpp"
#include "platform/pc.hpp"
#include "platform/timer.hpp"

namespace {

struct Entry {
  pc::MachineTime time;
  bool interrupt_flag;
  int depth;
};

// What the test handler saw; reset by each test.
std::vector<Entry> entries;
int depth = 0;
int reads_in_handler = 0;
bool handler_sends_eoi = true;
pc::MachineTime programmed_at = 0;

pc::Machine& machine() { return pc::current_machine(); }

void recording_handler() {
  ++depth;
  entries.push_back({machine().now(), machine().interrupts().interrupt_flag(), depth});
  for (int i = 0; i < reads_in_handler; ++i) pc::port_in(0x388);
  if (handler_sends_eoi) pc::port_out(0x20, 0x20);
  --depth;
}

void reset(int reads, bool eoi) {
  entries.clear();
  depth = 0;
  reads_in_handler = reads;
  handler_sends_eoi = eoi;
}

// Installs the recording handler and programs the reload; returns when it was programmed.
void install(uint16_t reload) {
  pc::disable_interrupts();
  pc::dos_set_interrupt_vector(0x08, recording_handler);
  pc::port_out(0x40, static_cast<uint8_t>(reload & 0xFF));
  programmed_at = machine().now();  // the high byte goes out at this time
  pc::port_out(0x40, static_cast<uint8_t>(reload >> 8));
  pc::enable_interrupts();
}

// Polls the retrace bit the way the screen code does, through `frames` frames.
void poll_frames(int frames) {
  for (int i = 0; i < frames; ++i) {
    while ((pc::port_in(0x3DA) & 8) == 0) {
    }
    while ((pc::port_in(0x3DA) & 8) != 0) {
    }
  }
}

TEST(Interrupts, BiosHandlerCountsTheTimeOfDayTickAtPowerOn) {
  pc::HeadlessMachine headless;
  static pc::InterruptHandler found = nullptr;
  headless.run([] {
    found = pc::dos_get_interrupt_vector(0x08);
    poll_frames(140);  // two seconds
    pc::dos_terminate(0);
  });
  EXPECT_EQ(found, &pc::bios_timer_handler);
  // 65,536 timer clocks a tick from time 0, every tick taken (the handler ends each one).
  EXPECT_EQ(headless.machine().bios_tick_count(), headless.now() / (65536 * 12));
  EXPECT_GE(headless.machine().bios_tick_count(), 36u);
  EXPECT_FALSE(headless.machine().interrupts().in_service());
}

TEST(Interrupts, TakenOnAbsoluteDeadlinesCountedFromTheReload) {
  reset(/*reads=*/25, /*eoi=*/true);  // a handler that takes 26 of the 1,000 timer clocks
  pc::HeadlessMachine headless;
  headless.run([] {
    install(1000);
    poll_frames(10);
    pc::dos_terminate(0);
  });
  ASSERT_GT(entries.size(), 100u);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const pc::MachineTime deadline = programmed_at + (k + 1) * 1000 * 12;
    // Taken at the first operation at or after the deadline: within one port access.
    EXPECT_GE(entries[k].time, deadline) << k;
    EXPECT_LT(entries[k].time, deadline + 12) << k;
    EXPECT_FALSE(entries[k].interrupt_flag) << k;
    EXPECT_EQ(entries[k].depth, 1);
  }
}

TEST(Interrupts, HeldWhileDisabledThenOneLatchedRequestIsTakenAtOnce) {
  reset(0, true);
  static std::size_t taken_while_disabled = 99, taken_after_sti = 99;
  static pc::MachineTime sti_at = 0;
  pc::HeadlessMachine headless;
  headless.run([] {
    install(1000);
    pc::disable_interrupts();
    poll_frames(3);  // about 50 deadlines pass
    taken_while_disabled = entries.size();
    pc::enable_interrupts();
    sti_at = machine().now();
    pc::port_in(0x60);  // the next operation takes the held request
    taken_after_sti = entries.size();
    poll_frames(1);
    pc::dos_terminate(0);
  });
  EXPECT_EQ(taken_while_disabled, 0u);
  ASSERT_EQ(taken_after_sti, 1u);
  EXPECT_EQ(entries[0].time, sti_at);
  ASSERT_GE(entries.size(), 3u);
  // Only one request was latched; the next comes at its own deadline, not at once.
  const pc::MachineTime period = 1000 * 12;
  const pc::MachineTime second_deadline =
      programmed_at + ((sti_at - programmed_at) / period + 1) * period;
  EXPECT_GE(entries[1].time, second_deadline);
  EXPECT_LT(entries[1].time, second_deadline + 12);
}

TEST(Interrupts, NeverNestedAndNoneAfterAHandlerWithoutEndOfInterrupt) {
  pc::HeadlessMachine headless;
  // A handler longer than the timer period (30 accesses, reload 10) does not nest.
  reset(/*reads=*/30, /*eoi=*/true);
  headless.run([] {
    install(10);
    poll_frames(1);
    pc::dos_terminate(0);
  });
  ASSERT_GT(entries.size(), 10u);
  for (const Entry& e : entries) EXPECT_EQ(e.depth, 1);

  // Without the EOI, IRQ 0 stays in service and nothing more is taken.
  reset(0, /*eoi=*/false);
  pc::HeadlessMachine second;
  second.run([] {
    install(100);
    poll_frames(2);
    pc::dos_terminate(0);
  });
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_TRUE(second.machine().interrupts().in_service());
  EXPECT_TRUE(second.machine().interrupts().interrupt_flag());  // IRET set it again
}

class AdvanceRecorder : public pc::SoundChip {
 public:
  void write(uint8_t, uint8_t, pc::MachineTime) override {}
  uint8_t read_status(pc::MachineTime) override { return 0; }
  void advance_to(pc::MachineTime when) override { advanced.push_back(when); }
  std::vector<pc::MachineTime> advanced;
};

TEST(Interrupts, SoundChipIsBroughtUpToTimeBeforeEachInterrupt) {
  reset(0, true);
  AdvanceRecorder chip;
  pc::HeadlessMachine headless;
  headless.attach_sound_chip(&chip);
  headless.run([] {
    install(23863);
    poll_frames(30);
    pc::dos_terminate(0);
  });
  ASSERT_GE(entries.size(), 20u);
  ASSERT_EQ(chip.advanced.size(), entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) EXPECT_EQ(chip.advanced[k], entries[k].time);
}

TEST(Timer, ReloadZeroMeans65536AndHighByteStartsTheCount) {
  pc::Timer timer;
  EXPECT_EQ(timer.reload(), 65536u);
  EXPECT_EQ(timer.next_deadline(), 65536u * 12);
  timer.write_reload_byte(0x37, 100);
  EXPECT_EQ(timer.reload(), 65536u);  // nothing changes until the high byte
  timer.write_reload_byte(0x5D, 112);
  EXPECT_EQ(timer.reload(), 23863u);
  EXPECT_EQ(timer.next_deadline(), 112u + 23863 * 12);
  timer.write_reload_byte(0x00, 200);
  timer.write_reload_byte(0x00, 212);
  EXPECT_EQ(timer.reload(), 65536u);
  // Passing several deadlines at once is one request; the next stays on the grid.
  EXPECT_FALSE(timer.pass_deadlines(212 + 65536 * 12 - 1));
  EXPECT_TRUE(timer.pass_deadlines(212 + 3 * 65536 * 12 + 5));
  EXPECT_EQ(timer.next_deadline(), 212u + 4 * 65536 * 12);
}

}  // namespace
