// The chip renders many samples per call in blocks built from its rule functions; its model,
// the same rules applied one sample at a time, must give the same samples. Random register
// traffic covers every register group, key-on and key-off, LFO depths, rhythm mode, CSM and
// the test bits; the die streams cover music as it is played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/opl2/opl2.hpp"
#include "platform/opl2/opl2_rules.hpp"
#include "tools/common/register_stream.hpp"

namespace {

struct Random {
  uint32_t state;
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  uint32_t below(uint32_t n) { return next() % n; }
};

tools::RegisterStream random_stream(uint32_t seed, bool rhythm_and_csm) {
  Random r{seed};
  tools::RegisterStream s;
  s.writes.push_back({0, 0x01, 0x20});
  uint64_t at = 0;
  for (int i = 0; i < 3000; ++i) {
    at += r.below(4) == 0 ? r.below(300) : r.below(3);
    uint8_t reg;
    switch (r.below(8)) {
      case 0: reg = static_cast<uint8_t>(0x20 + r.below(0x16)); break;
      case 1: reg = static_cast<uint8_t>(0x40 + r.below(0x16)); break;
      case 2: reg = static_cast<uint8_t>(0x60 + r.below(0x16)); break;
      case 3: reg = static_cast<uint8_t>(0x80 + r.below(0x16)); break;
      case 4: reg = static_cast<uint8_t>(0xA0 + r.below(9)); break;
      case 5: reg = static_cast<uint8_t>(0xB0 + r.below(9)); break;
      case 6:
        reg = static_cast<uint8_t>(r.below(2) ? 0xC0 + r.below(9) : 0xE0 + r.below(0x16));
        break;
      default: {
        const uint8_t globals[] = {0xBD, 0x08, 0x02, 0x04, 0xB0, 0xC6, 0xC7, 0xC8, 0x01};
        reg = globals[r.below(rhythm_and_csm ? 9 : 8)];
        break;
      }
    }
    uint8_t value = static_cast<uint8_t>(r.below(256));
    if (reg == 0xBD && !rhythm_and_csm) value &= 0xC0;
    if (reg == 0x08 && !rhythm_and_csm) value &= 0x40;
    if (reg == 0x01) value = r.below(4) ? 0x20 : (value | 0x20);  // test bits now and then
    s.writes.push_back({at, reg, value});
  }
  s.samples = at + 2000;
  return s;
}

// The chip hears of each write a sample before its stamp, as the sound card and the render
// tools tell it: a feedback change of channels 6-8 can act that early.
void tell_writes_before(opl2::Opl2& chip, const tools::RegisterStream& s, uint64_t sample,
                        std::size_t& next) {
  for (; next < s.writes.size() && s.writes[next].sample <= sample + 1; ++next)
    chip.write_at(s.writes[next].sample, s.writes[next].reg, s.writes[next].value);
}

std::vector<int16_t> render_sample_by_sample(const tools::RegisterStream& s) {
  std::vector<int16_t> out(s.samples);
  opl2::Opl2 chip;
  std::size_t next = 0;
  for (uint64_t n = 0; n < s.samples; ++n) {
    tell_writes_before(chip, s, n, next);
    chip.generate_sample_by_sample(&out[n], 1);
  }
  return out;
}

// Rendered in pieces that end where the next write is told, none known further ahead.
std::vector<int16_t> render_write_by_write(const tools::RegisterStream& s) {
  std::vector<int16_t> out(s.samples);
  opl2::Opl2 chip;
  std::size_t next = 0;
  uint64_t done = 0;
  while (done < s.samples) {
    tell_writes_before(chip, s, done, next);
    uint64_t until =
        next < s.writes.size() ? std::min(s.samples, s.writes[next].sample - 1) : s.samples;
    until = std::max(until, done + 1);
    chip.generate(&out[done], until - done);
    done = until;
  }
  return out;
}

std::size_t first_difference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                                  a.begin());
}

