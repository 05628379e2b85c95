// The audio feed between the machine and the device, simulated on one thread: the machine
// renders in bursts at each 50 Hz tick, the device takes its callback's samples, and their
// clocks differ. The latency must hold without drift, corrections must be a few samples at
// a time, and an underrun must give silence and then the same latency again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/audio/audio_feed.hpp"

namespace {

struct FeedRun {
  std::vector<int16_t> played;
  std::vector<std::size_t> waiting;  // samples in the buffer after each callback
  std::vector<double> levels;        // the steady level (the latency) as each callback starts
  pc::AudioFeed::Counts counts;
};

// The real clock of the simulation, which the machine's ticks keep to.
double simulated_seconds = 0;
int64_t simulated_clock() { return std::llround(simulated_seconds * 1e9); }

// How far the samples waiting after a callback may lie from the target while the latency
// holds: the band, a callback's samples just taken and most of a tick's burst not yet come.
constexpr long long reach = pc::AudioFeed::band + pc::AudioFeed::callback_samples + 600;
constexpr double tick = 0.02;

// How the machine delivers: at each tick by the real clock (while waiting for a key, every
// other tick's burst comes a tick early, with the next), and whether it tells the feed how
// far it is ahead then. `device_ppm`: how much faster (positive) the device's clock runs
// than the machine's. The machine stalls (renders nothing) from `stall_from` for
// `stall_length` seconds.
struct Delivery {
  double device_ppm = 0;
  double stall_from = -1, stall_length = 0;
  bool (*two_ticks_a_wake)(double seconds) = nullptr;
  bool tells_lead = true;
  double first_callback = 0.5;  // the first callback's time, in callbacks
};

FeedRun simulate(double seconds, const Delivery& delivery) {
  auto feed = std::make_unique<pc::AudioFeed>(simulated_clock);
  FeedRun run;
  constexpr double rate = 49716;
  const double callback =
      pc::AudioFeed::callback_samples / (rate * (1 + delivery.device_ppm * 1e-6));
  uint64_t produced = 0;
  double next_tick = 0, next_callback = callback * delivery.first_callback;
  bool delivered_ahead = false;  // the burst of the tick at next_tick came with the last one
  std::vector<int16_t> chunk, out(pc::AudioFeed::callback_samples);
  const auto deliver_until = [&](double machine_seconds, double lead) {
    feed->set_lead(delivery.tells_lead ? std::llround(lead * 1e9) : 0);
    auto due = static_cast<uint64_t>(machine_seconds * rate);
    chunk.clear();
    for (; produced < due; ++produced) chunk.push_back(static_cast<int16_t>(1 + produced % 30000));
    feed->take(chunk);
  };
  while (std::min(next_tick, next_callback) < seconds) {
    simulated_seconds = std::min(next_tick, next_callback);
    if (next_tick <= next_callback) {
      bool stalled = next_tick >= delivery.stall_from &&
                     next_tick < delivery.stall_from + delivery.stall_length;
      if (!stalled && !std::exchange(delivered_ahead, false)) {
        deliver_until(next_tick, 0);
        if (delivery.two_ticks_a_wake && delivery.two_ticks_a_wake(next_tick)) {
          deliver_until(next_tick + tick, tick);
          delivered_ahead = true;
        }
      }
      next_tick += tick;
    } else {
      run.levels.push_back(feed->level());
      feed->fill(out);
      run.played.insert(run.played.end(), out.begin(), out.end());
      run.waiting.push_back(feed->waiting());
      next_callback += callback;
    }
  }
  run.counts = feed->counts();
  return run;
}

// Every sample played after the first sound is the one after its predecessor, the same
// again (a repeat), a few further on (a drop) or silence; returns false otherwise.
bool only_small_corrections(const std::vector<int16_t>& played) {
  int16_t last = 0;
  for (int16_t s : played) {
    if (s != 0 && last != 0) {
      int step = (s - last + 30000) % 30000;
      if (step > 33) return false;
    }
    if (s != 0) last = s;
  }
  return true;
}

std::pair<std::size_t, std::size_t> waiting_range_after(const FeedRun& run, std::size_t from) {
  auto [lo, hi] =
      std::minmax_element(run.waiting.begin() + static_cast<long>(from), run.waiting.end());
  return {*lo, *hi};
}

// Silent only at the start, until the target fill is reached, then every sample in order.
// What the last burst before it brought beyond the target is trimmed: at most a wake's
// bursts (two ticks' while the machine runs a tick ahead).
void expect_silence_until_primed_then_every_sample_in_order(const FeedRun& run,
                                                            uint64_t most_trimmed = 994) {
  auto first_sound =
      std::find_if(run.played.begin(), run.played.end(), [](int16_t s) { return s != 0; });
  ASSERT_NE(first_sound, run.played.end());
  EXPECT_EQ(*first_sound, 1 + run.counts.trimmed);
  EXPECT_LT(run.counts.trimmed, most_trimmed);
  EXPECT_GE(first_sound - run.played.begin(), static_cast<long>(pc::AudioFeed::target_fill) - 1024);
  for (auto it = first_sound + 1; it != run.played.end(); ++it)
    ASSERT_EQ(*it, *(it - 1) % 30000 + 1);
  EXPECT_EQ(run.counts.dropped + run.counts.repeated + run.counts.skipped + run.counts.underruns,
            0u);
}

TEST(AudioFeed, SilenceUntilPrimedThenEverySampleInOrder) {
  expect_silence_until_primed_then_every_sample_in_order(simulate(20, {}));
}

// While the program waits for a key the machine wakes once per two ticks, delivering the
// second tick's burst a tick early; it goes in and out of such waits at any time.
TEST(AudioFeed, BurstsATickEarlyMoveNeitherTheLevelNorTheLatency) {
  struct Case {
    const char* name;
    bool (*two_ticks_a_wake)(double seconds);
    bool changes_cadence;
  };
  // clang-format off
  const Case cases[] = {
      {.name = "always", .two_ticks_a_wake = [](double) { return true; }, .changes_cadence = false},
      {.name = "from 15 s on", .two_ticks_a_wake = [](double t) { return t >= 15; }, .changes_cadence = true},
      {.name = "until 15 s", .two_ticks_a_wake = [](double t) { return t < 15; }, .changes_cadence = true},
      {.name = "in and out every 1.3 s", .two_ticks_a_wake = [](double t) { return std::fmod(t, 2.6) >= 1.3; },
       .changes_cadence = true},
      {.name = "in and out every 0.37 s", .two_ticks_a_wake = [](double t) { return std::fmod(t, 0.74) < 0.37; },
       .changes_cadence = true},
  };
  // clang-format on
  constexpr double seconds = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FeedRun run = simulate(seconds, {.two_ticks_a_wake = c.two_ticks_a_wake});
    expect_silence_until_primed_then_every_sample_in_order(run, 2 * 994);
    // The fewest samples waiting (a callback has just taken its own, the next wake's bursts
    // are about to come) is the latency less a callback and a tick: the same from 5 s to
    // 15 s (after the set point) as from 15 s on. Above it the samples waiting swing by a
    // callback and a wake's bursts.
    const std::size_t callbacks = run.waiting.size();
    const auto at = [&](double t) {
      return static_cast<std::size_t>(t / seconds * static_cast<double>(callbacks));
    };
    const std::vector<std::size_t> first(run.waiting.begin() + static_cast<long>(at(5)),
                                         run.waiting.begin() + static_cast<long>(at(15)));
    const std::vector<std::size_t> second(run.waiting.begin() + static_cast<long>(at(15)),
                                          run.waiting.end());
    const std::size_t lo = *std::min_element(first.begin(), first.end());
    EXPECT_NEAR(static_cast<double>(*std::min_element(second.begin(), second.end())),
                static_cast<double>(lo), 64);
    EXPECT_LT(*std::max_element(run.waiting.begin() + static_cast<long>(at(5)), run.waiting.end()),
              lo + pc::AudioFeed::callback_samples + 2 * 994 + 64);
    // The latency itself: the target and up to a tick (the start level, in the middle).
    const std::size_t latency = lo + pc::AudioFeed::callback_samples + 994;
    EXPECT_GT(latency + 64, pc::AudioFeed::target_fill);
    EXPECT_LT(latency, pc::AudioFeed::target_fill + 994 + 64);
    // Had the machine not said it ran ahead, each early burst would have counted as a tick
    // of latency more, and as the cadence changed the feed would have dropped and repeated
    // samples for it.
    const FeedRun untold =
        simulate(seconds, {.two_ticks_a_wake = c.two_ticks_a_wake, .tells_lead = false});
    if (c.changes_cadence) {
      EXPECT_GT(untold.counts.dropped + untold.counts.repeated, 0u);
    }
  }
}

