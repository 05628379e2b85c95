// The chip's register behaviour beyond the sound itself: status and timers as detection code
// sees them, the waveform-select gate, the test bits, the aliased channel register numbers,
// CSM key-on pulses and the drum key bits of rhythm mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/opl2/opl2.hpp"

namespace {

void run(opl2::Opl2& chip, std::size_t samples) {
  std::vector<int16_t> out(samples);
  chip.generate(out.data(), samples);
}

std::vector<int16_t> render(opl2::Opl2& chip, std::size_t samples) {
  std::vector<int16_t> out(samples);
  chip.generate(out.data(), samples);
  return out;
}

TEST(Opl2Status, DetectionSequenceAndProbe) {
  opl2::Opl2 chip;
  chip.write(0x04, 0x60);
  chip.write(0x04, 0x80);
  EXPECT_EQ(chip.status(), 0x06);
  // The player's probe: a timer preset alone starts nothing.
  chip.write(0x02, 0x01);
  run(chip, 2000);
  EXPECT_EQ(chip.status() & 0x40, 0);
  // Timer 1 at preset FF overflows on its first step, within 5 samples of the start.
  chip.write(0x02, 0xFF);
  chip.write(0x04, 0x21);
  run(chip, 5);
  EXPECT_EQ(chip.status(), 0xC6);
  chip.write(0x04, 0x80);  // IRQ reset
  EXPECT_EQ(chip.status(), 0x06);
  // Masked: the timer runs but never raises its flag.
  chip.write(0x04, 0x41);
  run(chip, 100);
  EXPECT_EQ(chip.status(), 0x06);
}

// Samples between successive flags of a running timer, clearing the flag each time.
std::vector<int> overflow_intervals(uint8_t preset_reg, uint8_t preset, uint8_t start_bits,
                                    uint8_t flag, int count) {
  opl2::Opl2 chip;
  chip.write(preset_reg, preset);
  chip.write(0x04, start_bits);
  std::vector<int> intervals;
  int last = -1;
  for (int n = 0; static_cast<int>(intervals.size()) < count && n < 1'000'000; ++n) {
    run(chip, 1);
    if (chip.status() & flag) {
      if (last >= 0) intervals.push_back(n - last);
      last = n;
      chip.write(0x04, 0x80);
    }
  }
  return intervals;
}

// The timers step at the end of samples 2 mod 4 (timer 1) and 14 mod 16 (timer 2), a timer
// started in a sample only from the steps after it: at preset FF its flag rises at the end
// of the first such sample after the start's.
TEST(Opl2Status, TimersStepAtTheirSamplesFromTheSampleAfterTheStart) {
  struct Timer {
    uint8_t preset_reg, start, flag;
    int period, step;
  };
  for (Timer t : {Timer{0x02, 0x01, 0x40, 4, 2}, Timer{0x03, 0x02, 0x20, 16, 14}}) {
    for (int start = 0; start < 20; ++start) {
      SCOPED_TRACE(testing::Message()
                   << "timer " << int(t.start) << " started in sample " << start);
      opl2::Opl2 chip;
      run(chip, static_cast<std::size_t>(start));
      chip.write(t.preset_reg, 0xFF);
      chip.write(0x04, t.start);
      int first_step = start + 1;
      while (first_step % t.period != t.step) ++first_step;
      run(chip, static_cast<std::size_t>(first_step - start));  // up to the one before
      EXPECT_EQ(chip.status() & t.flag, 0);
      run(chip, 1);
      EXPECT_EQ(chip.status() & t.flag, t.flag);
    }
  }
}

TEST(Opl2Status, TimerPeriods) {
  struct Case {
    uint8_t reg, preset, start, flag;
    int period;
  };
  // clang-format off
  const Case cases[] = {
      {0x02, 0xFF, 0x01, 0x40, 4},   {0x02, 0x00, 0x01, 0x40, 1024},
      {0x02, 0xB0, 0x01, 0x40, 320}, {0x03, 0xFF, 0x02, 0x20, 16},
      {0x03, 0x80, 0x02, 0x20, 2048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "reg " << int(c.reg) << " preset " << int(c.preset));
    std::vector<int> got = overflow_intervals(c.reg, c.preset, c.start, c.flag, 3);
    EXPECT_EQ(got, std::vector<int>(3, c.period));
  }
}

// A full-level sine carrier on channel 0, keyed on (FM, so the silent modulator, which
// never attacks, is not mixed).
void sine_patch(opl2::Opl2& chip, uint8_t wse) {
  chip.write(0x01, wse);
  for (auto [r, v] : std::vector<std::pair<uint8_t, uint8_t>>{
           {0x20, 0x01}, {0x40, 0x3F}, {0x23, 0x01}, {0x43, 0x00}, {0x63, 0xF0}, {0xC0, 0x00},
           {0xA0, 0x44}, {0xB0, 0x32}})
    chip.write(r, v);
}

int lowest(const std::vector<int16_t>& s) { return *std::min_element(s.begin(), s.end()); }

TEST(Opl2Registers, WaveformSelectGate) {
  opl2::Opl2 chip;
  sine_patch(chip, 0x00);
  chip.write(0xE3, 0x01);  // half-sine asked for without WSE: lost
  EXPECT_LT(lowest(render(chip, 200)), -3000);
  chip.write(0x01, 0x20);
  chip.write(0xE3, 0x01);
  EXPECT_EQ(lowest(render(chip, 200)), 0);
  chip.write(0x01, 0x00);  // clearing WSE keeps the stored waveform
  EXPECT_EQ(lowest(render(chip, 200)), 0);
}

TEST(Opl2Registers, ChannelNibblesAliasAsOnTheDie) {
  struct Case { uint8_t nibble; int channel; };  // channel -1: the write does nothing
  const Case cases[] = {{0x9, 0}, {0xA, 1}, {0xB, 2}, {0xC, -1}, {0xD, -1}, {0xE, 0}, {0xF, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "nibble " << int(c.nibble));
    auto patch = [](opl2::Opl2& chip, int ch, uint8_t nibble) {
      chip.write(0x01, 0x20);
      int m = ch < 0 ? 0 : ch;  // operators of the channel (or of channel 0)
      chip.write(static_cast<uint8_t>(0x20 + m), 0x01);
      chip.write(static_cast<uint8_t>(0x40 + m), 0x3F);
      chip.write(static_cast<uint8_t>(0x23 + m), 0x01);
      chip.write(static_cast<uint8_t>(0x63 + m), 0xF0);
      chip.write(static_cast<uint8_t>(0xC0 | nibble), 0x01);
      chip.write(static_cast<uint8_t>(0xA0 | nibble), 0x44);
      chip.write(static_cast<uint8_t>(0xB0 | nibble), 0x32);
    };
    opl2::Opl2 aliased, direct;
    patch(aliased, c.channel, c.nibble);
    if (c.channel >= 0) patch(direct, c.channel, static_cast<uint8_t>(c.channel));
    std::vector<int16_t> a = render(aliased, 500), d = render(direct, 500);
    EXPECT_EQ(a, d);
    if (c.channel >= 0) {
      EXPECT_LT(lowest(a), -3000);  // it really sounds
    }
  }
}

// Test bits of register 01 on a quiet sine carrier: bit 0 plays it at full level, bit 2
// restarts its phase every sample (so every sample after the first reads the same phase).
TEST(Opl2Registers, TestBitsZeroTheAttenuationAndRestartThePhases) {
  auto carrier = [](uint8_t test) {
    opl2::Opl2 chip;
    sine_patch(chip, 0x20);
    chip.write(0x43, 0x20);  // 24 dB down
    render(chip, 400);
    chip.write(0x01, test);
    return render(chip, 400);
  };
  // clang-format on
  auto peak = [](const std::vector<int16_t>& s) { return *std::max_element(s.begin(), s.end()); };
  EXPECT_LT(peak(carrier(0x20)), 300);
  EXPECT_GT(peak(carrier(0x21)), 4000);
  std::vector<int16_t> restarted = carrier(0x24);
  EXPECT_TRUE(std::all_of(restarted.begin() + 2, restarted.end(),
                          [&](int16_t v) { return v == restarted[2]; }));
  EXPECT_NE(restarted[2], 0);
}

// CSM: starting timer 1, and each of its overflows, keys every operator on for one sample,
// the sample after the one the start (or overflow) falls in.
TEST(Opl2Registers, CsmKeysEveryOperatorOnForOneSample) {
  for (bool csm : {true, false}) {
    SCOPED_TRACE(csm ? "CSM" : "no CSM");
    opl2::Opl2 chip;
    for (int s = 0; s < 18; ++s) {
      int offset = s + 2 * (s / 6);
      chip.write(static_cast<uint8_t>(0x60 + offset), 0xF0);  // instant attack
      chip.write(static_cast<uint8_t>(0x80 + offset), 0x0F);  // fast release
    }
    chip.write(0x08, csm ? 0x80 : 0x00);
    chip.write(0x02, 0x00);  // overflows every 1024 samples
    chip.write(0x04, 0x01);
    using State = opl2::Opl2::EnvelopeState;
    run(chip, 1);  // the sample the start is written in
    EXPECT_EQ(chip.envelope_state(0), State::release);
    run(chip, 1);  // the start's pulse: a key-on event, attack to 0 at once
    for (int s = 0; s < 18; ++s) {
      EXPECT_EQ(chip.envelope_level(s), csm ? 0 : 511) << "slot " << s;
      EXPECT_EQ(chip.envelope_state(s), csm ? State::attack : State::release) << "slot " << s;
    }
    run(chip, 1);  // the key is off again
    EXPECT_EQ(chip.envelope_state(0), State::release);
    run(chip, 200);  // released (4 levels a sample)
    EXPECT_EQ(chip.envelope_level(0), 511);
    int pulses = 0, last = 511;
    for (int n = 0; n < 1024 * 3; ++n) {
      run(chip, 1);
      pulses += chip.envelope_level(0) == 0 && last != 0;
      last = chip.envelope_level(0);
    }
    EXPECT_EQ(pulses, csm ? 3 : 0);
  }
}

// In rhythm mode the drum bits of register BD key these operators (and nothing without it).
TEST(Opl2Registers, DrumKeyBitsKeyTheirOperators) {
  struct Case {
    uint8_t bit;
    std::vector<int> slots;
  };
  const Case cases[] = {{0x10, {12, 15}}, {0x08, {16}}, {0x04, {14}}, {0x02, {17}}, {0x01, {13}}};
  for (const Case& c : cases) {
    for (bool rhythm : {true, false}) {
      SCOPED_TRACE(testing::Message() << "bit " << int(c.bit) << (rhythm ? " rhythm" : " melodic"));
      opl2::Opl2 chip;
      for (int s = 0; s < 18; ++s)  // attack rate 15 on every operator
        chip.write(static_cast<uint8_t>(0x60 + s + 2 * (s / 6)), 0xF0);
      chip.write(0xBD, static_cast<uint8_t>((rhythm ? 0x20 : 0) | c.bit));
      run(chip, 2);
      for (int s = 0; s < 18; ++s) {
        bool keyed = rhythm && std::find(c.slots.begin(), c.slots.end(), s) != c.slots.end();
        EXPECT_EQ(chip.envelope_state(s) != opl2::Opl2::EnvelopeState::release, keyed)
            << "slot " << s;
      }
    }
  }
}

}  // namespace
