// The audio feed between the machine and the device, simulated on one thread: the machine
// renders in bursts at each 50 Hz tick, the device takes its callback's samples, and their
// clocks differ. The latency must hold without drift, corrections must be a few samples at
// a time, and an underrun must give silence and then the same latency again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/audio/audio_feed.hpp"

namespace {

struct FeedRun {
  std::vector<int16_t> played;
  std::vector<std::size_t> waiting;  // samples in the buffer after each callback
  pc::AudioFeed::Counts counts;
};

// `device_ppm`: how much faster (positive) the device's clock runs than the machine's.
// The machine stalls (renders nothing) from `stall_from` for `stall_length` seconds.
// The real clock of the simulation, which the machine's ticks keep to.
double simulated_seconds = 0;
int64_t simulated_clock() { return std::llround(simulated_seconds * 1e9); }

// How far the samples waiting after a callback may lie from the target while the latency
// holds: the band, a callback's samples just taken and most of a tick's burst not yet come.
constexpr long long reach = pc::AudioFeed::band + pc::AudioFeed::callback_samples + 600;

FeedRun simulate(double seconds, double device_ppm, double stall_from = -1, double stall_length = 0) {
  auto feed = std::make_unique<pc::AudioFeed>(simulated_clock);
  FeedRun run;
  constexpr double rate = 49716, tick = 0.02;
  const double callback = pc::AudioFeed::callback_samples / (rate * (1 + device_ppm * 1e-6));
  uint64_t produced = 0;
  double next_tick = 0, next_callback = callback / 2;
  std::vector<int16_t> chunk, out(pc::AudioFeed::callback_samples);
  while (std::min(next_tick, next_callback) < seconds) {
    simulated_seconds = std::min(next_tick, next_callback);
    if (next_tick <= next_callback) {
      bool stalled = next_tick >= stall_from && next_tick < stall_from + stall_length;
      if (!stalled) {
        auto due = static_cast<uint64_t>(next_tick * rate);
        chunk.clear();
        for (; produced < due; ++produced) chunk.push_back(static_cast<int16_t>(1 + produced % 30000));
        feed->take(chunk);
      }
      next_tick += tick;
    } else {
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
  auto [lo, hi] = std::minmax_element(run.waiting.begin() + static_cast<long>(from), run.waiting.end());
  return {*lo, *hi};
}

TEST(AudioFeed, SilenceUntilPrimedThenEverySampleInOrder) {
  FeedRun run = simulate(20, 0);
  // Silent only at the start, until the target fill is reached.
  auto first_sound = std::find_if(run.played.begin(), run.played.end(), [](int16_t s) { return s != 0; });
  ASSERT_NE(first_sound, run.played.end());
  EXPECT_EQ(*first_sound, 1 + run.counts.trimmed);  // what the last burst brought beyond it
  EXPECT_LT(run.counts.trimmed, 994u);
  EXPECT_GE(first_sound - run.played.begin(), static_cast<long>(pc::AudioFeed::target_fill) - 1024);
  for (auto it = first_sound + 1; it != run.played.end(); ++it) ASSERT_EQ(*it, *(it - 1) % 30000 + 1);
  EXPECT_EQ(run.counts.dropped + run.counts.repeated + run.counts.skipped + run.counts.underruns, 0u);
}

TEST(AudioFeed, LatencyHoldsWhenTheClocksDiffer) {
  struct Case { double ppm; bool drops; std::size_t slack; };  // slack: the set point's pull
  // Sound cards are within a fraction of a percent; SDL's disk driver runs 1.6 % fast.
  for (Case c : {Case{.ppm = +1000, .drops = false, .slack = 0},
                 Case{.ppm = -1000, .drops = true, .slack = 0},
                 Case{.ppm = +300, .drops = false, .slack = 0},
                 Case{.ppm = -300, .drops = true, .slack = 0},
                 Case{.ppm = +20000, .drops = false, .slack = 800},
                 Case{.ppm = -20000, .drops = true, .slack = 800}}) {
    SCOPED_TRACE(testing::Message() << "device clock " << c.ppm << " ppm");
    FeedRun run = simulate(120, c.ppm);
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
  FeedRun run = simulate(30, 0, 10.0, 0.3);
  EXPECT_GE(run.counts.underruns, 1u);
  // The catch-up burst beyond the target is not played late: it is trimmed as the buffer
  // primes again (or skipped, had it come in after).
  EXPECT_GT(run.counts.trimmed + run.counts.skipped, 10'000u);  // of the 14,915 due
  auto [lo, hi] = waiting_range_after(run, run.waiting.size() * 2 / 3);
  EXPECT_GT(static_cast<long long>(lo), static_cast<long long>(pc::AudioFeed::target_fill) - reach);
  EXPECT_LT(static_cast<long long>(hi), static_cast<long long>(pc::AudioFeed::target_fill) + reach);
}

}  // namespace
