// The sequencer and player_start's preparation: the TrackTable walk, the row ticks and
// effect ticks, skip bytes, the event fields, jumps and breaks with the fast-forward, the
// order wrap, and the tick that does nothing without a chip.
#include <gtest/gtest.h>

#include "player/opl2_voice.hpp"
#include "player/sequencer.hpp"
#include "tests/support/player_harness.hpp"
#include "tests/support/song_builder.hpp"

namespace song_test {
namespace {

// Index of the tick that plays `row`, where index 0 holds player_start's writes. It holds while
// the speed stays at the starting 6: tick_count starts at 6, so row 0 plays on tick 6, row 1 on
// tick 12 and row 64 on tick 390. A test that changes the speed has to count ticks itself.
constexpr int row_tick(int row) { return 6 + 6 * row; }

// Writes that reach any register of `channel` (its two operators or its channel registers).
Writes channel_writes(const Writes& writes, uint8_t channel) {
  // Taking 0x20 off the table entry leaves the operator's offset within a register group; the
  // channel's second operator sits 3 above the first.
  uint8_t m = operator_table[channel] - 0x20, c = m + 3;
  Writes out;
  for (const Write& w : writes) {
    // Operator registers are told apart by their top three bits and channel registers by their top
    // four. 0xA0 and 0xC0 are left out of the operator groups because they hold channel registers.
    // 0xBD falls in 0xB0, but its low nibble 0xD matches no channel from 0 to 8, so the shared
    // rhythm register is not counted for any of them.
    uint8_t group = w.reg & 0xE0, low = w.reg & 0x1F;
    bool op = group >= 0x20 && group != 0xA0 && group != 0xC0 && (low == m || low == c);
    bool ch = (w.reg & 0xF0) == 0xA0 || (w.reg & 0xF0) == 0xB0 || (w.reg & 0xF0) == 0xC0;
    if (op || (ch && (w.reg & 0x0F) == channel)) out.push_back(w);
  }
  return out;
}

// Fills the state and the globals with leftovers before the start, then compares the whole state
// with a fresh one that carries only the expected values. The walk has no stored track length to
// go by: it must count rows up to 64 to find where the next track begins, so each track here
// reaches 64 in a different way.
TEST(PlayerStart, ClearsTheStateAndBuildsTheTrackTable) {
  // Five patterns: track_count at 1162, the first track's number at 1164.
  SongBuilder b;
  // Each pattern takes 18 bytes, nine 16-bit track numbers, so the pattern count moves everything
  // behind it: track_count is at 1090 with one pattern and at 1090 + 4 * 18 = 1162 with five.
  b.patterns.resize(5);
  b.tracks = {
      {7, {0xC0}},                            // 3 bytes: number, one skip of 64
      {300, {0x05, 0x17, 0x16, 0xBF}},        // an event and a skip of 63
      {575, {0x81, 0x01, 0x00, 0x00, 0xBE}},  // a skip of 1, an event, a skip of 62
      {9, {0xA0, 0xA0}},                      // two skips of 32
  };
  auto module = b.build();
  // Pins the layout that the offsets below are counted from; if the builder placed the count
  // elsewhere, they would all be wrong for a reason that has nothing to do with the player.
  ASSERT_EQ(module[1162], 4);
  Session s(module);
  s.state.track_table[100] = 55;  // left over from before: cleared
  s.state.channels[3].volume = 9;
  jump_pending = 1;
  jump_row = 7;
  jump_order = 3;
  rhythm_shadow = 0xC0;
  s.run([&] { s.start(1); });
  // Fields not set below must be zero after the start, including the leftovers planted in
  // track_table[100] and channels[3].
  PlayerState expected{};
  // An entry points at the track's first row byte, past its two-byte number. The first number is
  // at 1164, so its rows start at 1166; each later entry adds the previous track's row bytes and 2
  // for the next number, giving 1169, 1175 and 1182.
  expected.track_table[7] = 1166;
  expected.track_table[300] = 1166 + 1 + 2;
  expected.track_table[575] = 1169 + 4 + 2;
  expected.track_table[9] = 1175 + 5 + 2;
  expected.speed = 6;
  expected.tick_count = 6;
  EXPECT_TRUE(same_state(s.state, expected));
  // Repeats part of the state comparison so that a failure names the track.
  for (int t : {7, 300, 575, 9}) EXPECT_EQ(s.state.track_table[t], expected.track_table[t]) << t;
  EXPECT_EQ(s.state.track_table[8], 0);  // no stored track carries 8
  // The jump variables and the depth shadow are not the start's to clear.
  EXPECT_EQ(jump_pending, 1);
  EXPECT_EQ(jump_row, 7);
  EXPECT_EQ(jump_order, 3);
  EXPECT_EQ(rhythm_shadow, 0xC0);
  EXPECT_EQ(timer_mode, 1);
  EXPECT_EQ(state_location, &s.state);
  // Comparing addresses shows that the player refers to the session's own module bytes and not to
  // a copy.
  EXPECT_EQ(module_location.data(), s.module.data());
}

// The two tracks numbered 12 play different octave-3 notes, so the pitch tells which one the table
// kept. Track 600 lies between them: it gets no entry, yet its bytes must still be counted or the
// last track's offset would be off.
TEST(PlayerStart, DuplicateAndOutOfRangeTrackNumbers) {
  SongBuilder b;
  b.instrument(1, marked_instrument());
  b.patterns[0][4] = 12;
  b.tracks = {
      {12, track_rows({{0, {1, 3, 1, 0, 0}}})},
      {600, {0xC0}},                             // beyond the TrackTable: walked over, not stored
      {12, track_rows({{0, {8, 3, 1, 0, 0}}})},  // the later track 12 is the one played
  };
  Session s(b.build());
  auto ticks = s.play(row_tick(0));
  // From track_count at 1090: the count, the number 12, its 4 row bytes (a 3-byte event and a
  // skip), the number 600, its single skip byte, and the second number 12. That makes 1103.
  EXPECT_EQ(s.state.track_table[12], 1090 + 2 + 2 + 4 + 2 + 1 + 2);
  EXPECT_EQ(pitches(ticks[row_tick(0)], 4), std::vector<int>{pitch_of(8, 3)});
}

// player_start leaves tick_count at 6 and each tick counts it down; the tick that finds 1 plays
// the row and reloads it. The first five ticks therefore run as effect ticks, with no event loaded
// yet.
TEST(PlayerTick, FirstRowSoundsOnTheSixthTick) {
  Session s(SongBuilder{}
                .instrument(1, marked_instrument())
                .track(0, 0, 1, {{0, {1, 3, 1, 0, 0}}})
                .build());
  PlayerState after_start{};
  std::vector<Writes> ticks;
  s.run([&] {
    ticks.push_back(s.start(1));
    after_start = s.state;
    for (int t = 1; t <= 5; ++t) {
      ticks.push_back(s.tick());
      EXPECT_EQ(s.state.tick_count, 6 - t);
    }
    PlayerState before_row = after_start;
    before_row.tick_count = 1;
    // The whole state is compared, so an effect tick that touched any field besides tick_count
    // would show here even if it wrote nothing to the chip.
    EXPECT_TRUE(same_state(s.state, before_row));  // effect ticks on an empty state
    ticks.push_back(s.tick());
  });
  for (int t = 1; t <= 5; ++t) EXPECT_TRUE(ticks[t].empty()) << t;
  EXPECT_EQ(ticks[6].size(), 16u);
  // `row` already names the next row to play, not the one that just sounded.
  EXPECT_EQ(s.state.row, 1);
  EXPECT_EQ(s.state.tick_count, 6);
}

// The song has a note with a slide, so a tick that got as far as the sequencer would show in the
// state. Even tick_count must stay at 6 through 200 ticks.
TEST(PlayerTick, NoChipMeansATickChangesNothing) {
  Session s(SongBuilder{}
                .instrument(1, marked_instrument())
                .track(0, 0, 1, {{0, {1, 3, 1, 1, 5}}})
                .build(),
            /*with_chip=*/false);
  PlayerState after_start{};
  s.run([&] {
    s.start(1);
    after_start = s.state;
    for (int t = 0; t < 200; ++t) s.tick();
  });
  EXPECT_EQ(chip_present, 0);
  EXPECT_TRUE(same_state(s.state, after_start));
  EXPECT_EQ(s.state.tick_count, 6);
  EXPECT_EQ(s.chip->writes().size(), 1u);  // the probe alone
}

TEST(PlayerTick, SkipBytesCoverEmptyRows) {
  // Row 2 slides; a skip of 3 covers rows 3..5; row 6 sounds a note.
  Session s(SongBuilder{}
                .instrument(1, marked_instrument())
                .track(0, 2, 1, {{0, {1, 3, 1, 0, 0}}, {2, {0, 0, 0, 1, 4}}, {6, {5, 3, 1, 0, 0}}})
                .build());
  std::vector<uint8_t> skip_after_row;
  std::vector<Writes> ticks;
  s.run([&] {
    ticks.push_back(s.start(1));
    for (int t = 1; t <= row_tick(6) + 5; ++t) {
      ticks.push_back(s.tick());
      // Samples on row ticks only. For ticks 1 to 5 the remainder is negative and not zero, so
      // they are passed over.
      if ((t - 6) % 6 == 0) skip_after_row.push_back(s.state.channel_skip[2]);
    }
  });
  // While a skip runs, the byte is 0x80 plus the rows still to come after the current one. The
  // skip of 3 is read on row 3 and leaves 0x82, then 0x81 and 0x80; the next row tick reads the
  // track again. An event row leaves 0x00.
  EXPECT_EQ(skip_after_row, (std::vector<uint8_t>{0x00, 0x80, 0x00, 0x82, 0x81, 0x80, 0x00}));
  // Silence on these ticks also shows that row 2's slide does not carry on into the skipped rows.
  for (int t = row_tick(3); t < row_tick(6); ++t) EXPECT_TRUE(ticks[t].empty()) << t;
  EXPECT_EQ(pitches(ticks[row_tick(6)], 2), std::vector<int>{pitch_of(5, 3)});
  EXPECT_EQ(ticks[row_tick(2) + 1].size(), 2u);  // row 2's slide ran on its effect ticks
}

TEST(PlayerTick, EmptyTrackChannelGetsNoWrites) {
  Session s(
      SongBuilder{}
          .instrument(1, marked_instrument())
          .track(0, 0, 1, {{0, {1, 3, 1, 1, 2}}, {20, {5, 3, 1, 2, 2}}, {63, {1, 3, 1, 0, 40}}})
          .build());  // channel 1 and the rest play track 0, one skip of 64
  // Plays all 64 rows and then row 0 again, so the loop back to the pattern's start is covered
  // too.
  auto ticks = s.play(row_tick(64));
  Writes all;  // every tick's writes, without player_start's reset
  for (size_t t = 1; t < ticks.size(); ++t) all.insert(all.end(), ticks[t].begin(), ticks[t].end());
  for (uint8_t ch = 1; ch < 9; ++ch) {
    for (const Write& w : channel_writes(all, ch))
      ADD_FAILURE() << "channel " << int(ch) << " register " << int(w.reg);
  }
  // Guards against an empty result: three note rows at 16 writes each are 48, and the effects must
  // add more. Without it the loop above would also pass if nothing played at all.
  EXPECT_GT(channel_writes(all, 0).size(), 3u * 16);
}

TEST(PlayerTick, EventFieldsReachTheChannel) {
  // `prior` plays on row 0 to give the channel a known history and `event` on row 1. The remaining
  // fields are what the channel must hold right after row 1's row tick, and `writes` counts the
  // chip writes of that one tick.
  struct Case {
    const char* what;
    Event prior, event;
    uint8_t note, octave, instrument, volume, porta_speed;
    int16_t offset;
    size_t writes;
  };
  // clang-format off
  const Case cases[] = {
      {.what = "instrument without note: volume 63 and the levels rewritten",
       .prior = {.note = 1, .octave = 3, .instrument = 1, .effect = 4, .param = 20},
       .event = {.instrument = 1}, .note = 1, .octave = 3, .instrument = 1, .volume = 63,
       .porta_speed = 20, .offset = 0, .writes = 2},
      {.what = "note without instrument: stored, offset cleared, nothing sounds",
       .prior = {.note = 1, .octave = 3, .instrument = 1, .effect = 4, .param = 20},
       .event = {.note = 7, .octave = 5}, .note = 7, .octave = 5, .instrument = 1, .volume = 20,
       .porta_speed = 20, .offset = 0, .writes = 0},
      {.what = "note with effect 8: note kept, levels rewritten, one porta step of 9",
       .prior = {.note = 1, .octave = 3, .instrument = 1},
       .event = {.note = 7, .octave = 5, .effect = 8, .param = 9}, .note = 1, .octave = 3,
       .instrument = 1, .volume = 63, .porta_speed = 9, .offset = 9, .writes = 2 + 2},
      {.what = "any nonzero parameter becomes porta_speed",
       .prior = {.note = 1, .octave = 3, .instrument = 1}, .event = {.effect = 10, .param = 3},
       .note = 1, .octave = 3, .instrument = 1, .volume = 63, .porta_speed = 3, .offset = 0,
       .writes = 2},
      {.what = "parameter 0 keeps porta_speed",
       .prior = {.note = 1, .octave = 3, .instrument = 1, .effect = 4, .param = 40}, .event = {},
       .note = 1, .octave = 3, .instrument = 1, .volume = 40, .porta_speed = 40, .offset = 0,
       .writes = 2},
      {.what = "effect 3 on a row without a note changes no level",
       .prior = {.note = 1, .octave = 3, .instrument = 1},
       .event = {.instrument = 1, .effect = 3, .param = 12}, .note = 1, .octave = 3,
       .instrument = 1, .volume = 63, .porta_speed = 12, .offset = 0, .writes = 2},
  };
  // clang-format on
  for (const Case& k : cases) {
    Session s(SongBuilder{}
                  .instrument(1, marked_instrument())
                  .track(0, 6, 1, {{0, k.prior}, {1, k.event}})
                  .build());
    // Stops on row 1's row tick, before any effect tick of `event` could change the offset or the
    // volume.
    auto ticks = s.play(row_tick(1));
    SCOPED_TRACE(k.what);
    const ChannelState& ch = s.state.channels[6];
    EXPECT_EQ(ch.note, k.note);
    EXPECT_EQ(ch.octave, k.octave);
    EXPECT_EQ(ch.instrument, k.instrument);
    EXPECT_EQ(ch.volume, k.volume);
    EXPECT_EQ(ch.porta_speed, k.porta_speed);
    EXPECT_EQ(ch.effect, k.event.effect);
    EXPECT_EQ(ch.param, k.event.param);
    EXPECT_EQ(ch.pitch_offset, k.offset);
    // Counts writes from all channels, which works because the other eight play the empty track.
    EXPECT_EQ(ticks[row_tick(1)].size(), k.writes);
    // The stored levels stay the same in every case although the volume ends at 20, 40 or 63: the
    // volume is not folded into them.
    EXPECT_EQ(s.state.carrier_level[6], 20);
    EXPECT_EQ(s.state.modulator_level[6], 10);
  }
}

// Three order positions over patterns 0, 1, 2; channel `a` and channel `b` of pattern 0's
// row 0 carry the two given events; every pattern has a marker note on channel 8 at rows
// 0, 3, 6 and 10, note = pattern + 1, octave = row / 3.
std::vector<uint8_t> jump_song(uint8_t a, Event ea, uint8_t b, Event eb, uint8_t length = 3) {
  // The markers use tracks 100 to 102, clear of tracks 1 and 2 for the given events. Pattern gives
  // the note and row / 3 the octave (rows 0, 3, 6, 10 give 0, 1, 2, 3), so each marker has a pitch
  // of its own.
  SongBuilder s;
  s.instrument(1, marked_instrument());
  s.order = {0, 1, 2};
  // With a length above 3 the added positions play pattern 0.
  s.order.resize(length, 0);
  for (int p = 0; p < 3; ++p) {
    std::map<int, Event> marks;
    for (int r : {0, 3, 6, 10}) marks[r] = {uint8_t(p + 1), uint8_t(r / 3), 1, 0, 0};
    s.track(p, 8, uint16_t(100 + p), marks);
  }
  // A channel number of 9 or more means that this event is not wanted.
  if (a < 9) s.track(0, a, 1, {{0, ea}});
  if (b < 9) s.track(0, b, 2, {{0, eb}});
  return s.build();
}

// Which marker (pattern, row) the next row tick after the jump plays on channel 8.
std::pair<int, int> next_marker(const Writes& w) {
  // {-1, -1} means channel 8 set no pitch on this tick; {-2, -2} means it set one that belongs to
  // no marker, which no case expects. Only the tick's first pitch is looked at.
  auto p = pitches(w, 8);
  if (p.empty()) return {-1, -1};
  for (int pattern = 0; pattern < 3; ++pattern)
    for (int r : {0, 3, 6, 10})
      if (p[0] == pitch_of(pattern + 1, r / 3)) return {pattern, r};
  return {-2, -2};
}

// Each case puts its request on row 0. The position and row are read right after that row tick,
// and the marker on the next row tick shows that the track pointers were moved to match, not just
// the two counters.
TEST(Jumps, TargetsAndTheRowPlayedNext) {
  struct Case {
    const char* what;
    uint8_t a;
    Event ea;
    uint8_t b;
    Event eb;
    uint8_t length;
    uint8_t order_pos, row;         // after row 0's row tick
    std::pair<int, int> next_mark;  // the marker the target row plays, {-1,-1} for none
  };
  // clang-format off
  const Case cases[] = {
      {.what = "break to row 6 by parameter 70", .a = 2, .ea = {.effect = 6, .param = 70}, .b = 9,
       .eb = {}, .length = 3, .order_pos = 1, .row = 6, .next_mark = {1, 6}},
      {.what = "break to row 3", .a = 2, .ea = {.effect = 6, .param = 3}, .b = 9, .eb = {},
       .length = 3, .order_pos = 1, .row = 3, .next_mark = {1, 3}},
      {.what = "break to row 4, inside the skip before row 6", .a = 2,
       .ea = {.effect = 6, .param = 4}, .b = 9, .eb = {}, .length = 3, .order_pos = 1, .row = 4,
       .next_mark = {-1, -1}},
      {.what = "break to row 0", .a = 2, .ea = {.effect = 6}, .b = 9, .eb = {}, .length = 3,
       .order_pos = 1, .row = 0, .next_mark = {1, 0}},
      {.what = "position jump", .a = 2, .ea = {.effect = 5, .param = 2}, .b = 9, .eb = {},
       .length = 3, .order_pos = 2, .row = 0, .next_mark = {2, 0}},
      {.what = "position jump to the song's length", .a = 2, .ea = {.effect = 5, .param = 3},
       .b = 9, .eb = {}, .length = 3, .order_pos = 0, .row = 0, .next_mark = {0, 0}},
      {.what = "position jump far past the end", .a = 2, .ea = {.effect = 5, .param = 127}, .b = 9,
       .eb = {}, .length = 3, .order_pos = 0, .row = 0, .next_mark = {0, 0}},
      {.what = "jump then break: the break is on the higher channel", .a = 2,
       .ea = {.effect = 5, .param = 2}, .b = 5, .eb = {.effect = 6, .param = 3}, .length = 3,
       .order_pos = 1, .row = 3, .next_mark = {1, 3}},
      {.what = "break then jump: the jump is on the higher channel", .a = 2,
       .ea = {.effect = 6, .param = 3}, .b = 5, .eb = {.effect = 5, .param = 2}, .length = 3,
       .order_pos = 2, .row = 0, .next_mark = {2, 0}},
      {.what = "two breaks: the higher channel's row", .a = 0, .ea = {.effect = 6, .param = 10},
       .b = 7, .eb = {.effect = 6, .param = 6}, .length = 3, .order_pos = 1, .row = 6,
       .next_mark = {1, 6}},
  };
  // clang-format on
  for (const Case& k : cases) {
    Session s(jump_song(k.a, k.ea, k.b, k.eb, k.length));
    std::vector<Writes> ticks;
    uint8_t order_pos = 0, row = 0;
    s.run([&] {
      ticks.push_back(s.start(1));
      for (int t = 1; t <= row_tick(1); ++t) {
        ticks.push_back(s.tick());
        // Taken here because the next row tick moves `row` on past the target.
        if (t == row_tick(0)) {
          order_pos = s.state.order_pos;
          row = s.state.row;
        }
      }
    });
    SCOPED_TRACE(k.what);
    EXPECT_EQ(order_pos, k.order_pos);
    EXPECT_EQ(row, k.row);
    EXPECT_EQ(next_marker(ticks[row_tick(1)]), k.next_mark);
    // Channel 8's row-0 marker was read after the jump request: it still played.
    EXPECT_EQ(next_marker(ticks[row_tick(0)]), (std::pair<int, int>{0, 0}));
  }
}

// Checks what the fast-forward leaves of a skip it lands in. Rows 4, 5 and 6 play on ticks 12, 18
// and 24; if the rest of the skip were dropped, the row 6 marker would sound early.
TEST(Jumps, AfterABreakToRowFourTheSkipRunsOutOnTime) {
  // Target row 4 lies in the skip over rows 4 and 5 (marker rows 3 and 6): row 6 plays two
  // row ticks after the break's row.
  Session s(jump_song(2, {0, 0, 0, 6, 4}, 9, {}));
  auto ticks = s.play(row_tick(3));
  EXPECT_EQ(next_marker(ticks[row_tick(1)]), (std::pair<int, int>{-1, -1}));
  EXPECT_EQ(next_marker(ticks[row_tick(2)]), (std::pair<int, int>{-1, -1}));
  EXPECT_EQ(next_marker(ticks[row_tick(3)]), (std::pair<int, int>{1, 6}));
}

// The jump is requested on row 0's row tick, while the slide's own steps fall on the five effect
// ticks after it. A target of row 0 leaves channel 0's slide running on them; a break to row 5
// silences it at once.
TEST(Jumps, TickActionsGoOnOnlyAfterAJumpToRowZero) {
  // Channel 0 slides on row 0; channel 1 jumps.
  struct Case {
    Event jump;
    bool slides_on;
  };
  // clang-format off
  const Case cases[] = {
      {.jump = {.effect = 5, .param = 1}, .slides_on = true},
      {.jump = {.effect = 6}, .slides_on = true},
      {.jump = {.effect = 6, .param = 5}, .slides_on = false},
  };
  // clang-format on
  for (const Case& k : cases) {
    Session s(jump_song(0, {1, 3, 1, 1, 2}, 1, k.jump));
    // Ends one tick before the target row, so that only effect ticks follow row 0.
    auto ticks = s.play(row_tick(1) - 1);
    for (int t = row_tick(0) + 1; t < row_tick(1); ++t)
      EXPECT_EQ(pitches(ticks[t], 0).size(), k.slides_on ? 1u : 0u)
          << "effect " << int(k.jump.effect) << " tick " << t;
  }
}

// Pattern 0 has a different note on row 6, so honouring the target row after the wrap would be
// heard as note 2 instead of note 1.
TEST(Jumps, BreakOnTheLastPositionRestartsTheSong) {
  // Pattern 1 at position 1 (the last) breaks to row 6: the target row is not honoured.
  SongBuilder b;
  b.instrument(1, marked_instrument());
  b.order = {0, 1};
  b.track(0, 8, 100, {{0, {1, 0, 1, 0, 0}}, {6, {2, 0, 1, 0, 0}}});
  b.track(1, 8, 101, {{0, {3, 0, 1, 6, 6}}, {6, {4, 0, 1, 0, 0}}});
  Session s(b.build());
  auto ticks = s.play(row_tick(64 + 1));
  // The row that asks for the break still sounds its own note.
  EXPECT_EQ(pitches(ticks[row_tick(64)], 8), std::vector<int>{pitch_of(3, 0)});
  EXPECT_EQ(pitches(ticks[row_tick(65)], 8), std::vector<int>{pitch_of(1, 0)});
  EXPECT_EQ(s.state.order_pos, 0);
  // Row 0 has just played, so the next row is 1; a kept target of 6 would have left 7.
  EXPECT_EQ(s.state.row, 1);
}

TEST(Order, SongLoopsAfterItsLastPosition) {
  struct Case {
    std::vector<uint8_t> order;
  };
  // One position that wraps onto itself, an order that differs from the pattern numbers, and a
  // pattern played twice in a row, whose tracks must start again from their first byte.
  for (const Case& k : {Case{.order = {0}}, Case{.order = {1, 0}}, Case{.order = {0, 1, 1}}}) {
    SongBuilder b;
    b.instrument(1, marked_instrument());
    b.order = k.order;
    b.track(0, 0, 1, {{0, {1, 2, 1, 0, 0}}});
    b.track(1, 0, 2, {{0, {5, 2, 1, 0, 0}}});
    Session s(b.build());
    // Two full passes; the loop below also checks the first row of the third. With {0, 1, 1} that
    // is 384 rows, and row 192 must be back at pattern 0.
    int rows = 64 * int(k.order.size()) * 2;
    auto ticks = s.play(row_tick(rows));
    for (int r = 0; r <= rows; r += 64) {
      uint8_t pattern = k.order[(r / 64) % k.order.size()];
      EXPECT_EQ(pitches(ticks[row_tick(r)], 0), std::vector<int>{pitch_of(pattern == 0 ? 1 : 5, 2)})
          << "row " << r;
    }
  }
}

// Row 0 sets the speed on tick 6, after which rows 1, 2 and 3 fall on ticks 7, 8 and 9 and
// row_tick no longer applies. No effect ticks are left between rows, so each slide row moves the
// pitch by a single step of 4.
TEST(Speed, OneMakesEveryTickARowTick) {
  // Speed 1 from row 0 on; channel 3 slides on rows 1 and 2.
  Session s(SongBuilder{}
                .instrument(1, marked_instrument())
                .track(0, 0, 1, {{0, {0, 0, 0, 7, 1}}})
                .track(0, 3, 2, {{0, {1, 3, 1, 0, 0}}, {1, {0, 0, 0, 1, 4}}, {2, {0, 0, 0, 1, 4}}})
                .build());
  std::vector<int> rows;
  std::vector<Writes> ticks;
  s.run([&] {
    ticks.push_back(s.start(1));
    for (int t = 1; t <= 6 + 70; ++t) {
      ticks.push_back(s.tick());
      if (t >= 6) rows.push_back(s.state.row);
    }
  });
  // The first sample, on tick 6, already reads row 1. The sample on tick 69 reads 0 as the pattern
  // wraps, and the run goes on for seven more ticks.
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], int(i + 1) % 64) << i;
  int base = pitch_of(1, 3);
  EXPECT_EQ(pitches(ticks[7], 3), std::vector<int>{base + 4});  // row actions only
  EXPECT_EQ(pitches(ticks[8], 3), std::vector<int>{base + 8});
  EXPECT_TRUE(pitches(ticks[9], 3).empty());
}

