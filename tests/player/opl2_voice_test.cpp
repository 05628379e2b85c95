// The chip programming: pitch arithmetic, the probe and reset, the register write's pacing,
// note_on's sixteen writes, effect 3's levels and the volume to total-level mapping.
#include <gtest/gtest.h>

#include "player/opl2_voice.hpp"
#include "tests/support/player_harness.hpp"
#include "tests/support/song_builder.hpp"

namespace song_test {
namespace {

TEST(PitchOf, NotesAndOctavesGiveLinearValues) {
  struct Case {
    uint8_t note, octave;
    uint16_t pitch;
  };
  // clang-format off
  const Case cases[] = {
      {.note = 1, .octave = 0, .pitch = 1},
      {.note = 12, .octave = 0, .pitch = 305},
      {.note = 1, .octave = 1, .pitch = 345},
      {.note = 12, .octave = 7, .pitch = 2713},
      {.note = 10, .octave = 3, .pitch = 3 * 344 + 577 - 342},
      // Note 0 (a channel with no note yet) and notes past 12 take F-number 342.
      {.note = 0, .octave = 0, .pitch = 0},
      {.note = 0, .octave = 5, .pitch = 5 * 344},
      {.note = 13, .octave = 2, .pitch = 2 * 344},
      {.note = 15, .octave = 7, .pitch = 7 * 344},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(pitch_of(c.note, c.octave), c.pitch)
        << "note " << int(c.note) << " octave " << int(c.octave);
  }
  // Every table note decodes back to its own F-number, with block = octave.
  for (uint8_t octave = 0; octave < 8; ++octave) {
    for (uint8_t note = 1; note <= 12; ++note) {
      uint16_t v = pitch_of(note, octave);
      EXPECT_EQ(v / 344, octave);
      EXPECT_EQ(v % 344 + 342, fnum_table[note - 1]);
    }
  }
}

TEST(WritePitch, ConvertsClampsAndKeysOn) {
  struct Case {
    int16_t value;
    uint8_t block;
    uint16_t fnum;
  };
  // clang-format off
  const Case cases[] = {
      {.value = 343, .block = 0, .fnum = 685},
      {.value = 344, .block = 1, .fnum = 342},
      {.value = -5, .block = 0, .fnum = 342},
      {.value = 0, .block = 0, .fnum = 342},
      {.value = 3000, .block = 7, .fnum = 647},
      {.value = 2713, .block = 7, .fnum = 647},
      {.value = -32768, .block = 0, .fnum = 342},
      {.value = 32767, .block = 7, .fnum = 647},
      {.value = 1000, .block = 2, .fnum = 1000 - 688 + 342},
  };
  // clang-format on
  for (const Case& c : cases) {
    Session s({});
    Writes w;
    s.run([&] { w = s.writes_of([&] { write_pitch(c.value, 5); }); });
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].reg, 0xA5);
    EXPECT_EQ(w[0].value, c.fnum & 0xFF) << c.value;
    EXPECT_EQ(w[1].reg, 0xB5);
    EXPECT_EQ(w[1].value, c.block << 2 | c.fnum >> 8 | 0x20) << c.value;
  }
}

TEST(OplWrite, PacesEachWriteWithTwentyEightStatusReads) {
  Session s({});
  s.run([&] {
    opl_write(0x20, 0x01);
    opl_write(0x40, 0x3F);
    opl_write(0xB8, 0x2A);
  });
  const Writes& w = s.chip->writes();
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].reg, 0x20);
  EXPECT_EQ(w[0].value, 0x01);
  EXPECT_EQ(w[1].reg, 0x40);
  EXPECT_EQ(w[2].value, 0x2A);
  EXPECT_EQ(s.chip->status_reads(), 3u * 28);
  // Index, six reads, data, twenty-two reads: 30 port accesses of one timer clock each.
  constexpr pc::MachineTime write_span = 30 * pc::ticks_per_port_access;
  // The time between the same point of two successive writes covers one whole sequence, two port
  // writes and 28 reads, wherever within the sequence the chip takes its time stamp.
  EXPECT_EQ(w[1].when - w[0].when, write_span);
  EXPECT_EQ(w[2].when - w[1].when, write_span);
}

