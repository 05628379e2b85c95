// The player's lifecycle on the virtual clock: in mode 0 the timer handler ticks at
// 1,193,182 / 23863 Hz on exact deadlines until effect 7 changes the reload, and
// player_stop gives back the vector it found with the reload 65535; in mode 1 the timer
// and INT 08h are left alone.
#include <gtest/gtest.h>

#include "platform/interrupt_controller.hpp"
#include "platform/machine.hpp"
#include "platform/timer.hpp"
#include "player/player.hpp"
#include "tests/support/player_harness.hpp"
#include "tests/support/song_builder.hpp"

namespace song_test {
namespace {

constexpr pc::MachineTime clocks = pc::ticks_per_timer_clock;
constexpr pc::MachineTime player_period = 23863 * clocks;
// A tick's first chip write reaches the chip after the index write and six status reads.
constexpr pc::MachineTime first_write_delay = 7 * pc::ticks_per_port_access;

// Speed 1 from row 0, and an instrument-only event on channel 1 on every row: every tick
// from the sixth on writes channel 1's two levels. `tempo_row` >= 0 puts a tempo change
// (effect 7 with `tempo`) on channel 2 at that row.
std::vector<uint8_t> every_tick_song(int tempo_row = -1, uint8_t tempo = 0) {
  std::map<int, Event> levels;
  for (int r = 0; r < 64; ++r) levels[r] = {0, 0, 1, 0, 0};
  SongBuilder b;
  b.instrument(1, marked_instrument());
  b.track(0, 0, 1, {{0, {0, 0, 0, 7, 1}}});
  b.track(0, 1, 2, levels);
  if (tempo_row >= 0) b.track(0, 2, 3, {{tempo_row, {0, 0, 0, 7, tempo}}});
  return b.build();
}

// Polls the retrace bit (which lets the virtual clock jump from event to event) until
// machine time `until`.
void wait_until(pc::Machine& machine, pc::MachineTime until) {
  while (machine.now() < until) pc::port_in(0x3DA);
}

// The times of the first write of each tick: writes more than half a period apart start
// a new tick.
std::vector<pc::MachineTime> tick_times(const Writes& writes) {
  std::vector<pc::MachineTime> out;
  for (const Write& w : writes)
    if (out.empty() || w.when - out.back() > player_period / 4) out.push_back(w.when);
  return out;
}

TEST(TimerMode0, TicksFiftyTimesASecondOnExactDeadlines) {
  Session s(every_tick_song());
  pc::InterruptHandler found = nullptr, installed = nullptr;
  uint32_t reload = 0;
  pc::MachineTime programmed = 0;
  Writes writes;
  s.run([&] {
    pc::Machine& m = s.machine.machine();
    found = pc::dos_get_interrupt_vector(0x08);
    s.start(0);
    installed = pc::dos_get_interrupt_vector(0x08);
    reload = m.timer().reload();
    programmed = m.timer().programmed_at();
    EXPECT_TRUE(m.interrupts().interrupt_flag());
    writes = s.writes_of([&] { wait_until(m, programmed + pc::crystal_hz); });
  });
  EXPECT_EQ(installed, &timer_handler);
  EXPECT_NE(found, &timer_handler);
  EXPECT_EQ(reload, 23863u);
  // Ticks 1..5 write nothing; ticks 6..50 fall within the first second, 45 of them.
  auto times = tick_times(writes);
  ASSERT_EQ(times.size(), 45u);
  for (size_t i = 0; i < times.size(); ++i) {
    EXPECT_EQ(times[i], programmed + (6 + i) * player_period + first_write_delay)
        << "tick " << 6 + i;
  }
  EXPECT_EQ(s.state.row, 45);
}

TEST(TimerMode0, EffectSevenReprogramsTheRateAndStopRestoresIt) {
  struct Case {
    uint8_t tempo;
    uint32_t reload;
  };
  // The divisor is 1193180 / p: 33 tells it apart from the 1193182 of the clock.
  // clang-format off
  const Case cases[] = {
      {.tempo = 100, .reload = 11931},
      {.tempo = 32, .reload = 37286},
      {.tempo = 127, .reload = 9395},
      {.tempo = 33, .reload = 36156},
      {.tempo = 0, .reload = 65535},
  };
  // clang-format on
  for (const Case& k : cases) {
    // The tempo change is read on row 2, the eighth tick.
    Session s(every_tick_song(2, k.tempo));
    pc::InterruptHandler found = nullptr, after_stop = nullptr;
    uint32_t reload_playing = 0, reload_stopped = 0;
    pc::MachineTime reprogrammed = 0, stopped_at = 0;
    Writes playing, after;
    s.run([&] {
      pc::Machine& m = s.machine.machine();
      found = pc::dos_get_interrupt_vector(0x08);
      s.start(0);
      pc::MachineTime programmed = m.timer().programmed_at();
      playing = s.writes_of([&] { wait_until(m, programmed + 8 * player_period + 1000); });
      reload_playing = m.timer().reload();
      reprogrammed = m.timer().programmed_at();
      playing =
          s.writes_of([&] { wait_until(m, reprogrammed + 4 * reload_playing * clocks + 1000); });
      stopped_at = m.now();
      after = s.writes_of([&] {
        player_stop();
        wait_until(m, m.now() + 10 * 65536 * clocks);
      });
      after_stop = pc::dos_get_interrupt_vector(0x08);
      reload_stopped = m.timer().reload();
    });
    SCOPED_TRACE(testing::Message() << "tempo " << int(k.tempo));
    EXPECT_EQ(reload_playing, k.reload);
    auto times = tick_times(playing);
    ASSERT_EQ(times.size(), 4u);
    for (size_t i = 0; i < times.size(); ++i)
      EXPECT_EQ(times[i], reprogrammed + (i + 1) * k.reload * clocks + first_write_delay);
    // After the stop: the vector found at start, reload 65535, the chip reset, no more ticks.
    EXPECT_EQ(after_stop, found);
    EXPECT_EQ(reload_stopped, 65535u);
    ASSERT_EQ(after.size(), 1u + 256);
    EXPECT_EQ(after.front().reg, 0x02);  // the probe
    EXPECT_EQ(after.back().reg, 0x01);
    EXPECT_LT(after.back().when, stopped_at + 300 * 30 * clocks);
  }
}

TEST(TimerMode0, WithoutAChipTheHandlerStillRunsAndChangesNothing) {
  Session s(every_tick_song(), /*with_chip=*/false);
  PlayerState after_start{};
  pc::InterruptHandler found = nullptr, after_stop = nullptr;
  uint32_t reload_stopped = 0;
  uint32_t bios_ticks_before = 0, bios_ticks_after = 0;
  s.run([&] {
    pc::Machine& m = s.machine.machine();
    found = pc::dos_get_interrupt_vector(0x08);
    s.start(0);
    after_start = s.state;
    bios_ticks_before = m.bios_tick_count();
    wait_until(m, m.now() + pc::crystal_hz);
    bios_ticks_after = m.bios_tick_count();
    EXPECT_EQ(pc::dos_get_interrupt_vector(0x08), &timer_handler);
    player_stop();
    after_stop = pc::dos_get_interrupt_vector(0x08);
    reload_stopped = m.timer().reload();
  });
  EXPECT_TRUE(same_state(s.state, after_start));
  EXPECT_EQ(s.state.tick_count, 6);
  // The player's handler does not chain to the system's: the time-of-day count stood still.
  EXPECT_EQ(bios_ticks_after, bios_ticks_before);
  EXPECT_EQ(after_stop, found);
  EXPECT_EQ(reload_stopped, 65535u);
  EXPECT_EQ(s.chip->writes().size(), 2u);  // the probe at start and at stop
}

TEST(TimerMode1, TimerAndVectorAreLeftAlone) {
  Session s(every_tick_song(2, 100));
  pc::InterruptHandler found = nullptr, playing = nullptr, stopped = nullptr;
  uint32_t reload_before = 0, reload_playing = 0, reload_stopped = 0;
  pc::MachineTime programmed_before = 0, programmed_after = 0;
  Writes stop_writes;
  s.run([&] {
    pc::Machine& m = s.machine.machine();
    found = pc::dos_get_interrupt_vector(0x08);
    reload_before = m.timer().reload();
    programmed_before = m.timer().programmed_at();
    s.start(1);
    s.ticks(60);  // through the tempo change on row 2, which mode 1 ignores
    playing = pc::dos_get_interrupt_vector(0x08);
    reload_playing = m.timer().reload();
    stop_writes = s.writes_of([] { player_stop(); });
    stopped = pc::dos_get_interrupt_vector(0x08);
    reload_stopped = m.timer().reload();
    programmed_after = m.timer().programmed_at();
  });
  EXPECT_EQ(playing, found);
  EXPECT_EQ(stopped, found);
  EXPECT_EQ(reload_playing, reload_before);
  EXPECT_EQ(reload_stopped, reload_before);
  EXPECT_EQ(programmed_after, programmed_before);
  EXPECT_EQ(stop_writes.size(), 1u + 256);  // player_stop only resets the chip
  EXPECT_EQ(s.state.row, 55 % 64);
}

}  // namespace
}  // namespace song_test
