// The retrace waits and the Esc watch on the virtual clock, exactly.
#include <gtest/gtest.h>

#include <vector>

#include "platform/crt_timing.hpp"
#include "platform/headless.hpp"
#include "platform/keyboard.hpp"
#include "platform/pc.hpp"
#include "screen/text_mode.hpp"

namespace {

// Frame n's retrace starts at dot n * 404,100 + 370,800 of a 28.322 MHz dot clock; in
// crystal ticks that is dot * 14,318,180 / 28,322,000, rounded up to the next whole tick.
pc::MachineTime time_of_dot(unsigned __int128 dot) {
  const unsigned __int128 ticks_scaled = dot * 14'318'180;
  return static_cast<pc::MachineTime>((ticks_scaled + 28'322'000 - 1) / 28'322'000);
}

pc::MachineTime expected_retrace_start(uint64_t n) {
  return time_of_dot(n * 900 * 449 + 412 * 900);
}
pc::MachineTime expected_retrace_end(uint64_t n) { return time_of_dot(n * 900 * 449 + 414 * 900); }

std::vector<pc::MachineTime> wait_returns;

void wait_retrace_ten_times() {
  for (int i = 0; i < 10; ++i) {
    wait_retrace();
    wait_returns.push_back(pc::current_machine().now());
  }
  pc::dos_terminate(0);
}

TEST(WaitRetrace, ReturnsJustAfterEachRetraceEndOneFrameApart) {
  wait_returns.clear();
  pc::HeadlessMachine machine;
  ASSERT_EQ(machine.run(wait_retrace_ten_times), 0);
  ASSERT_EQ(wait_returns.size(), 10u);
  for (std::size_t i = 0; i < wait_returns.size(); ++i) {
    // The status read that sees bit 3 clear is the one at the retrace end; it takes one
    // timer clock.
    EXPECT_EQ(wait_returns[i], expected_retrace_end(i) + 12) << i;
    if (i > 0) {
      const pc::MachineTime period = wait_returns[i] - wait_returns[i - 1];
      EXPECT_TRUE(period == 204'292 || period == 204'293) << period;  // 204,292.09 ticks
    }
  }
  // Each wait crossed one retrace start, and the host saw each of those frames in order.
  ASSERT_GE(machine.frames().size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(machine.frames()[i].number, i);
    EXPECT_EQ(machine.frames()[i].time, expected_retrace_start(i));
  }
}

pc::MachineTime called_in_retrace_at = 0, returned_at = 0;

void wait_retrace_from_inside_a_retrace() {
  while ((pc::port_in(0x3DA) & 0x08) == 0) {
  }
  called_in_retrace_at = pc::current_machine().now();
  wait_retrace();
  returned_at = pc::current_machine().now();
  pc::dos_terminate(0);
}

TEST(WaitRetrace, CalledDuringARetraceReturnsAtItsEnd) {
  pc::HeadlessMachine machine;
  ASSERT_EQ(machine.run(wait_retrace_from_inside_a_retrace), 0);
  EXPECT_TRUE(pc::crt_in_retrace(called_in_retrace_at - 12));
  EXPECT_EQ(returned_at, expected_retrace_end(0) + 12);
  EXPECT_LT(returned_at - called_in_retrace_at, 1000u);  // well under the frame's 204,292
}

// The Esc watch. The program waits five times with it and then ends with code 7; the exit
// sequence ends with code 0. After the waits it reads a key, if one is there, so that a test
// sees what the watch left in the BIOS buffer.
uint16_t key_after_waits = 0;

void five_watched_waits() {
  key_after_waits = 0;
  // Keep busy on another port until 4 ms in, so keys scripted before that are all in.
  while (pc::current_machine().now() < 57'000) pc::port_in(0x61);
  for (int i = 0; i < 5; ++i) wait_retrace_or_escape();
  if (!pc::current_machine().keyboard().empty()) key_after_waits = pc::bios_read_key();
  pc::dos_terminate(7);
}

TEST(EscWatch, FiresWhileEscIsTheLastKeyEvent) {
  constexpr pc::MachineTime none = 0;
  constexpr pc::MachineTime mid_wait = 2 * 204'292 + 50'000;  // inside the third wait
  struct Case {
    const char* what;
    pc::MachineTime esc_down, esc_up, other_key;
    bool fires;
    uint16_t key_left;
  };
  // clang-format off
  const Case cases[] = {
      {.what = "held before the first wait", .esc_down = 1, .esc_up = none, .other_key = none,
       .fires = true, .key_left = 0},
      {.what = "pressed and released before the waits", .esc_down = 1, .esc_up = 20'000,
       .other_key = none, .fires = false, .key_left = 0x011B},
      {.what = "pressed, then another key before the waits", .esc_down = 1, .esc_up = none,
       .other_key = 30'000, .fires = false, .key_left = 0x011B},
      {.what = "tapped for 70 microseconds inside a wait", .esc_down = mid_wait,
       .esc_up = mid_wait + 1'000, .other_key = none, .fires = true, .key_left = 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    pc::HeadlessMachine machine;
    machine.esc_down_at(c.esc_down);
    if (c.esc_up != none) machine.esc_up_at(c.esc_up);
    if (c.other_key != none) machine.key_at(c.other_key, 0x1E61, pc::crystal_hz);
    const int code = machine.run(five_watched_waits);
    EXPECT_EQ(code, c.fires ? 0 : 7) << c.what;
    if (c.fires) {
      // The exit screen followed at once: the watch fired in the wait that saw the key.
      ASSERT_FALSE(machine.frames().empty());
      const uint64_t exit_frames = 121;
      const uint64_t before = c.esc_down == mid_wait ? 2 : 0;
      EXPECT_EQ(machine.frames().size(), before + exit_frames) << c.what;
    } else {
      EXPECT_EQ(key_after_waits, c.key_left) << c.what;
    }
  }
}

}  // namespace
