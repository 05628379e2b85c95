// Machine time against the real clock: exact in integers over long runs, and re-anchored
// instead of racing when the machine has fallen far behind.
#include <gtest/gtest.h>

#include "platform/realtime/real_clock.hpp"

namespace pc::realtime {
namespace {

constexpr RealClock::Nanoseconds second = 1'000'000'000;

TEST(RealClock, OneSecondOfCrystalTicksIsOneSecond) {
  const RealClock clock(5000, 7 * second);
  EXPECT_EQ(clock.real_time_of(5000), 7 * second);
  EXPECT_EQ(clock.real_time_of(5000 + crystal_hz), 8 * second);
  EXPECT_EQ(clock.machine_time_at(8 * second), 5000 + crystal_hz);
  // Ten hours on, still exact (no overflow in the products).
  const MachineTime ten_hours = crystal_hz * 36'000;
  EXPECT_EQ(clock.real_time_of(5000 + ten_hours), 7 * second + 36'000 * second);
  EXPECT_EQ(clock.machine_time_at(7 * second + 36'000 * second), 5000 + ten_hours);
}

TEST(RealClock, WakingAtTheMappedTimeIsNeverEarly) {
  const RealClock clock(0, 0);
  for (MachineTime t : {MachineTime{1}, MachineTime{12}, MachineTime{288}, MachineTime{204'545}}) {
    EXPECT_GE(clock.machine_time_at(clock.real_time_of(t)), t) << t;
    EXPECT_LE(clock.machine_time_at(clock.real_time_of(t)), t + 1) << t;
  }
  EXPECT_EQ(clock.machine_time_at(-5), 0u);  // before the anchor: the anchor
}

TEST(RealClock, CatchUpOnlyWhenFarBehind) {
  RealClock clock(0, 0);
  const MachineTime deadline = crystal_hz;  // due at 1 s
  EXPECT_FALSE(clock.catch_up(deadline, second + RealClock::max_lag));
  EXPECT_EQ(clock.real_time_of(deadline), second);
  EXPECT_TRUE(clock.catch_up(deadline, 5 * second));
  EXPECT_EQ(clock.real_time_of(deadline), 5 * second);
  EXPECT_EQ(clock.real_time_of(deadline + crystal_hz), 6 * second);
}

}  // namespace
}  // namespace pc::realtime