// However the callbacks fall against the machine's ticks when playing starts, the latency is
// the same: the start trims a burst that came a while ago by what has fallen due since, so
// that the latency does not come out up to a tick longer in one run than in another.
TEST(AudioFeed, LatencyIsTheSameWhateverThePhaseAtTheStart) {
  const double latency = pc::AudioFeed::start_level;
  for (const double phase : {0.05, 0.2, 0.35, 0.5, 0.65, 0.8, 0.95}) {
    for (const bool two_ticks : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "first callback at " << phase << (two_ticks ? ", two ticks a wake" : ""));
      bool (*every_wake)(double) = [](double) { return true; };
      const FeedRun run = simulate(
          5, {.two_ticks_a_wake = two_ticks ? every_wake : nullptr, .first_callback = phase});
      expect_silence_until_primed_then_every_sample_in_order(run,
                                                             2 * 994 + pc::AudioFeed::most_due);
      const std::vector<double> settled(
          run.levels.begin() + static_cast<long>(run.levels.size() / 2), run.levels.end());
      const auto [lo, hi] = std::minmax_element(settled.begin(), settled.end());
      EXPECT_GT(*lo, latency - 40);
      EXPECT_LT(*hi, latency + 40);
    }
  }
}

TEST(AudioFeed, LatencyHoldsWhenTheClocksDiffer) {
  struct Case {
    double ppm;
    bool drops;
    std::size_t slack;
  };  // slack: the set point's pull
  // Sound cards are within a fraction of a percent; SDL's disk driver runs 1.6 % fast.
  for (Case c :
       {Case{.ppm = +1000, .drops = false, .slack = 0},
        Case{.ppm = -1000, .drops = true, .slack = 0},
        Case{.ppm = +300, .drops = false, .slack = 0}, Case{.ppm = -300, .drops = true, .slack = 0},
        Case{.ppm = +20000, .drops = false, .slack = 800},
        Case{.ppm = -20000, .drops = true, .slack = 800}}) {
    SCOPED_TRACE(testing::Message() << "device clock " << c.ppm << " ppm");
    FeedRun run = simulate(120, {.device_ppm = c.ppm});
    // Over two minutes the clocks part by 36 ms or more: without correction the buffer would
    // run dry or swell. With it the fill stays near the target throughout.
    auto [lo, hi] = waiting_range_after(run, run.waiting.size() / 4);
    const long long target = pc::AudioFeed::target_fill;
    EXPECT_GT(static_cast<long long>(lo), target - reach - static_cast<long long>(c.slack));
    EXPECT_LT(static_cast<long long>(hi), target + reach + static_cast<long long>(c.slack));
    EXPECT_EQ(run.counts.underruns, 0u);
    EXPECT_EQ(run.counts.skipped, 0u);
    uint64_t needed = static_cast<uint64_t>(120 * 49716 * std::abs(c.ppm) * 1e-6);
    uint64_t corrections = c.drops ? run.counts.dropped : run.counts.repeated;
    EXPECT_EQ(c.drops ? run.counts.repeated : run.counts.dropped, 0u);
    EXPECT_GT(corrections, needed / 2);
    EXPECT_LT(corrections, needed * 2);
    EXPECT_TRUE(only_small_corrections(run.played));
  }
}

TEST(AudioFeed, StallGivesSilenceThenTheSameLatency) {
  FeedRun run = simulate(30, {.stall_from = 10.0, .stall_length = 0.3});
  EXPECT_GE(run.counts.underruns, 1u);
  // The catch-up burst beyond the target is not played late: it is trimmed as the buffer
  // primes again (or skipped, had it come in after).
  EXPECT_GT(run.counts.trimmed + run.counts.skipped, 10'000u);  // of the 14,915 due
  auto [lo, hi] = waiting_range_after(run, run.waiting.size() * 2 / 3);
  EXPECT_GT(static_cast<long long>(lo), static_cast<long long>(pc::AudioFeed::target_fill) - reach);
  EXPECT_LT(static_cast<long long>(hi), static_cast<long long>(pc::AudioFeed::target_fill) + reach);
}

}  // namespace