TEST(OplReset, FindsTheChipAndLeavesTheResetImage) {
  Session s({});
  s.run([&] { opl_reset(); });
  EXPECT_EQ(chip_present, 1);
  const Writes& w = s.chip->writes();
  // One probe write, the sweep over 255 registers and the closing write to register 1 make 257.
  // The size is asserted first because the checks below index into the log.
  ASSERT_EQ(w.size(), 1u + 255 + 1);
  // The probe: timer 1's count gets 1, then a single status read decides.
  EXPECT_EQ(w[0].reg, 0x02);
  EXPECT_EQ(w[0].value, 0x01);
  // The probe write is not paced: its only status read is the one that decides. The other 256
  // writes cost 28 reads each, 7168 in total.
  EXPECT_EQ(s.chip->status_reads(), 1u + 256 * 28);
  // Registers 1..255 ascending, then register 1 again.
  for (int i = 1; i <= 255; ++i) EXPECT_EQ(w[i].reg, i);
  // Register 1 is written twice, and the image built below keeps only the last value, so the
  // sweep's zero has to be checked here.
  EXPECT_EQ(w[1].value, 0x00);
  EXPECT_EQ(w.back().reg, 0x01);
  // Bit 0x20 of register 1 enables waveform selection on the OPL2. Without it the waveform bytes
  // that note_on sends to 0xE0 and up would have no effect.
  EXPECT_EQ(w.back().value, 0x20);
  Writes after_probe(w.begin() + 1, w.end());
  auto regs = register_image(after_probe);
  for (int reg = 2; reg <= 255; ++reg) {
    // Total level 0x3F is the greatest attenuation, so every operator is left silent.
    // register_image starts from zeros and would hide a skipped register, which is why the
    // ascending order is checked separately above.
    EXPECT_EQ(regs[reg], (reg >= 0x40 && reg <= 0x5F) ? 0x3F : 0x00) << "register " << reg;
  }
  EXPECT_EQ(regs[1], 0x20);
  for (const Write& x : w) EXPECT_NE(x.reg, 0x00);
}

// The absent chip answers 0xFF to the status read, and opl_reset then stops before the sweep.
TEST(OplReset, NoChipMeansOnlyTheProbe) {
  Session s({}, /*with_chip=*/false);
  s.run([&] { opl_reset(); });
  EXPECT_EQ(chip_present, 0);
  ASSERT_EQ(s.chip->writes().size(), 1u);
  EXPECT_EQ(s.chip->writes()[0].reg, 0x02);
  EXPECT_EQ(s.chip->writes()[0].value, 0x01);
  // AbsentChip still passes each read on to the recording base class, so the probe's single read
  // is counted.
  EXPECT_EQ(s.chip->status_reads(), 1u);
}

// A failed probe leaves the flag as it was instead of storing 0, so a 1 set earlier survives.
TEST(OplReset, ChipPresentIsNeverClearedAgain) {
  Session s({}, /*with_chip=*/false);
  // This has to follow the Session's construction, which sets chip_present back to 0.
  chip_present = 1;
  s.run([&] { opl_reset(); });
  EXPECT_EQ(chip_present, 1);
}

// A module with instrument 1 = marked_instrument(additive) and nothing else.
std::vector<uint8_t> one_instrument_module(bool additive) {
  return SongBuilder{}.instrument(1, marked_instrument(additive)).build();
}

// Sets up the state as if a row had just been decoded. The instrument goes in twice because
// note_on looks at event_instrument, while update_volume goes by the channel's own instrument. The
// default volume 63 adds no attenuation, so levels reach the chip unchanged.
void prepare_event(PlayerState& state, uint8_t channel, uint8_t note, uint8_t octave,
                   uint8_t effect = 0, uint8_t param = 0, uint8_t volume = 63) {
  state.event_instrument = 1;
  state.event_note = note;
  state.event_octave = octave;
  state.event_effect = effect;
  state.event_param = param;
  state.channels[channel].instrument = 1;
  state.channels[channel].volume = volume;
}