// Position 0 plays pattern 1, so taking the position for the pattern number would load the wrong
// tracks. Every channel has its own track, which shows up any mix-up between channels.
TEST(LoadPattern, PointsEveryChannelAtItsTrack) {
  SongBuilder b;
  b.order = {1, 0};
  b.patterns.resize(2);
  b.tracks.clear();
  for (uint16_t t = 0; t < 9; ++t) {
    b.patterns[1][t] = uint16_t(20 + t);
    b.tracks.push_back({uint16_t(20 + t), {0xC0}});
  }
  b.patterns[1][4] = 700;  // beyond the TrackTable
  Session s(b.build());
  s.run([&] {
    s.start(1);
    // A skip left over with 5 rows to go: it must not hold back the new pattern's first events.
    s.state.channel_skip.fill(0x85);
    load_pattern(s.module, s.state);
  });
  for (int c = 0; c < 9; ++c) {
    EXPECT_EQ(s.state.channel_skip[c], 0);
    // A track number beyond the table gives pointer 0 instead of a value read from past its end.
    EXPECT_EQ(s.state.channel_event_ptr[c], c == 4 ? 0 : s.state.track_table[20 + c]);
  }
  // Without this, a table of zeros would satisfy the comparisons above.
  EXPECT_NE(s.state.track_table[20], 0);
}

}  // namespace
}  // namespace song_test
