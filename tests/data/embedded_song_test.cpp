// Walks the embedded SongModule byte by byte, as the player reads it, with a reader of its own
// (not the packer's code), and checks the layout, every limit of the format and the figures
// the song is built to: instruments, patterns, tracks and their numbering, effects, first row.
#include "data/song/embedded_song.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <vector>

namespace {

struct Event {
  int pattern, channel, row;
  uint8_t param, effect, instrument, octave, note;
};

struct StoredTrack {
  uint16_t number;
  std::size_t begin, end;  // row data, after the number
};

uint16_t read16(std::span<const uint8_t> m, std::size_t at) {
  return static_cast<uint16_t>(m[at] | m[at + 1] << 8);
}

// The module taken apart: every stored track and every event of every pattern slot. Any
// fault in the structure is reported as a test failure where it is found.
struct WalkedModule {
  std::span<const uint8_t> bytes;
  int song_length = 0;
  int pattern_count = 0;
  std::vector<StoredTrack> tracks;
  std::map<uint16_t, std::size_t> track_index;  // number -> index in `tracks`
  std::vector<Event> events;
};

WalkedModule walk(std::span<const uint8_t> m) {
  WalkedModule w;
  w.bytes = m;
  if (m.size() < 1072 + 18 + 2) {
    ADD_FAILURE() << "module too short for its header: " << m.size();
    return w;
  }
  w.song_length = m[932];
  w.pattern_count = m[933] + 1;
  const std::size_t count_at = 1072 + 18 * static_cast<std::size_t>(w.pattern_count);
  const uint16_t track_count = read16(m, count_at);
  std::size_t at = count_at + 2;
  for (uint16_t t = 0; t < track_count; ++t) {
    if (at + 2 > m.size()) {
      ADD_FAILURE() << "track " << t << " starts past the end";
      return w;
    }
    StoredTrack track{read16(m, at), at + 2, 0};
    at += 2;
    int rows = 0;
    while (rows < 64) {
      if (at >= m.size()) {
        ADD_FAILURE() << "track " << track.number << " runs past the end";
        return w;
      }
      const uint8_t byte = m[at];
      if (byte & 0x80) {
        EXPECT_NE(byte, 0x80) << "skip byte of count 0 in track " << track.number;
        rows += byte & 0x7F;
        at += 1;
      } else {
        rows += 1;
        at += 3;
      }
    }
    EXPECT_EQ(rows, 64) << "track " << track.number << " overshoots row 63";
    track.end = at;
    EXPECT_TRUE(w.track_index.emplace(track.number, w.tracks.size()).second)
        << "track number " << track.number << " stored twice";
    w.tracks.push_back(track);
  }
  EXPECT_EQ(at, m.size()) << "the module does not end with its last track";

  for (int p = 0; p < w.pattern_count; ++p) {
    for (int c = 0; c < 9; ++c) {
      const uint16_t number = read16(m, 1072 + 18 * p + 2 * c);
      const auto found = w.track_index.find(number);
      if (found == w.track_index.end()) {
        ADD_FAILURE() << "pattern " << p << " channel " << c << " names missing track " << number;
        continue;
      }
      const StoredTrack& track = w.tracks[found->second];
      int row = 0;
      for (std::size_t k = track.begin; k < track.end;) {
        if (m[k] & 0x80) {
          row += m[k] & 0x7F;
          k += 1;
          continue;
        }
        const uint16_t word = read16(m, k + 1);
        w.events.push_back({p, c, row, m[k], static_cast<uint8_t>(word & 0x0F),
                            static_cast<uint8_t>(word >> 4 & 0x1F),
                            static_cast<uint8_t>(word >> 9 & 0x07),
                            static_cast<uint8_t>(word >> 12)});
        row += 1;
        k += 3;
      }
    }
  }
  return w;
}

const WalkedModule& song() {
  static const WalkedModule walked = walk(embedded_song_module());
  return walked;
}

std::span<const uint8_t> instrument_regs(int number) {
  return song().bytes.subspan(71 + 34 * static_cast<std::size_t>(number - 1), 11);
}

bool instrument_defined(int number) {
  const auto name = song().bytes.subspan(48 + 34 * static_cast<std::size_t>(number - 1), 23);
  return name[0] != 0xFF;
}

TEST(EmbeddedSong, HeaderSignatureVersionAndSize) {
  const auto m = song().bytes;
  ASSERT_GT(m.size(), 1072u);
  EXPECT_LT(m.size(), 65536u);
  EXPECT_EQ(m.size(), 3948u);
  EXPECT_TRUE(std::all_of(m.begin(), m.begin() + 48, [](uint8_t b) { return b == 0; }))
      << "the two 24-byte header fields are zero";
  const std::array<uint8_t, 9> signature{0x3C, 0x6F, 0xEF, 0x51, 0x55, 0xEE, 0x52, 0x6F, 0x52};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), m.begin() + 1062));
  EXPECT_EQ(m[1071], 0x11);
}

