// The retrace bit, frame times and the retrace waits on the virtual clock, exactly.
#include <gtest/gtest.h>

#include <vector>

#include "platform/crt_timing.hpp"
#include "platform/headless.hpp"
#include "platform/pc.hpp"

namespace {

// Frame n's retrace starts at dot n * 404,100 + 370,800 of a 28.322 MHz dot clock; in
// crystal ticks that is dot * 14,318,180 / 28,322,000, rounded up to the next whole tick.
pc::MachineTime expected_retrace_start(uint64_t n) {
  const unsigned __int128 dot = static_cast<unsigned __int128>(n) * 900 * 449 + 412 * 900;
  const unsigned __int128 ticks_scaled = dot * 14'318'180;
  return static_cast<pc::MachineTime>((ticks_scaled + 28'322'000 - 1) / 28'322'000);
}

TEST(CrtTiming, RetraceBitFlipsExactlyAtTheEdgesEvenAfterYears) {
  constexpr uint64_t frames_per_year = 70'087ull * 3600 * 24 * 365;
  for (uint64_t n :
       {uint64_t{0}, uint64_t{1}, uint64_t{12'345}, frames_per_year, 3 * frames_per_year + 7}) {
    const pc::MachineTime start = pc::crt_retrace_start(n);
    EXPECT_EQ(start, expected_retrace_start(n)) << "frame " << n;
    EXPECT_FALSE(pc::crt_in_retrace(start - 1)) << n;
    EXPECT_TRUE(pc::crt_in_retrace(start)) << n;
    const pc::MachineTime end = pc::crt_retrace_end(n);
    EXPECT_TRUE(pc::crt_in_retrace(end - 1)) << n;
    EXPECT_FALSE(pc::crt_in_retrace(end)) << n;
    // Two lines of 900 dots: 1,800 dots, about 910 ticks.
    EXPECT_NEAR(static_cast<double>(end - start), 1800.0 * 14'318'180 / 28'322'000, 1.0);
    EXPECT_EQ(pc::crt_next_retrace_edge(start - 1), start);
    EXPECT_EQ(pc::crt_next_retrace_edge(start), end);
    EXPECT_EQ(pc::crt_next_retrace_edge(end), pc::crt_retrace_start(n + 1));
  }
}

TEST(CrtTiming, FramePeriodIs70Point087Hertz) {
  // 70,087 frames at 70.087 Hz take 1,000 s to within one frame's rounding.
  const double seconds =
      static_cast<double>(pc::crt_retrace_start(70'087) - pc::crt_retrace_start(0)) / 14'318'180.0;
  EXPECT_NEAR(seconds, 70'087.0 / (28'322'000.0 / (900 * 449)), 1e-6);
  EXPECT_NEAR(seconds, 1000.0, 0.01);
}

}  // namespace
