// The pacing of the machine's waits, through the one waiter of the front ends, on a simulated
// real clock, with the machine running a program: while it waits for a key with the 50 Hz
// timer running, the machine sleeps once per two ticks and never runs more than a tick ahead;
// outside a key wait every wait worth a wake-up is slept; a key typed meanwhile reaches the
// program at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/keyboard.hpp"
#include "platform/machine.hpp"
#include "platform/pc.hpp"
#include "platform/realtime/real_clock.hpp"
#include "platform/realtime/wait_pacing.hpp"
#include "platform/realtime/waiter.hpp"

namespace pc::realtime {
namespace {

using Nanoseconds = WaitPacing::Nanoseconds;

constexpr uint16_t player_reload = 23863;  // the music's 50 Hz
constexpr Nanoseconds tick_length =
    Nanoseconds{player_reload} * ticks_per_timer_clock * 1'000'000'000 / crystal_hz;
constexpr Nanoseconds work = 60'000;  // real time the machine takes between two waits

// The one waiter on a simulated real clock: the front end's clock is a number that moves by
// `work` at each wait and to the wake time at each sleep, and a key typed meanwhile ends the
// sleep it comes in and goes to the feeder, as a terminal's or a window's input does.
class PacedHost : public Host, FrontEnd {
 public:
  struct Return {
    bool waiting_for_key;
    bool slept;        // a sleep came before this return
    Nanoseconds lead;  // how far the machine then ran ahead of the real clock
  };

  PacedHost() : waiter_(*this) {
    waiter_.report_lead_to([this](Nanoseconds lead) { lead_ = lead; });
  }

  void attach(Machine& machine) {
    this->machine = &machine;
    waiter_.attach(machine);
  }

  MachineTime wait_until(MachineTime deadline, bool waiting_for_key) override {
    real_ += work;
    slept_ = false;
    const bool key_was_given = key_given;
    const MachineTime time = waiter_.wait_until(deadline, waiting_for_key);
    if (key_given && !key_was_given) key_machine_time = time;
    returns.push_back({.waiting_for_key = waiting_for_key, .slept = slept_, .lead = lead_});
    return time;
  }
  void present(const Frame&) override {}
  void deliver_input(MachineTime now) override { waiter_.deliver_input(now); }

  Machine* machine = nullptr;
  std::optional<Nanoseconds> key_at;  // the real time a key is typed
  bool key_given = false;
  MachineTime key_machine_time = 0;
  std::vector<Return> returns;

 private:
  Nanoseconds now() const override { return real_; }
  void take_keys() override {
    if (!key_at || key_given || real_ < *key_at) return;
    waiter_.feeder().push({.kind = InputEvent::Kind::key, .word = 0x1C0D, .scan = 0x1C});
    key_given = true;
  }
  void sleep_for(Nanoseconds wait) override {
    slept_ = true;
    const Nanoseconds wake = real_ + wait;
    real_ = key_at && !key_given && *key_at < wake ? std::max(real_, *key_at) : wake;
  }