TEST(Opl2Blocks, BlocksEqualTheSampleBySampleModel) {
  struct Case {
    uint32_t seed;
    bool rhythm_and_csm;
  };
  for (Case c : {Case{1, false}, Case{2, false}, Case{3, true}, Case{4, true}}) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed);
    tools::RegisterStream s = random_stream(c.seed, c.rhythm_and_csm);
    // Blocks with the writes known a buffer ahead, and with each write told a sample ahead.
    std::vector<int16_t> blocked = tools::render_register_stream(s, s.samples);
    std::vector<int16_t> single = render_sample_by_sample(s);
    ASSERT_EQ(blocked.size(), single.size());
    EXPECT_EQ(first_difference(blocked, single), blocked.size())
        << "first difference, writes a buffer ahead";
    EXPECT_EQ(first_difference(render_write_by_write(s), single), single.size())
        << "first difference, writes told a sample ahead";
    std::size_t nonzero =
        std::count_if(blocked.begin(), blocked.end(), [](int16_t v) { return v != 0; });
    EXPECT_GT(nonzero, blocked.size() / 4);  // the traffic really makes sound
  }
}

// Tremolo switched on and off by writes inside blocks, before and after the tremolo's steps
// (every 64 samples), on a held note with deep tremolo: each run of the operator takes the
// tremolo as it stands at the run's start.
TEST(Opl2Blocks, TremoloSwitchedInsideABlock) {
  tools::RegisterStream s;
  for (auto [reg, value] : std::initializer_list<std::pair<uint8_t, uint8_t>>{{0x01, 0x20},
                                                                              {0xBD, 0x80},
                                                                              {0x20, 0x01},
                                                                              {0x40, 0x10},
                                                                              {0x60, 0xF0},
                                                                              {0x80, 0x00},
                                                                              {0x23, 0x01},
                                                                              {0x43, 0x00},
                                                                              {0x63, 0xF0},
                                                                              {0x83, 0x00},
                                                                              {0xC0, 0x0C},
                                                                              {0xA0, 0x44},
                                                                              {0xB0, 0x32}})
    s.writes.push_back({0, reg, value});
  for (uint64_t at = 1000; at < 20000; at += 397) {
    s.writes.push_back({at, 0x23, 0x81});        // carrier tremolo on
    s.writes.push_back({at + 150, 0x20, 0x81});  // modulator tremolo on
    s.writes.push_back({at + 260, 0x23, 0x01});  // and off again
    s.writes.push_back({at + 300, 0x20, 0x01});
  }
  s.samples = 21000;
  std::vector<int16_t> single = render_sample_by_sample(s);
  EXPECT_EQ(first_difference(tools::render_register_stream(s, s.samples), single), single.size());
}

// Music as it is played: our player's busiest stream (past the envelope counter's wrap) and
// the drum kit with rhythm mode switched off and on.
TEST(Opl2Blocks, BlocksEqualTheModelOnPlayedMusic) {
  for (const char* name : {"p_m06_oplevels", "e_rhythm_kit"}) {
    SCOPED_TRACE(name);
    std::string error;
    auto s = tools::load_register_stream(
        std::string(QUARN_SOURCE_DIR) + "/tests/platform/opl2/reference-die/" + name + ".txt.gz",
        &error);
    ASSERT_TRUE(s) << error;
    std::vector<int16_t> blocked = tools::render_register_stream(*s, s->samples);
    std::vector<int16_t> single = render_sample_by_sample(*s);
    EXPECT_EQ(first_difference(blocked, single), blocked.size())
        << "first difference, writes a buffer ahead";
    EXPECT_EQ(first_difference(render_write_by_write(*s), single), single.size())
        << "first difference, writes told a sample ahead";
  }
}

// The block renderer computes a muted operator's output from its sign alone: for every
// waveform, phase (modulation included) and attenuation from off_level on, what the tables
// give.
TEST(Opl2Blocks, AMutedOperatorGivesItsSignAlone) {
  for (int waveform = 0; waveform < 4; ++waveform)
    for (int attenuation = opl2::off_level; attenuation <= opl2::max_level; ++attenuation)
      for (uint32_t phase = 0; phase < 4096; ++phase) {
        const int from_tables = opl2::output(opl2::tables.wave[waveform], phase, 8 * attenuation);
        ASSERT_EQ(opl2::silent_output(waveform, phase), from_tables)
            << "waveform " << waveform << " attenuation " << attenuation << " phase " << phase;
      }
}

}  // namespace
