// Any byte image, well-formed or not, must play without a read outside the module or a write
// outside the state: thousands of random and mutated modules, each played in mode 1 for many
// ticks (run this under -fsanitize=address,undefined too). Between ticks the state keeps its
// invariants and every frequency and level that reaches the chip is in range.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "data/song/embedded_song.hpp"
#include "tests/support/player_harness.hpp"
#include "tests/support/song_builder.hpp"

namespace song_test {
namespace {

using Bytes = std::vector<uint8_t>;

// A module with the format's shape but random contents, limits broken on purpose now and
// then: song lengths 0..255, patterns up to 255, track numbers past 575, tracks that do not
// cover 64 rows, the skip byte 0x80, instrument numbers up to 31 and notes up to 15.
Bytes random_module(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto chance = [&](int percent) { return pick(1, 100) <= percent; };
  SongBuilder b;
  for (auto& instrument : b.instruments)
    for (auto& reg : instrument) reg = uint8_t(pick(0, 255));
  int patterns = chance(5) ? pick(1, 256) : pick(1, 6);
  int track_count = pick(1, 40);
  b.patterns.assign(patterns, {});
  for (auto& pattern : b.patterns)
    for (auto& t : pattern) t = uint16_t(chance(3) ? pick(0, 65535) : pick(0, track_count + 2));
  b.order.assign(chance(10) ? pick(0, 128) : pick(1, 8), 0);
  for (auto& o : b.order) o = uint8_t(chance(5) ? pick(0, 255) : pick(0, patterns - 1));
  b.tracks.clear();
  for (int i = 0; i < track_count; ++i) {
    Bytes rows;
    if (chance(10)) {  // raw bytes, any length
      int n = pick(0, 200);
      for (int k = 0; k < n; ++k) rows.push_back(uint8_t(pick(0, 255)));
    } else {
      std::map<int, Event> events;
      int n = pick(0, 30);
      for (int k = 0; k < n; ++k) {
        events[pick(0, 63)] = Event{uint8_t(pick(0, 15)), uint8_t(pick(0, 7)), uint8_t(pick(0, 31)),
                                    uint8_t(pick(0, 15)), uint8_t(pick(0, 127))};
      }
      rows = track_rows(events);
      if (chance(5)) rows.insert(rows.begin() + pick(0, int(rows.size())), 0x80);
    }
    b.tracks.push_back({uint16_t(chance(5) ? pick(0, 65535) : pick(0, track_count)), rows});
  }
  Bytes m = b.build();
  if (chance(20)) m[932] = uint8_t(pick(0, 255));  // song_length beyond the order list
  if (chance(10)) m[933] = uint8_t(pick(0, 255));  // last_pattern that moves the track area
  if (chance(10)) m.resize(pick(0, int(m.size())));
  return m;
}

Bytes mutated(Bytes m, std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  if (m.empty()) return m;
  int flips = pick(1, 12);
  for (int i = 0; i < flips; ++i) {
    // Mostly in the header fields and the track area's front, where a flip moves everything.
    bool header = m.size() > 931 && pick(0, 3) == 0;
    size_t at = header ? size_t(pick(930, std::min<int>(int(m.size()) - 1, 1300)))
                       : size_t(pick(0, int(m.size()) - 1));
    m[at] = uint8_t(pick(0, 255));
  }
  if (pick(0, 4) == 0) m.resize(pick(0, int(m.size())));
  return m;
}

// Plays `module` for `ticks` ticks and checks what must hold between ticks. Returns the
// number of key-on writes, to show that the modules do reach the chip.
int play_and_check(const Bytes& module, int ticks, uint64_t seed) {
  // The module lives in a heap block of exactly its size, so a sanitizer sees any read
  // past its end.
  auto bytes = std::make_unique<uint8_t[]>(module.size() + (module.empty() ? 1 : 0));
  std::copy(module.begin(), module.end(), bytes.get());
  auto state = std::make_unique<PlayerState>();
  Session s({});
  std::span<const uint8_t> view(bytes.get(), module.size());
  s.run([&] {
    player_start(view, state.get(), 1);
    uint8_t length = module.size() > 932 ? module[932] : 0;
    for (int t = 0; t < ticks; ++t) {
      player_tick(view, state.get());
      const PlayerState& st = *state;
      ASSERT_LT(st.row, 64) << "seed " << seed << " tick " << t;
      ASSERT_LT(st.order_pos, std::max<int>(1, length)) << "seed " << seed << " tick " << t;
      ASSERT_GE(st.tick_count, 1) << "seed " << seed << " tick " << t;
      ASSERT_LE(st.tick_count, st.speed) << "seed " << seed << " tick " << t;
      for (int c = 0; c < channel_count; ++c) {
        uint8_t skip = st.channel_skip[c];
        ASSERT_TRUE((skip & 0x7F) == 0 || (skip & 0x80)) << "seed " << seed << " tick " << t;
        ASSERT_LE(st.carrier_level[c], 63);
        ASSERT_LE(st.modulator_level[c], 63);
        ASSERT_LE(st.channels[c].arp_phase, 2);
      }
    }
  });
  // Every keyed-on frequency lies within one block's F-number range; no write to 0xBD
  // turns rhythm mode on.
  int low[9] = {};
  int key_ons = 0;
  for (const Write& w : s.chip->writes()) {
    if (w.reg >= 0xA0 && w.reg <= 0xA8) low[w.reg - 0xA0] = w.value;
    if (w.reg >= 0xB0 && w.reg <= 0xB8 && (w.value & 0x20)) {
      int fnum = (w.value & 3) << 8 | low[w.reg - 0xB0];
      EXPECT_GE(fnum, 342) << "seed " << seed;
      EXPECT_LE(fnum, 685) << "seed " << seed;
      ++key_ons;
    }
    if (w.reg == 0xBD) {
      EXPECT_EQ(w.value & 0x3F, 0) << "seed " << seed;
    }
  }
  return key_ons;
}

TEST(RandomModules, ShapedButBrokenModulesPlaySafely) {
  int sounding = 0;
  for (uint64_t seed = 1; seed <= 1500; ++seed) {
    std::mt19937 rng(seed);
    sounding += play_and_check(random_module(rng), 400, seed) > 0;
    if (HasFailure()) return;
  }
  EXPECT_GT(sounding, 500);  // the generator does make modules that play notes
}

TEST(RandomModules, MutatedModulesPlaySafely) {
  Bytes embedded(embedded_song_module().begin(), embedded_song_module().end());
  int sounding = 0;
  for (uint64_t seed = 1; seed <= 1500; ++seed) {
    std::mt19937 rng(seed * 7919);
    Bytes base = seed % 2 ? embedded : random_module(rng);
    sounding += play_and_check(mutated(base, rng), 400, seed) > 0;
    if (HasFailure()) return;
  }
  EXPECT_GT(sounding, 600);
}

TEST(RandomModules, ArbitraryBytesPlaySafely) {
  int sounding = 0;
  for (uint64_t seed = 1; seed <= 1000; ++seed) {
    std::mt19937 rng(seed * 104729);
    Bytes m(std::uniform_int_distribution<int>(0, 4000)(rng));
    for (auto& b : m) b = uint8_t(rng());
    sounding += play_and_check(m, 300, seed) > 0;
    if (HasFailure()) return;
  }
  EXPECT_GT(sounding, 250);
}

}  // namespace
}  // namespace song_test
