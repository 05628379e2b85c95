// The one waiter with a front end of the test's own, on a simulated real clock: what the
// front end has due of its own (a lone Esc's timeout) ends a sleep when it falls due and
// reaches the keyboard in the same wait, and whatever the front end was told during a sleep
// (a termination signal) ends the wait at its next look.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/key_words.hpp"
#include "platform/machine.hpp"
#include "platform/realtime/real_clock.hpp"
#include "platform/realtime/waiter.hpp"

namespace pc::realtime {
namespace {

constexpr Nanoseconds ms = 1'000'000;

struct Interrupted {};

// A front end whose own thing falls due at `own_due`: then an Esc goes to the feeder.
class ScriptedFrontEnd : public FrontEnd {
 public:
  Nanoseconds now() const override { return real; }
  void attend() override {
    if (signalled) throw Interrupted{};
  }
  std::optional<Nanoseconds> take_due(Nanoseconds now) override {
    if (!own_due) return std::nullopt;
    if (now < *own_due) return own_due;
    waiter->feeder().push(
        {.kind = InputEvent::Kind::key, .word = escape_key, .scan = scan::escape});
    own_due.reset();
    return std::nullopt;
  }
  void sleep_for(Nanoseconds wait) override {
    sleeps.push_back(wait);
    real += wait;
    if (signal_in_sleep) signalled = true;
  }

  Nanoseconds real = 0;
  std::optional<Nanoseconds> own_due;
  bool signal_in_sleep = false;
  bool signalled = false;
  std::vector<Nanoseconds> sleeps;
  Waiter* waiter = nullptr;
};

// Only a Machine to wait for: the test calls the waiter itself.
class NoHost : public Host {
 public:
  MachineTime wait_until(MachineTime deadline, bool) override { return deadline; }
  void present(const Frame&) override {}
};

TEST(Waiter, TheFrontEndsOwnDueTimeEndsTheSleepAndReachesTheKeyboardInTheSameWait) {
  ScriptedFrontEnd front;
  front.own_due = 5 * ms;
  Waiter waiter(front);
  front.waiter = &waiter;
  NoHost host;
  Machine machine(host);
  waiter.attach(machine);

  const RealClock clock(0, 0);
  const MachineTime deadline = clock.machine_time_at(40 * ms);
  const MachineTime returned = waiter.wait_until(deadline, false);
  EXPECT_EQ(front.sleeps, std::vector<Nanoseconds>{5 * ms});
  EXPECT_EQ(returned, clock.machine_time_at(5 * ms));
  ASSERT_FALSE(machine.keyboard().empty());
  EXPECT_EQ(machine.keyboard().take(), escape_key);
  EXPECT_EQ(machine.keyboard().scan_code(), scan::escape);
}

TEST(Waiter, WhatTheFrontEndIsToldDuringASleepEndsTheWaitAtTheNextLook) {
  ScriptedFrontEnd front;
  front.signal_in_sleep = true;
  Waiter waiter(front);
  NoHost host;
  Machine machine(host);
  waiter.attach(machine);

  EXPECT_THROW(waiter.wait_until(RealClock(0, 0).machine_time_at(40 * ms), true), Interrupted);
  EXPECT_EQ(front.sleeps.size(), 1u);
}

}  // namespace
}  // namespace pc::realtime