TEST(EmbeddedSong, ThirteenNamedInstrumentsAndTheRestBlank) {
  const auto m = song().bytes;
  int defined = 0;
  for (int i = 1; i <= 26; ++i) {
    SCOPED_TRACE(testing::Message() << "instrument " << i);
    const auto name = m.subspan(48 + 34 * static_cast<std::size_t>(i - 1), 23);
    const auto regs = instrument_regs(i);
    if (!instrument_defined(i)) {
      EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](uint8_t b) { return b == 0xFF; }));
      EXPECT_TRUE(std::all_of(regs.begin(), regs.end(), [](uint8_t b) { return b == 0; }));
      continue;
    }
    ++defined;
    // Printable characters with blanks stored as 0xFF; after the last character only fill.
    const auto last = std::find_if(name.rbegin(), name.rend(), [](uint8_t b) { return b != 0xFF; });
    for (auto it = name.begin(); it != last.base(); ++it)
      EXPECT_TRUE(*it == 0xFF || (*it > 0x20 && *it < 0x7F)) << "name byte " << int{*it};
    // A defined instrument makes sound: a carrier that attacks, a feedback/connection byte
    // with nothing in the unused upper bits, waveforms 0..3.
    EXPECT_NE(regs[7] >> 4, 0) << "carrier attack rate 0 never sounds";
    EXPECT_EQ(regs[10] & 0xF0, 0);
    EXPECT_LE(regs[4], 3);
    EXPECT_LE(regs[9], 3);
  }
  EXPECT_EQ(defined, 13);
}

TEST(EmbeddedSong, OrderListAndPatterns) {
  const auto m = song().bytes;
  EXPECT_EQ(song().song_length, 5);
  EXPECT_EQ(song().pattern_count, 5);
  std::set<int> played;
  // The entry at song_length is read too when a pattern break on the last position loads it.
  for (int pos = 0; pos <= song().song_length && pos < 128; ++pos) {
    EXPECT_LT(m[934 + pos], song().pattern_count) << "order position " << pos;
    if (pos < song().song_length) played.insert(m[934 + pos]);
  }
  EXPECT_EQ(played.size(), 5u) << "every pattern is played";
}

TEST(EmbeddedSong, ThirtyTracksNumberedWhereTheyFirstOccurAndShared) {
  const WalkedModule& w = song();
  const auto m = w.bytes;
  EXPECT_EQ(w.tracks.size(), 30u);
  const auto data = [&](const StoredTrack& t) {
    return std::vector<uint8_t>(m.begin() + static_cast<std::ptrdiff_t>(t.begin),
                                m.begin() + static_cast<std::ptrdiff_t>(t.end));
  };
  for (std::size_t a = 0; a < w.tracks.size(); ++a) {
    EXPECT_LE(w.tracks[a].number, 575);
    for (std::size_t b = a + 1; b < w.tracks.size(); ++b)
      EXPECT_NE(data(w.tracks[a]), data(w.tracks[b]))
          << "tracks " << w.tracks[a].number << " and " << w.tracks[b].number
          << " hold the same data and should be one";
  }
  // Going through the slots in order: a slot names its own number 9p + c exactly when it is
  // the first to name that track, and the tracks are stored in that order.
  std::set<uint16_t> named;
  std::vector<uint16_t> first_order;
  for (int p = 0; p < w.pattern_count; ++p) {
    for (int c = 0; c < 9; ++c) {
      const uint16_t number = read16(m, 1072 + 18 * p + 2 * c);
      const bool first = named.insert(number).second;
      if (first) first_order.push_back(number);
      EXPECT_EQ(first, number == 9 * p + c)
          << "pattern " << p << " channel " << c << " names track " << number;
    }
  }
  std::vector<uint16_t> stored_order;
  for (const StoredTrack& t : w.tracks) stored_order.push_back(t.number);
  EXPECT_EQ(stored_order, first_order) << "every stored track is named, in first-use order";
}