TEST(NoteOn, SixteenWritesInOrder) {
  struct Case {
    uint8_t channel, m, note, octave, key_bits;
  };
  // key_bits: the F-number's two high bits, 1 for notes 1..7 and 2 for notes 8..12.
  // clang-format off
  const Case cases[] = {
      {.channel = 4, .m = 9, .note = 3, .octave = 2, .key_bits = 1},
      {.channel = 7, .m = 17, .note = 9, .octave = 5, .key_bits = 2},
      {.channel = 0, .m = 0, .note = 7, .octave = 0, .key_bits = 1},
      {.channel = 8, .m = 18, .note = 8, .octave = 7, .key_bits = 2},
  };
  // clang-format on
  for (const Case& k : cases) {
    Session s(one_instrument_module(false));
    Writes w;
    s.run([&] {
      prepare_event(s.state, k.channel, k.note, k.octave);
      w = s.writes_of([&] { note_on(s.module, s.state, k.channel); });
    });
    uint8_t m = k.m, c = k.m + 3, ch = k.channel;
    uint16_t fnum = fnum_table[k.note - 1];
    // clang-format off
    const Writes expected = {
        {0, uint8_t(0x20 + m), 0x21}, {0, uint8_t(0x20 + c), 0x31},
        {0, uint8_t(0x40 + m), 0x4A}, {0, uint8_t(0x40 + c), 0x94},
        {0, uint8_t(0x60 + m), 0xF3}, {0, uint8_t(0x60 + c), 0xE5},
        {0, uint8_t(0x80 + m), 0x54}, {0, uint8_t(0x80 + c), 0x76},
        {0, uint8_t(0xE0 + m), 0x01}, {0, uint8_t(0xE0 + c), 0x02},
        {0, uint8_t(0x40 + c), 0x94}, {0, uint8_t(0x40 + m), 0x4A},  // update_volume
        {0, uint8_t(0xC0 + ch), 0x0C},
        {0, uint8_t(0xA0 + ch), uint8_t(fnum & 0xFF)},
        {0, uint8_t(0xB0 + ch), k.key_bits},                                   // key off
        {0, uint8_t(0xB0 + ch), uint8_t(k.key_bits | k.octave << 2 | 0x20)},   // key on
    };
    // clang-format on
    ASSERT_EQ(w.size(), 16u) << "channel " << int(ch);
    for (size_t i = 0; i < 16; ++i) {
      EXPECT_EQ(w[i].reg, expected[i].reg) << "channel " << int(ch) << " write " << i;
      EXPECT_EQ(w[i].value, expected[i].value) << "channel " << int(ch) << " write " << i;
    }
    EXPECT_EQ(s.state.carrier_level[ch], 20);
    EXPECT_EQ(s.state.modulator_level[ch], 10);
    // The frequency is the one write_pitch gives for the same note.
    EXPECT_EQ(pitches(w, ch), std::vector<int>{pitch_of(k.note, k.octave)});
  }
}

// The channel itself still has instrument 1 here, so it is the event's instrument alone that makes
// note_on return without writing.
TEST(NoteOn, WithoutInstrumentWritesNothing) {
  Session s(one_instrument_module(false));
  Writes w;
  s.run([&] {
    prepare_event(s.state, 2, 5, 3);
    s.state.event_instrument = 0;
    // 33 differs from the instrument's level 20, so a reload of the levels would show.
    s.state.carrier_level[2] = 33;
    w = s.writes_of([&] { note_on(s.module, s.state, 2); });
  });
  EXPECT_TRUE(w.empty());
  EXPECT_EQ(s.state.carrier_level[2], 33);
}

TEST(SetOperatorLevels, EffectThreeDigitsReplaceLevels) {
  // The instrument's own levels are carrier 20 and modulator 10.
  struct Case {
    uint8_t effect, param, carrier, modulator;
  };
  // clang-format off
  const Case cases[] = {
      {.effect = 3, .param = 12, .carrier = 56, .modulator = 49},
      {.effect = 3, .param = 90, .carrier = 0, .modulator = 10},
      {.effect = 3, .param = 0, .carrier = 20, .modulator = 10},
      {.effect = 3, .param = 7, .carrier = 20, .modulator = 14},
      {.effect = 3, .param = 105, .carrier = 57, .modulator = 28},
      {.effect = 3, .param = 110, .carrier = 50, .modulator = 10},
      {.effect = 3, .param = 127, .carrier = 43, .modulator = 14},
      // another effect's parameter is not a level
      {.effect = 4, .param = 12, .carrier = 20, .modulator = 10},
  };
  // clang-format on
  for (const Case& k : cases) {
    Session s(one_instrument_module(false));
    Writes w;
    s.run([&] {
      prepare_event(s.state, 1, 1, 4, k.effect, k.param);
      w = s.writes_of([&] { note_on(s.module, s.state, 1); });
    });
    EXPECT_EQ(s.state.carrier_level[1], k.carrier) << "param " << int(k.param);
    EXPECT_EQ(s.state.modulator_level[1], k.modulator) << "param " << int(k.param);
    // The levels reach the chip through note_on's update_volume (writes 10 and 11), while
    // the instrument's own bytes went out first (writes 2 and 3).
    ASSERT_EQ(w.size(), 16u);
    EXPECT_EQ(w[3].value, 0x94);
    EXPECT_EQ(w[10].value, 0x80 | k.carrier);
    EXPECT_EQ(w[11].value, 0x40 | k.modulator);
  }
}

