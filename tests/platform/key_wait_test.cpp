// A key wait on a host that records what it is asked to wait for: the machine wakes for the
// timer's ticks but not for frames that would show the last picture again, yet presents
// every frame in order; once a handler changes the screen, the next frame is woken for.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/crt_timing.hpp"
#include "platform/keyboard.hpp"
#include "platform/machine.hpp"
#include "platform/pc.hpp"

namespace {

constexpr pc::MachineTime key_time = pc::crystal_hz / 2;  // the key comes half a second in
constexpr pc::MachineTime bios_tick = 65536 * pc::ticks_per_timer_clock;

class WaitLog : public pc::Host {
 public:
  pc::MachineTime wait_until(pc::MachineTime deadline, bool waiting_for_key) override {
    if (waiting_for_key) key_wait_deadlines.push_back(deadline);
    return std::min(deadline, std::max(machine->now(), key_time));
  }
  void present(const pc::Frame& frame) override { frames.push_back(frame); }
  void deliver_input(pc::MachineTime now) override {
    if (now >= key_time && !key_given) key_given = machine->keyboard().put(0x1C0D);
  }
  pc::Machine* machine = nullptr;
  bool key_given = false;
  std::vector<pc::MachineTime> key_wait_deadlines;
  std::vector<pc::Frame> frames;
};

int ticks_seen = 0;
bool handler_draws = false;

void counting_handler() {
  ++ticks_seen;
  if (handler_draws) pc::text_memory()[0] = static_cast<uint8_t>('0' + ticks_seen % 10);
  pc::port_out(0x20, 0x20);
}

void wait_for_a_key() {
  pc::dos_set_interrupt_vector(0x08, counting_handler);
  pc::bios_read_key();
  pc::dos_terminate(0);
}

struct KeyWaitRun {
  WaitLog host;
  pc::MachineTime end = 0;
};

void run(KeyWaitRun& r, bool draws) {
  ticks_seen = 0;
  handler_draws = draws;
  pc::Machine machine(r.host);
  r.host.machine = &machine;
  machine.run(wait_for_a_key);
  r.end = machine.now();
}

bool is_frame_time(pc::MachineTime t) {
  for (uint64_t n = 0; pc::crt_retrace_start(n) <= t; ++n)
    if (pc::crt_retrace_start(n) == t) return true;
  return false;
}

void expect_every_frame_in_order(const KeyWaitRun& r) {
  ASSERT_FALSE(r.host.frames.empty());
  for (std::size_t i = 0; i < r.host.frames.size(); ++i) {
    EXPECT_EQ(r.host.frames[i].number, i);
    EXPECT_EQ(r.host.frames[i].time, pc::crt_retrace_start(i));
  }
  EXPECT_GT(pc::crt_retrace_start(r.host.frames.size()), r.end);
}

TEST(KeyWait, AnUnchangedScreenWakesTheMachineForTicksOnly) {
  KeyWaitRun r;
  run(r, false);
  expect_every_frame_in_order(r);
  // The first frame is waited for (nothing has been shown yet); after it only the ticks.
  ASSERT_GE(r.host.key_wait_deadlines.size(), 2u);
  EXPECT_EQ(r.host.key_wait_deadlines[0], pc::crt_retrace_start(0));
  for (std::size_t i = 1; i < r.host.key_wait_deadlines.size(); ++i)
    EXPECT_EQ(r.host.key_wait_deadlines[i] % bios_tick, 0u) << i;
  EXPECT_EQ(ticks_seen, static_cast<int>(key_time / bios_tick));
}

TEST(KeyWait, AHandlerThatDrawsIsShownAtTheNextFrame) {
  KeyWaitRun r;
  run(r, true);
  expect_every_frame_in_order(r);
  int frame_wakes = 0;
  for (pc::MachineTime t : r.host.key_wait_deadlines) frame_wakes += is_frame_time(t);
  EXPECT_EQ(frame_wakes, 1 + ticks_seen);  // the first frame, then one after each tick
  // Each tick's digit shows from the first frame after that tick.
  for (const pc::Frame& f : r.host.frames) {
    const int ticks_before = static_cast<int>(f.time / bios_tick);
    const uint8_t expected =
        ticks_before == 0 ? 0x20 : static_cast<uint8_t>('0' + ticks_before % 10);
    EXPECT_EQ(f.cells[0], expected) << "frame " << f.number;
  }
}

}  // namespace
