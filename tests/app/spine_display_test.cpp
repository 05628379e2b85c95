// The retrace waits and the Esc watch on the virtual clock, exactly.
#include <gtest/gtest.h>

#include <vector>

#include "platform/crt_timing.hpp"
#include "platform/headless.hpp"
#include "platform/pc.hpp"
#include "screen/display.hpp"

namespace {

// Frame n's retrace starts at dot n * 404,100 + 370,800 of a 28.322 MHz dot clock; in
// crystal ticks that is dot * 14,318,180 / 28,322,000, rounded up to the next whole tick.
pc::MachineTime expected_retrace_start(uint64_t n) {
  const unsigned __int128 dot = static_cast<unsigned __int128>(n) * 900 * 449 + 412 * 900;
  const unsigned __int128 ticks_scaled = dot * 14'318'180;
  return static_cast<pc::MachineTime>((ticks_scaled + 28'322'000 - 1) / 28'322'000);
}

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
    const pc::MachineTime end = expected_retrace_start(i) + (pc::crt_retrace_end(0) - pc::crt_retrace_start(0));
    EXPECT_NEAR(static_cast<double>(wait_returns[i]), static_cast<double>(end + 12), 1.0) << i;
    if (i > 0) {
      const pc::MachineTime period = wait_returns[i] - wait_returns[i - 1];
      EXPECT_TRUE(period == 204'292 || period == 204'293) << period;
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
  EXPECT_EQ(returned_at, pc::crt_retrace_end(0) + 12);
  EXPECT_LT(returned_at - called_in_retrace_at, 1000u);  // well under the frame's 204,292
}

}  // namespace