TEST(UpdateVolume, AddsAttenuationCapsAtSixtyThreeAndKeepsKeyScale) {
  // Instrument: carrier key-scale bits 0x80, modulator 0x40.
  struct Case {
    uint8_t volume, carrier_level, modulator_level;
    bool additive;
    uint8_t carrier_reg, modulator_reg;
  };
  // clang-format off
  const Case cases[] = {
      // Full volume: levels unchanged.
      {.volume = 63, .carrier_level = 20, .modulator_level = 10, .additive = false,
       .carrier_reg = 0x80 | 20, .modulator_reg = 0x40 | 10},
      // Silent carrier; modulator keeps its level.
      {.volume = 0, .carrier_level = 20, .modulator_level = 10, .additive = false,
       .carrier_reg = 0x80 | 63, .modulator_reg = 0x40 | 10},
      // Both operators sound: both silent.
      {.volume = 0, .carrier_level = 20, .modulator_level = 10, .additive = true,
       .carrier_reg = 0x80 | 63, .modulator_reg = 0x40 | 63},
      // 17 + 50 capped at 63, not 67.
      {.volume = 32, .carrier_level = 50, .modulator_level = 10, .additive = true,
       .carrier_reg = 0x80 | 63, .modulator_reg = 0x40 | 27},
      {.volume = 32, .carrier_level = 20, .modulator_level = 10, .additive = false,
       .carrier_reg = 0x80 | 37, .modulator_reg = 0x40 | 10},
      {.volume = 10, .carrier_level = 5, .modulator_level = 0, .additive = true,
       .carrier_reg = 0x80 | (63 - 22 + 5), .modulator_reg = 0x40 | (63 - 22)},
      // Above 63 counts as full volume.
      {.volume = 100, .carrier_level = 20, .modulator_level = 10, .additive = true,
       .carrier_reg = 0x80 | 20, .modulator_reg = 0x40 | 10},
      {.volume = 255, .carrier_level = 0, .modulator_level = 0, .additive = false,
       .carrier_reg = 0x80, .modulator_reg = 0x40},
  };
  // clang-format on
  for (const Case& k : cases) {
    Session s(one_instrument_module(k.additive));
    Writes w;
    s.run([&] {
      s.state.channels[6].instrument = 1;
      s.state.channels[6].volume = k.volume;
      s.state.carrier_level[6] = k.carrier_level;
      s.state.modulator_level[6] = k.modulator_level;
      w = s.writes_of([&] { update_volume(s.module, s.state, 6); });
    });
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].reg, 0x40 + 16 + 3);  // the carrier first
    EXPECT_EQ(w[0].value, k.carrier_reg) << "volume " << int(k.volume);
    EXPECT_EQ(w[1].reg, 0x40 + 16);
    EXPECT_EQ(w[1].value, k.modulator_reg) << "volume " << int(k.volume);
  }
}

// The channel is given a volume but no instrument. Volume 0 on an additive instrument would
// otherwise change both operators, so an empty log shows that update_volume returned early.
TEST(UpdateVolume, NothingWithoutInstrument) {
  Session s(one_instrument_module(true));
  Writes w;
  s.run([&] {
    s.state.channels[3].volume = 0;
    w = s.writes_of([&] { update_volume(s.module, s.state, 3); });
  });
  EXPECT_TRUE(w.empty());
}

}  // namespace
}  // namespace song_test
