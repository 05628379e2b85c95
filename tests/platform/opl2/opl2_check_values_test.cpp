// The chip's published check values: short patches written before sample 0 (some with a
// later write), with the exact mix they must produce, and the envelope timing tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/opl2/opl2.hpp"
#include "platform/opl2/opl2_tables.hpp"
#include "tools/common/register_stream.hpp"

namespace {

using tools::StampedWrite;

// A run of consecutive mix values. Samples between two runs of a case are rendered but not
// compared, so a long patch can be checked at a few chosen places.
struct Expected {
  uint64_t first;  // sample index of values[0]
  std::vector<int> values;
};

// One patch with the samples it must give. The name goes into the failure trace, and the runs in
// expected may start anywhere, since the render is made long enough for the furthest one.
struct CheckCase {
  const char* name;
  std::vector<StampedWrite> writes;  // sample-stamped, in order
  std::vector<Expected> expected;
};

// Stamps every write with sample 0 and keeps the list order. The order matters: 0x01 = 0x20 has to
// come before a waveform write (0xE0 and up), which the chip drops while waveform select is off.
std::vector<StampedWrite> at_start(std::vector<std::pair<uint8_t, uint8_t>> regs) {
  std::vector<StampedWrite> w;
  for (auto [r, v] : regs) w.push_back({0, r, v});
  return w;
}

// Appends one write behind the others, so its stamp must not be earlier than the last one already
// in w. The cases use it for a key-off: 0xB3 going from 0x32 to 0x12 clears only the key bit and
// leaves block and F-number, and so the key scaling, as they were.
std::vector<StampedWrite> with(std::vector<StampedWrite> w, StampedWrite later) {
  w.push_back(later);
  return w;
}

// Every channel additive, both operators sine at full level, rising F-numbers.
std::vector<StampedWrite> nine_channels() {
  std::vector<std::pair<uint8_t, uint8_t>> regs = {{0x01, 0x20}};
  for (int c = 0; c < 9; ++c) {
    // Operator offsets come in groups of six with a gap of two after each group: channel 2 gives
    // 2, channel 3 gives 8 and channel 8 gives 18. The carrier sits 3 above its modulator.
    uint8_t m = static_cast<uint8_t>((c / 3) * 8 + c % 3);  // modulator register offset
    uint8_t ch = static_cast<uint8_t>(c);
    // The pairs are int because the sums are, and are narrowed to bytes when pushed. 0xB0 = 0x31
    // is key-on, block 4 and F-number high bits 1, so with 0x40 + 3 * c in the low byte the
    // F-numbers run from 320 to 344. They lie close enough for the channels to rise together: 18
    // operators peaking at 4084 could sum to 73512, far over the 16-bit limit.
    for (auto [r, v] : std::vector<std::pair<int, int>>{{0x20 + m, 0x21},
                                                        {0x23 + m, 0x21},
                                                        {0x40 + m, 0x00},
                                                        {0x43 + m, 0x00},
                                                        {0x60 + m, 0xF0},
                                                        {0x63 + m, 0xF0},
                                                        {0x80 + m, 0x00},
                                                        {0x83 + m, 0x00},
                                                        {0xC0 + ch, 0x01},
                                                        {0xA0 + ch, 0x40 + 3 * c},
                                                        {0xB0 + ch, 0x31}})
      regs.push_back({static_cast<uint8_t>(r), static_cast<uint8_t>(v)});
  }
  return at_start(regs);
}

// Built on the first call and kept for the whole run, so the returned reference stays valid. Cases
// that want the carrier alone give the modulator attack rate 0 and leave the channel in FM (bit 0
// of 0xC0 clear): it never leaves silence and is not mixed itself.
const std::vector<CheckCase>& check_cases() {
  // clang-format off
  static const std::vector<CheckCase> cases = {
      {"pure sine on channel 0: silent on the key-on sample, then the ROM curve",
       at_start({{0x01, 0x20}, {0x20, 0x01}, {0x40, 0x3F}, {0x60, 0x00}, {0x80, 0x00},
                 {0xE0, 0x02}, {0x23, 0x21}, {0x43, 0x00}, {0x63, 0xF0}, {0x83, 0x00},
                 {0xE3, 0x00}, {0xC0, 0x00}, {0xA0, 0x44}, {0xB0, 0x32}}),
       {{0, {0, 238, 463, 686, 906, 1126, 1342, 1550, 1760, 1961, 2156, 2344, 2522, 2700,
             2866, 3016, 3184, 3316, 3444, 3558}}}},
      {"FM on channel 3: modulator and carrier key on together",
       at_start({{0x01, 0x20}, {0x28, 0x01}, {0x48, 0x10}, {0x68, 0xF0}, {0x88, 0x00},
                 {0x2B, 0x21}, {0x4B, 0x00}, {0x6B, 0xF0}, {0x8B, 0x00}, {0xC3, 0x00},
                 {0xA3, 0x44}, {0xB3, 0x32}}),
       {{0, {0, 1667, 2984, 3838, 4084, 3706, 2788, 1504, -13, -1461, -2701, -3579, -4021,
             -4041, -3667, -3001, -1984, -1006, 12, 931}}}},
      {"FM on channel 0: the modulator keys on a sample after its carrier",
       at_start({{0x01, 0x20}, {0x20, 0x01}, {0x40, 0x10}, {0x60, 0xF0}, {0x80, 0x00},
                 {0x23, 0x21}, {0x43, 0x00}, {0x63, 0xF0}, {0x83, 0x00}, {0xC0, 0x00},
                 {0xA0, 0x44}, {0xB0, 0x32}}),
       {{0, {0, 238, 1868, 3132, 3902, 4062, 3606, 2620, 1292, -239, -1668, -2867, -3677,
             -4053, -3999, -3559, -2827, -1780, -786, 238}}}},
      {"feedback 7, additive: a carrier stuck in attack still mixes -1",
       at_start({{0x01, 0x20}, {0x28, 0x01}, {0x48, 0x00}, {0x68, 0xF0}, {0x88, 0x00},
                 {0x2B, 0x01}, {0x4B, 0x00}, {0x6B, 0x00}, {0x8B, 0x00}, {0xC3, 0x0F},
                 {0xA3, 0x44}, {0xB3, 0x32}}),
       {{0, {0, 238, 1868, -1031, 4074, -3977, 1893, -1343, 3922, -3945, 2026, -2953, -2813,
             -3933, 612, 3686, 3808, -513, -932, -3747, 882, 363, 37, 3870}},
        {56, {2564, 832, 3415, -1482, 61, 3827, 61, -164, -1054, 4019, 3817, -164, 161,
              -2602}}}},
      {"a released operator mixes 0, not -1",
       with(at_start({{0x01, 0x20}, {0x28, 0x01}, {0x48, 0x3F}, {0x68, 0x00}, {0x88, 0x00},
                      {0xE8, 0x02}, {0x2B, 0x01}, {0x4B, 0x00}, {0x6B, 0xF0}, {0x8B, 0x0F},
                      {0xC3, 0x00}, {0xA3, 0x44}, {0xB3, 0x32}}),
            {100, 0xB3, 0x12}),
       {{0, {0, 238, 463, 686, 831, 946, 1035, 1096, 1141, 1166, 1176, 1172}},
        {200, std::vector<int>(30, 0)}}},
      {"key-scaled attack, decay, sustain and release in the mix",
       with(at_start({{0x01, 0x20}, {0x28, 0x01}, {0x48, 0x3F}, {0x68, 0x00}, {0x88, 0x00},
                      {0xE8, 0x02}, {0x2B, 0x11}, {0x4B, 0x00}, {0x6B, 0xA5}, {0x8B, 0x37},
                      {0xC3, 0x00}, {0xA3, 0x44}, {0xB3, 0x32}}),
            {3000, 0xB3, 0x12}),
       {{100, {-2643}}, {500, {1520}}, {1000, {-2193}}, {2000, {-1709}},
        {2999, {-154, -185, -216}}, {3500, {-39}}, {4000, {64}}}},
      {"deep tremolo and deep vibrato at their step boundaries",
       at_start({{0x01, 0x20}, {0xBD, 0xC0}, {0x28, 0x01}, {0x48, 0x3F}, {0x68, 0x00},
                 {0x88, 0x00}, {0xE8, 0x02}, {0x2B, 0xE1}, {0x4B, 0x00}, {0x6B, 0xF0},
                 {0x8B, 0x00}, {0xC3, 0x00}, {0xA3, 0xFF}, {0xB3, 0x33}}),
       {{256, {-86, 282, 671, 1055, 1429, 1789, 2128, 2448, 2752, 3016}},
        {2044, {-1031, -696, -356, 10, 347, 680, 1007, 1324, 1627, 1919}},
        {5000, {2706, 2692, 2648, 2584, 2488, 2376, 2240, 2076, 1898, 1699}},
        {9000, {216, -61, -338, -611, -878, -1139, -1388, -1624, -1839, -2043}}}},
      {"nine additive channels clamp at 32767",
       nine_channels(),
       {{0, {0, 1644, 3978, 6259, 8572, 10909, 13213, 15461, 17791, 20061, 22234, 24531,
             26710, 28871, 30984, 32767}}}},
  };
  // clang-format on
  return cases;
}

TEST(Opl2CheckValues, RomEntries) {
  // Including the two entries closest to a rounding edge (869.4997 and 357.506).
  const std::pair<int, int> logsin[] = {{0, 2137}, {1, 1731}, {2, 1543}, {3, 1419},
                                        {15, 869}, {26, 672}, {63, 358}, {128, 127},
                                        {247, 1},  {248, 0},  {255, 0}};
  for (auto [i, v] : logsin) EXPECT_EQ(opl2::logsin_rom()[i], v) << "LOGSIN[" << i << "]";
  // Entry i is 1024 * (2^(i/256) - 1), rounded: i = 1 gives 2.78, hence 3, and i = 128 gives
  // 424.15, hence 424. The leading 1024 is not stored.
  const std::pair<int, int> expt[] = {{0, 0},     {1, 3},     {88, 276},
                                      {128, 424}, {191, 693}, {255, 1018}};
  for (auto [i, v] : expt) EXPECT_EQ(opl2::exp_rom()[i], v) << "EXPT[" << i << "]";
  // The low 8 bits pick the curve entry from the top down and the rest is a right shift.
  // Attenuation 0 gives (1024 + 1018) * 2 = 4084, and 256 gives 4084 >> 1 = 2042. The last entries
  // pin the fade to zero: 2815 is 2048 >> 10 = 2, 3071 is 2048 >> 11 = 1, and 3072 is 4084 >> 12 =
  // 0.
  const std::pair<int, int> exp_of[] = {{0, 4084}, {255, 2048}, {256, 2042}, {1050, 238}, {2815, 2},
                                        {2816, 1}, {3071, 1},   {3072, 0},   {8191, 0}};
  for (auto [a, v] : exp_of) EXPECT_EQ(opl2::exp_of_attenuation(a), v) << "EXP(" << a << ")";
}

TEST(Opl2CheckValues, MixMatchesTheChip) {
  for (const CheckCase& c : check_cases()) {
    SCOPED_TRACE(c.name);
    uint64_t length = 0;
    // The render has to reach the end of the furthest run: the feedback case has 14 values from
    // sample 56 on, so it needs 70 samples. Anything shorter would make the comparison below read
    // past the end of out.
    for (const Expected& e : c.expected) length = std::max(length, e.first + e.values.size());
    tools::RegisterStream stream;
    stream.writes = c.writes;
    std::vector<int16_t> out = tools::render_register_stream(stream, length);
    for (const Expected& e : c.expected)
      for (std::size_t i = 0; i < e.values.size(); ++i)
        EXPECT_EQ(out[e.first + i], e.values[i]) << "sample " << e.first + i;
  }
}

// ---- Envelope levels, read from the carrier of channel 3 (slot 9) ----------------------------

constexpr int carrier3 = 9;

// The writes are made before any sample is generated, so they are in force from sample 0, like the
// writes stamped 0 in the mix cases.
opl2::Opl2 chip_with(std::vector<std::pair<uint8_t, uint8_t>> regs) {
  opl2::Opl2 chip;
  for (auto [r, v] : regs) chip.write(r, v);
  return chip;
}

// Advances the chip by exactly one sample, so that a level or state read afterwards is the one
// standing at the end of that sample.
int16_t one_sample(opl2::Opl2& chip) {
  int16_t s;
  chip.generate(&s, 1);
  return s;
}

TEST(Opl2Envelope, KeyScaledAttackDecayAndReleaseLevels) {
  // The key-scaling patch of the mix cases, here read at the envelope itself. 0x2B = 0x11 sets key
  // scaling, so at block 4 the envelope runs faster than the attack 10, decay 5 and release 7 in
  // the registers.
  opl2::Opl2 chip = chip_with({{0x01, 0x20},
                               {0x28, 0x01},
                               {0x48, 0x3F},
                               {0x68, 0x00},
                               {0x88, 0x00},
                               {0xE8, 0x02},
                               {0x2B, 0x11},
                               {0x4B, 0x00},
                               {0x6B, 0xA5},
                               {0x8B, 0x37},
                               {0xC3, 0x00},
                               {0xA3, 0x44},
                               {0xB3, 0x32}});
  // Level after sample n, where it changes, through the attack and the start of the decay.
  const std::vector<std::pair<int, int>> changes = {
      {0, 511},  {1, 447},  {2, 391},  {3, 342},  {5, 299},  {7, 261}, {9, 228}, {10, 199},
      {11, 174}, {13, 152}, {15, 132}, {17, 115}, {18, 100}, {19, 87}, {21, 76}, {23, 66},
      {25, 57},  {26, 49},  {27, 42},  {29, 36},  {31, 31},  {33, 27}, {34, 23}, {35, 20},
      {37, 17},  {39, 14},  {41, 12},  {42, 10},  {43, 8},   {45, 6},  {47, 5},  {49, 4},
      {50, 3},   {51, 2},   {53, 1},   {55, 0},   {99, 1},   {131, 2}, {163, 3}, {227, 4},
      {291, 5},  {355, 6},  {387, 7},  {419, 8},  {483, 9},  {547, 10}};
  using State = opl2::Opl2::EnvelopeState;
  int expected = 511;
  std::size_t next = 0;
  for (int n = 0; n <= 547; ++n) {
    one_sample(chip);
    // Between entries the last level holds. At most one entry is taken per sample and only on an
    // exact match, so the sample numbers must rise strictly: a duplicate would never match, and
    // expected would stay frozen from there on.
    if (next < changes.size() && changes[next].first == n) expected = changes[next++].second;
    // Stops at the first wrong level, because each level builds on the one before and all the
    // later ones would likely fail too.
    ASSERT_EQ(chip.envelope_level(carrier3), expected) << "after sample " << n;
    // The level reaches 0 in sample 55, and one sample later the attack must have given way to
    // decay.
    if (n == 56) {
      EXPECT_EQ(chip.envelope_state(carrier3), State::decay);
    }
  }
  // Later checkpoints, with the key-off before sample 3000.
  struct Point {
    int n, level;
    State state;
  };
  // Must be in rising order, as the chip only runs forward. The sustain bit (0x20) is clear in
  // 0x2B, so the level keeps falling at the release rate after passing sustain level 3 * 16 = 48,
  // which is why it stands at 89 while the state is still sustain.
  const Point points[] = {{1000, 19, State::decay},   {2000, 38, State::decay},
                          {2999, 89, State::sustain}, {3000, 89, State::release},
                          {3001, 89, State::release}, {3500, 129, State::release},
                          {4000, 167, State::release}};
  // Carries on from the last sample of the loop above with the same chip.
  int n = 547;
  for (const Point& p : points) {
    while (n < p.n) {
      // n is the last sample done, so this write lands just before sample 3000, which already ends
      // in release.
      if (n + 1 == 3000) chip.write(0xB3, 0x12);
      one_sample(chip);
      ++n;
    }
    EXPECT_EQ(chip.envelope_level(carrier3), p.level) << "after sample " << p.n;
    EXPECT_EQ(chip.envelope_state(carrier3), p.state) << "after sample " << p.n;
  }
}

// Samples until the carrier's level first satisfies `done`, or -1 after `limit` samples.
template <typename Done>
long long samples_until(opl2::Opl2& chip, long long limit, Done done) {
  // Counts from 0 for the first sample generated here, so a condition met at once returns 0. The
  // chip is left just after the sample that met it.
  for (long long n = 0; n < limit; ++n) {
    one_sample(chip);
    if (done(chip.envelope_level(carrier3))) return n;
  }
  return -1;
}

// The envelope counter stands at 8191 in samples 0 and 1 (as on the die), so a rate-11 attack
// keyed before sample 0 takes its first step in sample 1 and ends 4 samples sooner than a
// counter starting at 0 would give (141).
TEST(Opl2Envelope, AttackTimeForEveryRate) {
  const std::pair<int, long long> table[] = {
      {15, 0},   {14, 19},  {13, 35},  {12, 69},   {11, 137},  {10, 279},  {9, 555},   {8, 1107},
      {7, 2211}, {6, 4419}, {5, 8835}, {4, 17667}, {3, 35331}, {2, 70659}, {1, 141315}};
  for (auto [ar, n] : table) {
    // Block 0 (0xB3 = 0x22) with key scaling off adds nothing to the rate, so the table shows the
    // register rates themselves. At block 4 the key code would speed them up even with the scaling
    // bit clear.
    opl2::Opl2 chip = chip_with({{0x2B, 0x01},
                                 {0x4B, 0x00},
                                 {0x6B, static_cast<uint8_t>(ar * 16)},
                                 {0x8B, 0x00},
                                 {0xA3, 0x44},
                                 {0xB3, 0x22}});
    // Ten samples of slack let a slightly late attack report its real count, while one that never
    // ends gives -1.
    EXPECT_EQ(samples_until(chip, n + 10, [](int level) { return level == 0; }), n) << "AR " << ar;
  }
}

TEST(Opl2Envelope, AttackRate14Curve) {
  opl2::Opl2 chip = chip_with(
      {{0x2B, 0x01}, {0x4B, 0x00}, {0x6B, 0xE0}, {0x8B, 0x00}, {0xA3, 0x44}, {0xB3, 0x22}});
  // Each step takes off a quarter of level + 1, rounded up: 511 - 512 / 4 = 383, and 161 - 41 =
  // 120. The key-on sample still shows 511, so the 19 steps end at sample 19, the time for rate 14
  // in the table above.
  const int levels[] = {511, 383, 287, 215, 161, 120, 89, 66, 49, 36,
                        26,  19,  14,  10,  7,   5,   3,  2,  1,  0};
  for (int n = 0; n < 20; ++n) {
    one_sample(chip);
    EXPECT_EQ(chip.envelope_level(carrier3), levels[n]) << "after sample " << n;
  }
}

// The rate-1 decay runs past four wraps of the 18-bit envelope counter, each of which skips
// one count; a counter that did not skip would end it at 2029571.
TEST(Opl2Envelope, DecayTimeToSustainLevel15) {
  // At the fast rates the count is the 496 levels over the speed, plus 1 for the first sample: 4
  // levels a sample give 125, 2 give 249, 1 gives 497 and a half gives 993.
  const std::pair<int, long long> table[] = {{15, 125},  {14, 249},   {13, 497},
                                             {12, 993},  {10, 3967},  {8, 15859},
                                             {6, 63427}, {4, 253699}, {1, 2029565}};
  for (auto [dr, n] : table) {
    // Attack rate 15 brings the level to 0 within sample 0. With a slower attack the search would
    // stop at once on the initial 511, which is also above the threshold.
    opl2::Opl2 chip = chip_with({{0x2B, 0x01},
                                 {0x4B, 0x00},
                                 {0x6B, static_cast<uint8_t>(0xF0 + dr)},
                                 {0x8B, 0xF0},
                                 {0xA3, 0x44},
                                 {0xB3, 0x22}});
    // Sustain level 15 stands for 31 steps of 16, not 15, hence 496.
    EXPECT_EQ(samples_until(chip, n + 10, [](int level) { return level >= 496; }), n)
        << "DR " << dr;
  }
}

}  // namespace
