// The effects' row and tick actions, played through the sequencer on small modules in
// mode 1: each case names what reaches the chip on the row tick and on the effect ticks.
#include <gtest/gtest.h>

#include "player/opl2_voice.hpp"
#include "tests/support/player_harness.hpp"
#include "tests/support/song_builder.hpp"

namespace song_test {
namespace {

// At speed 6 row r's row tick is tick 6 + 6r; its effect ticks are the five after it.
constexpr int row_tick(int row) { return 6 + 6 * row; }

// The pitches written to `channel` on each of the five effect ticks of `row`, one per tick
// (-1 for a tick that wrote none).
std::vector<int> effect_tick_pitches(const std::vector<Writes>& ticks, int row, uint8_t channel) {
  std::vector<int> out;
  for (int t = row_tick(row) + 1; t < row_tick(row) + 6; ++t) {
    auto p = pitches(ticks[t], channel);
    out.push_back(p.empty() ? -1 : p.back());
    EXPECT_LE(p.size(), 1u) << "tick " << t;
  }
  return out;
}

// One channel's events by row, instrument 1 defined.
std::vector<uint8_t> channel_song(uint8_t channel, const std::map<int, Event>& events) {
  return SongBuilder{}.instrument(1, marked_instrument()).track(0, channel, 1, events).build();
}

TEST(Arpeggio, EffectTicksCycleNoteTensUnits) {
  struct Case {
    uint8_t param, note, octave;
    std::vector<std::pair<int, int>> notes;
  };
  // clang-format off
  const Case cases[] = {
      {.param = 47, .note = 1, .octave = 3, .notes = {{1, 3}, {5, 3}, {8, 3}, {1, 3}, {5, 3}}},
      {.param = 40, .note = 10, .octave = 3, .notes = {{10, 3}, {2, 4}, {10, 3}, {10, 3}, {2, 4}}},
      {.param = 40, .note = 10, .octave = 7,
       .notes = {{10, 7}, {12, 7}, {10, 7}, {10, 7}, {12, 7}}},  // past octave 7: note 12
      {.param = 99, .note = 12, .octave = 6, .notes = {{12, 6}, {9, 7}, {9, 7}, {12, 6}, {9, 7}}},
  };
  // clang-format on
  for (const Case& k : cases) {
    Session s(channel_song(2, {{0, {k.note, k.octave, 1, 0, k.param}}}));
    auto ticks = s.play(row_tick(1));
    std::vector<int> expected;
    for (auto [n, o] : k.notes) expected.push_back(pitch_of(n, o));
    EXPECT_EQ(effect_tick_pitches(ticks, 0, 2), expected) << "param " << int(k.param);
    EXPECT_EQ(pitches(ticks[row_tick(0)], 2), std::vector<int>{pitch_of(k.note, k.octave)});
  }
}

TEST(Arpeggio, ParameterZeroWritesNothingAndEveryEventResetsThePhase) {
  Session s(channel_song(0, {{0, {1, 3, 1, 0, 0}}, {2, {5, 3, 1, 0, 47}}, {3, {0, 0, 0, 0, 0}}}));
  auto ticks = s.play(row_tick(3) + 2);
  for (int t = row_tick(0) + 1; t < row_tick(1); ++t) EXPECT_TRUE(ticks[t].empty()) << t;
  EXPECT_EQ(s.state.channels[0].arp_phase, 0);  // the parameter-0 event on row 3 reset it
  // Row 2's arpeggio had left the phase mid-cycle after five steps.
  EXPECT_EQ(effect_tick_pitches(ticks, 2, 0).back(), pitch_of(9, 3));
}

TEST(Slides, StayWithinTheRangeAndKeepTheirOffset) {
  // Row 0 sounds the note with a slide; row 1 slides the other way without a note.
  struct Case {
    uint8_t note, octave, effect0, param0, effect1, param1;
    std::vector<int> row0_row_tick, row0_effect_ticks;
    int16_t offset_after_row0;
    int row1_row_tick;
  };
  const int top = 2713, b1 = pitch_of(1, 0), g2 = pitch_of(5, 2);
  // clang-format off
  const Case cases[] = {
      // At the top the offset stays 0; a slide down from there starts at the top.
      {.note = 12, .octave = 7, .effect0 = 1, .param0 = 5, .effect1 = 2, .param1 = 10,
       .row0_row_tick = {top, top}, .row0_effect_ticks = {top, top, top, top, top},
       .offset_after_row0 = 0, .row1_row_tick = top - 10},
      // At the bottom the offset becomes minus the note's pitch; a slide up starts at 0.
      {.note = 1, .octave = 0, .effect0 = 2, .param0 = 10, .effect1 = 1, .param1 = 5,
       .row0_row_tick = {0, b1}, .row0_effect_ticks = {0, 0, 0, 0, 0},
       .offset_after_row0 = int16_t(-b1), .row1_row_tick = 5},
      // The row action slides, note_on then sounds the note's own pitch, and the first
      // effect tick is two steps from it.
      {.note = 5, .octave = 2, .effect0 = 1, .param0 = 3, .effect1 = 2, .param1 = 3,
       .row0_row_tick = {g2 + 3, g2},
       .row0_effect_ticks = {g2 + 6, g2 + 9, g2 + 12, g2 + 15, g2 + 18}, .offset_after_row0 = 18,
       .row1_row_tick = g2 + 15},
  };
  // clang-format on
  for (const Case& k : cases) {
    Session s(channel_song(
        3, {{0, {k.note, k.octave, 1, k.effect0, k.param0}}, {1, {0, 0, 0, k.effect1, k.param1}}}));
    auto ticks = s.play(row_tick(1));
    SCOPED_TRACE(testing::Message() << "note " << int(k.note) << " octave " << int(k.octave));
    EXPECT_EQ(pitches(ticks[row_tick(0)], 3), k.row0_row_tick);
    EXPECT_EQ(effect_tick_pitches(ticks, 0, 3), k.row0_effect_ticks);
    EXPECT_EQ(pitches(ticks[row_tick(1)], 3), std::vector<int>{k.row1_row_tick});
  }
  // The offset left by row 0, seen on its own.
  for (const Case& k : cases) {
    Session s(channel_song(3, {{0, {k.note, k.octave, 1, k.effect0, k.param0}}}));
    s.play(row_tick(1) - 1);
    EXPECT_EQ(s.state.channels[3].pitch_offset, k.offset_after_row0);
  }
}

TEST(Slides, TickActionsRunOnlyOnTheEventsRow) {
  Session s(channel_song(0, {{0, {5, 2, 1, 1, 3}}}));  // row 1 and later are empty
  auto ticks = s.play(row_tick(2));
  EXPECT_EQ(s.state.channels[0].effect, 1);  // still the last event's effect
  for (int t = row_tick(1); t <= row_tick(2); ++t) EXPECT_TRUE(ticks[t].empty()) << t;
}

TEST(TonePortamento, StepsTowardsTheTargetWithoutPassingIt) {
  struct Case {
    Event row0, row1;
    std::vector<int> row1_pitches;  // the row tick's step, then the five effect ticks
  };
  const int c4 = pitch_of(1, 4), e4 = pitch_of(3, 4), c0 = pitch_of(1, 0);
  const int g0 = pitch_of(5, 0);
  // clang-format off
  const Case cases[] = {
      // A step larger than the distance lands on the target.
      {.row0 = {.note = 1, .octave = 4, .instrument = 1},
       .row1 = {.note = 3, .octave = 4, .effect = 8, .param = 100},
       .row1_pitches = {e4, e4, e4, e4, e4, e4}},
      // A step of 10 up from C to E.
      {.row0 = {.note = 1, .octave = 4, .instrument = 1},
       .row1 = {.note = 3, .octave = 4, .effect = 8, .param = 10},
       .row1_pitches = {c4 + 10, c4 + 20, c4 + 30, c4 + 40, e4, e4}},
      // porta_speed 0: the same pitch on every tick.
      {.row0 = {.note = 1, .octave = 4, .instrument = 1},
       .row1 = {.note = 5, .octave = 4, .effect = 8}, .row1_pitches = {c4, c4, c4, c4, c4, c4}},
      // Current pitch below the step, target below it: lands on the target, not below 0.
      {.row0 = {.note = 3, .instrument = 1}, .row1 = {.note = 1, .effect = 8, .param = 100},
       .row1_pitches = {c0, c0, c0, c0, c0, c0}},
      // No note and no earlier target: down towards 0, stopping there.
      {.row0 = {.note = 5, .instrument = 1}, .row1 = {.effect = 8, .param = 40},
       .row1_pitches = {-1, g0 - 40, g0 - 80, 0, 0, 0}},
      // An effect-8 event with parameter 0 reuses the channel's last nonzero parameter.
      {.row0 = {.note = 1, .octave = 4, .instrument = 1, .effect = 4, .param = 30},
       .row1 = {.note = 3, .octave = 4, .effect = 8},
       .row1_pitches = {c4 + 30, e4, e4, e4, e4, e4}},
  };
  // clang-format on
  for (const Case& k : cases) {
    Session s(channel_song(1, {{0, k.row0}, {1, k.row1}}));
    auto ticks = s.play(row_tick(2) - 1);
    std::vector<int> got;
    auto row = pitches(ticks[row_tick(1)], 1);
    EXPECT_LE(row.size(), 1u);  // no note_on for an effect-8 event
    got.push_back(row.empty() ? -1 : row[0]);
    for (int p : effect_tick_pitches(ticks, 1, 1)) got.push_back(p);
    EXPECT_EQ(got, k.row1_pitches)
        << "row 1 note " << int(k.row1.note) << " param " << int(k.row1.param);
    // The note stays the old one; the new pitch lives in the offset.
    EXPECT_EQ(s.state.channels[1].note, k.row0.note);
    EXPECT_EQ(pitch_of(k.row0.note, k.row0.octave) + s.state.channels[1].pitch_offset, got.back());
  }
}

TEST(SetVolume, RowActionComesBeforeTheNoteStarts) {
  Session s(channel_song(4, {{0, {2, 3, 1, 4, 20}}}));
  auto ticks = s.play(row_tick(0));
  EXPECT_EQ(s.state.channels[4].volume, 20);
  const Writes& w = ticks[row_tick(0)];
  ASSERT_EQ(w.size(), 2u + 16);
  // Channel 4's carrier is operator 12. Loudness of volume 20 is 35, attenuation 28: the
  // row action adds it to the still-empty base level, then note_on to the instrument's 20.
  EXPECT_EQ(w[0].reg, 0x4C);
  EXPECT_EQ(w[0].value, 0x80 | 28);
  EXPECT_EQ(w[2 + 10].reg, 0x4C);
  EXPECT_EQ(w[2 + 10].value, 0x80 | 48);
}

TEST(SpeedAndTempo, ParametersBelowThirtyTwoSetSpeedForTheCurrentRow) {
  struct Case {
    uint8_t param;
    int next_row_tick;
  };
  // clang-format off
  const Case cases[] = {
      {.param = 6, .next_row_tick = row_tick(0) + 6},
      {.param = 31, .next_row_tick = row_tick(0) + 31},
      {.param = 3, .next_row_tick = row_tick(0) + 3},
      {.param = 1, .next_row_tick = row_tick(0) + 1},
      {.param = 32, .next_row_tick = row_tick(0) + 6},
      {.param = 127, .next_row_tick = row_tick(0) + 6},
      {.param = 0, .next_row_tick = row_tick(0) + 6},
  };
  // clang-format on
  for (const Case& k : cases) {
    // Row 1 holds an instrument-only event, which writes the two levels when it is read.
    Session s(channel_song(0, {{0, {0, 0, 0, 7, k.param}}, {1, {0, 0, 1, 0, 0}}}));
    auto ticks = s.play(row_tick(0) + 40);
    int first_write = -1;
    for (int t = row_tick(0) + 1; t < int(ticks.size()) && first_write < 0; ++t)
      if (!ticks[t].empty()) first_write = t;
    EXPECT_EQ(first_write, k.next_row_tick) << "param " << int(k.param);
    EXPECT_EQ(s.state.speed, k.param >= 1 && k.param < 32 ? k.param : 6);
  }
}

TEST(Extended, DepthBitsAndVolumeSteps) {
  // Row 0 sets the volume with effect 4; row 1 holds the effect-9 event without a note.
  struct Case {
    uint8_t param;
    uint8_t shadow_before, shadow_after;
    bool writes_depth;
    uint8_t volume_before, volume_after_row_tick, volume_after_row;
    int level_writes_per_effect_tick;
  };
  // clang-format off
  const Case cases[] = {
      {.param = 0, .shadow_before = 0xC0, .shadow_after = 0x40, .writes_depth = true,
       .volume_before = 40, .volume_after_row_tick = 40, .volume_after_row = 40,
       .level_writes_per_effect_tick = 0},
      {.param = 5, .shadow_before = 0x00, .shadow_after = 0x80, .writes_depth = true,
       .volume_before = 40, .volume_after_row_tick = 40, .volume_after_row = 40,
       .level_writes_per_effect_tick = 0},
      {.param = 10, .shadow_before = 0xC0, .shadow_after = 0x80, .writes_depth = true,
       .volume_before = 40, .volume_after_row_tick = 40, .volume_after_row = 40,
       .level_writes_per_effect_tick = 0},
      {.param = 19, .shadow_before = 0x00, .shadow_after = 0x40, .writes_depth = true,
       .volume_before = 40, .volume_after_row_tick = 40, .volume_after_row = 40,
       .level_writes_per_effect_tick = 0},
      {.param = 23, .shadow_before = 0, .shadow_after = 0, .writes_depth = false,
       .volume_before = 30, .volume_after_row_tick = 33, .volume_after_row = 48,
       .level_writes_per_effect_tick = 2},
      {.param = 43, .shadow_before = 0, .shadow_after = 0, .writes_depth = false,
       .volume_before = 30, .volume_after_row_tick = 33, .volume_after_row = 33,
       .level_writes_per_effect_tick = 0},
      {.param = 29, .shadow_before = 0, .shadow_after = 0, .writes_depth = false,
       .volume_before = 50, .volume_after_row_tick = 59, .volume_after_row = 63,
       .level_writes_per_effect_tick = 2},  // capped at 63
      {.param = 35, .shadow_before = 0, .shadow_after = 0, .writes_depth = false,
       .volume_before = 2, .volume_after_row_tick = 0, .volume_after_row = 0,
       .level_writes_per_effect_tick = 2},  // floored at 0
      {.param = 53, .shadow_before = 0, .shadow_after = 0, .writes_depth = false,
       .volume_before = 2, .volume_after_row_tick = 0, .volume_after_row = 0,
       .level_writes_per_effect_tick = 0},
      {.param = 20, .shadow_before = 0, .shadow_after = 0, .writes_depth = false,
       .volume_before = 30, .volume_after_row_tick = 30, .volume_after_row = 30,
       .level_writes_per_effect_tick = 2},  // units 0 still rewrites the levels
      {.param = 65, .shadow_before = 0x80, .shadow_after = 0x80, .writes_depth = false,
       .volume_before = 30, .volume_after_row_tick = 30, .volume_after_row = 30,
       .level_writes_per_effect_tick = 0},
      {.param = 99, .shadow_before = 0x80, .shadow_after = 0x80, .writes_depth = false,
       .volume_before = 30, .volume_after_row_tick = 30, .volume_after_row = 30,
       .level_writes_per_effect_tick = 0},
  };
  // clang-format on
  for (const Case& k : cases) {
    Session s(channel_song(5, {{0, {1, 2, 1, 4, k.volume_before}}, {1, {0, 0, 0, 9, k.param}}}));
    rhythm_shadow = k.shadow_before;
    std::vector<Writes> ticks;
    uint8_t volume_after_row_tick = 0;
    s.run([&] {
      ticks.push_back(s.start(1));
      for (int t = 1; t <= row_tick(2) - 1; ++t) {
        ticks.push_back(s.tick());
        if (t == row_tick(1)) volume_after_row_tick = s.state.channels[5].volume;
      }
    });
    SCOPED_TRACE(testing::Message() << "param " << int(k.param));
    EXPECT_EQ(rhythm_shadow, k.shadow_after);
    const Writes& row = ticks[row_tick(1)];
    auto depth = writes_to(row, 0xBD);
    ASSERT_EQ(depth.size(), k.writes_depth ? 1u : 0u);
    if (k.writes_depth) {
      EXPECT_EQ(depth[0].value, k.shadow_after);
    }
    EXPECT_EQ(volume_after_row_tick, k.volume_after_row_tick);
    EXPECT_EQ(s.state.channels[5].volume, k.volume_after_row);
    for (int t = row_tick(1) + 1; t < row_tick(2); ++t)
      EXPECT_EQ(ticks[t].size(), size_t(k.level_writes_per_effect_tick)) << "tick " << t;
  }
}

TEST(Extended, TensBeyondNineDoNothing) {
  // Parameters 100..127 lie outside the format; they neither touch 0xBD nor the volume.
  for (uint8_t param : {100, 105, 119, 127}) {
    Session s(channel_song(0, {{0, {1, 2, 1, 4, 30}}, {1, {0, 0, 0, 9, param}}}));
    auto ticks = s.play(row_tick(2) - 1);
    EXPECT_EQ(s.state.channels[0].volume, 30);
    EXPECT_EQ(ticks[row_tick(1)].size(), 2u);  // only the sequencer's update_volume
    for (int t = row_tick(1) + 1; t < row_tick(2); ++t) EXPECT_TRUE(ticks[t].empty());
  }
}

}  // namespace
}  // namespace song_test