  Nanoseconds real_ = 0;
  bool slept_ = false;
  Nanoseconds lead_ = 0;
  Waiter waiter_;
};

int ticks = 0;
int frames_polled = 0;

void counting_tick() {
  ++ticks;
  port_out(0x20, 0x20);
}

void start_50_hz_timer() {
  dos_set_interrupt_vector(0x08, counting_tick);
  port_out(0x43, 0x36);
  port_out(0x40, player_reload & 0xFF);
  port_out(0x40, player_reload >> 8);
}

void wait_for_a_key_with_the_timer_running() {
  start_50_hz_timer();
  bios_read_key();
  dos_terminate(0);
}

// Two seconds of retrace waits, as the logo's slide-in makes them.
void poll_retrace_with_the_timer_running() {
  start_50_hz_timer();
  for (frames_polled = 0; frames_polled < 140; ++frames_polled) {
    while (port_in(input_status_port) & input_status_retrace) {
    }
    while (!(port_in(input_status_port) & input_status_retrace)) {
    }
  }
  dos_terminate(0);
}

void run(PacedHost& host, void (*program)()) {
  ticks = 0;
  Machine machine(host);
  host.attach(machine);
  machine.run(program);
}

TEST(WaitPacing, AKeyWaitSleepsOncePerTwoTicksAndRunsAtMostATickAhead) {
  PacedHost host;
  host.key_at = 2'000'000'000 + 7'000'000;
  run(host, wait_for_a_key_with_the_timer_running);
  ASSERT_TRUE(host.key_given);
  ASSERT_GE(ticks, 99);

  int sleeps = 0, ahead = 0;
  bool last_slept = true;
  for (std::size_t i = 0; i < host.returns.size(); ++i) {
    const PacedHost::Return& r = host.returns[i];
    ASSERT_TRUE(r.waiting_for_key) << i;
    EXPECT_LE(r.lead, tick_length + work) << i;
    if (r.slept) {
      ++sleeps;
    } else {
      ++ahead;
      EXPECT_TRUE(last_slept) << "two ticks in a row not slept at wait " << i;
      EXPECT_GT(r.lead, tick_length / 2) << i;
    }
    last_slept = r.slept;
  }
  // One wait a tick (and the first frame's), half of them slept.
  EXPECT_NEAR(sleeps, ticks / 2, 2);
  EXPECT_NEAR(ahead, ticks / 2, 2);
  // The key ended the sleep it came in and reached the program then, at most a tick ahead of
  // the real time it was typed at.
  const MachineTime typed = RealClock(0, 0).machine_time_at(*host.key_at);
  EXPECT_GE(host.key_machine_time, typed);
  EXPECT_LE(host.key_machine_time - typed, RealClock(0, 0).machine_time_at(tick_length + work));
}

TEST(WaitPacing, OutsideAKeyWaitEveryWaitWorthAWakeUpIsSlept) {
  PacedHost host;
  run(host, poll_retrace_with_the_timer_running);
  ASSERT_EQ(frames_polled, 140);
  ASSERT_GE(ticks, 99);
  int sleeps = 0;
  for (const PacedHost::Return& r : host.returns) {
    EXPECT_FALSE(r.waiting_for_key);
    EXPECT_LT(r.lead, WaitPacing::short_wait);
    sleeps += r.slept;
  }
  EXPECT_GE(sleeps, frames_polled);  // the retrace's other edge is too close to sleep for
}

TEST(WaitPacing, WhatIsDueSoonerIsNeverRunPast) {
  constexpr Nanoseconds ms = 1'000'000;
  struct Case {
    const char* name;
    Nanoseconds deadline;
    std::optional<Nanoseconds> sooner;
    bool waiting_for_key;
    std::optional<Nanoseconds> first, second;  // two waits in a row from time 0
  };
  // clang-format off
  const Case cases[] = {
      {.name = "a tick in a key wait", .deadline = 20 * ms, .sooner = std::nullopt, .waiting_for_key = true,
       .first = std::nullopt, .second = 20 * ms},
      {.name = "a tick outside a key wait", .deadline = 20 * ms, .sooner = std::nullopt, .waiting_for_key = false,
       .first = 20 * ms, .second = 20 * ms},
      {.name = "a key's release due first", .deadline = 20 * ms, .sooner = 5 * ms,
       .waiting_for_key = true, .first = 5 * ms, .second = 5 * ms},
      {.name = "a lone Esc's timeout due first", .deadline = 20 * ms, .sooner = 10 * ms,
       .waiting_for_key = true, .first = 10 * ms, .second = 10 * ms},
      {.name = "a release due after the deadline", .deadline = 20 * ms, .sooner = 30 * ms,
       .waiting_for_key = true, .first = std::nullopt, .second = 20 * ms},
      {.name = "longer than a tick", .deadline = 25 * ms, .sooner = std::nullopt, .waiting_for_key = true,
       .first = 25 * ms, .second = 25 * ms},
      {.name = "shorter than a wake-up", .deadline = ms / 10, .sooner = std::nullopt, .waiting_for_key = false,
       .first = std::nullopt, .second = std::nullopt},
      {.name = "shorter than a wake-up in a key wait", .deadline = ms / 10, .sooner = std::nullopt,
       .waiting_for_key = true, .first = std::nullopt, .second = std::nullopt},
      {.name = "shorter than a wake-up, a release first", .deadline = ms / 10, .sooner = ms / 20,
       .waiting_for_key = false, .first = ms / 20, .second = ms / 20},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaitPacing pacing;
    EXPECT_EQ(pacing.sleep_until(0, c.deadline, c.sooner, c.waiting_for_key), c.first);
    EXPECT_EQ(pacing.sleep_until(0, c.deadline, c.sooner, c.waiting_for_key), c.second);
  }
}

}  // namespace
}  // namespace pc::realtime