TEST(EmbeddedSong, EventsStayInsideTheFormatAndUseTheSongsEffects) {
  const WalkedModule& w = song();
  ASSERT_FALSE(w.events.empty());
  std::set<int> effects, used_instruments, sounding_channels;
  for (const Event& e : w.events) {
    SCOPED_TRACE(testing::Message()
                 << "pattern " << e.pattern << " channel " << e.channel << " row " << e.row);
    EXPECT_LE(e.param, 127);
    EXPECT_LE(e.instrument, 26);
    EXPECT_LE(e.note, 12);
    effects.insert(e.effect);
    if (e.effect == 0) {
      EXPECT_EQ(e.param, 0) << "effect 0 only with parameter 0";
    }
    if (e.effect == 4) {
      EXPECT_LE(e.param, 63);
    }
    if (e.instrument != 0) {
      used_instruments.insert(e.instrument);
      EXPECT_TRUE(instrument_defined(e.instrument)) << "instrument " << int{e.instrument};
    }
    // The player sounds a note only for an event that names its instrument; a note
    // without one would be silently lost (effect 8 glides to its note instead).
    if (e.note != 0 && e.effect != 8) {
      EXPECT_NE(e.instrument, 0) << "a note without an instrument stays silent";
    }
    if (e.note != 0 && e.instrument != 0) sounding_channels.insert(e.channel);
  }
  EXPECT_EQ(effects, (std::set<int>{0, 1, 2, 4, 7, 8}));
  EXPECT_EQ(used_instruments.size(), 13u) << "every defined instrument is played";
  EXPECT_EQ(sounding_channels.size(), 9u) << "all nine channels sound";
}

TEST(EmbeddedSong, FirstRowSetsSpeedSixAndTempoFifty) {
  const WalkedModule& w = song();
  const int first_pattern = w.bytes[934];
  std::map<int, int> tempo_events;  // parameter -> channel
  for (const Event& e : w.events)
    if (e.pattern == first_pattern && e.row == 0 && e.effect == 7)
      tempo_events.emplace(e.param, e.channel);
  ASSERT_EQ(tempo_events.size(), 2u);
  ASSERT_TRUE(tempo_events.count(6));
  ASSERT_TRUE(tempo_events.count(50));
  EXPECT_NE(tempo_events[6], tempo_events[50]);
  // The timer restarts its count when the tempo is written; on channel 0 that happens before
  // any chip write of the row, so the loop's first tick is not drawn out.
  EXPECT_EQ(tempo_events[50], 0);
  // Every channel starts on the first row, so the song sounds at once and nothing from the
  // end of the loop hangs over into its top.
  std::set<int> first_row_channels;
  for (const Event& e : w.events)
    if (e.pattern == first_pattern && e.row == 0 && e.note != 0)
      first_row_channels.insert(e.channel);
  EXPECT_EQ(first_row_channels.size(), 9u);
}

TEST(EmbeddedSong, EveryNoteIsInAMinor) {
  // A natural minor: C D E F G A B are notes 1 3 5 6 8 10 12. Drum pitches are chosen from
  // the key as well, so a sharp anywhere is a slip in the grid.
  const std::set<int> a_minor{1, 3, 5, 6, 8, 10, 12};
  for (const Event& e : song().events)
    if (e.note != 0) {
      EXPECT_TRUE(a_minor.count(e.note)) << "note " << int{e.note} << " in pattern " << e.pattern
                                         << " channel " << e.channel << " row " << e.row;
    }
}

}  // namespace
