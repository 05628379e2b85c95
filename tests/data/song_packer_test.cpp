// The song packer on small fixtures: cell syntax to event bytes, runs of empty rows to skip
// bytes, instrument fields to register bytes, track sharing and numbering, and the grid
// mistakes it refuses.
#include "data/song/song_packer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using song::Cell;
using song::SourceError;

constexpr const char* empty_cell = "... .. ...";

// A pattern grid with the given cells filled in, every other cell empty.
std::string grid(const std::map<std::pair<int, int>, std::string>& cells) {
  std::string text;
  for (int row = 0; row < 64; ++row) {
    text += (row < 10 ? "0" : "") + std::to_string(row) + " |";
    for (int channel = 0; channel < 9; ++channel) {
      const auto found = cells.find({row, channel});
      text += (found == cells.end() ? std::string(empty_cell) : found->second) + "|";
    }
    text += "\n";
  }
  return text;
}

std::vector<uint8_t> track_bytes(const song::TrackBytes& t) {
  return {t.bytes.begin(), t.bytes.begin() + static_cast<std::ptrdiff_t>(t.size)};
}

TEST(SongPacker, CellsEncodeToEventBytes) {
  struct Case {
    const char* cell;
    std::array<uint8_t, 3> bytes;
  };
  // clang-format off
  const Case cases[] = {
      // Parameter 6; effect 7, instrument 1, octave 3, note 1.
      {.cell = "C-3 01 706", .bytes = {0x06, 0x17, 0x16}},
      // w = 8 | 26 << 4 | 7 << 9 | 12 << 12
      {.cell = "B-7 26 850", .bytes = {50, 0xA8, 0xCF}},
      // A note alone: note 11, octave 0.
      {.cell = "A#0 .. ...", .bytes = {0, 0x00, 0xB0}},
      // An instrument alone.
      {.cell = "... 13 ...", .bytes = {0, 0xD0, 0x00}},
      // An effect alone: set volume 0.
      {.cell = "... .. 400", .bytes = {0, 0x04, 0x00}},
      // Effect digits are hexadecimal, parameters decimal.
      {.cell = "... .. F99", .bytes = {99, 0x0F, 0x00}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    const Cell cell = song::parse_cell(c.cell);
    EXPECT_TRUE(cell.present);
    EXPECT_EQ(song::encode_event(cell), c.bytes);
  }
  EXPECT_FALSE(song::parse_cell(empty_cell).present);

  // The note names in the order of the player's note numbers, C = 1 to B = 12.
  const char* names[] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  for (int n = 0; n < 12; ++n) {
    const Cell cell = song::parse_cell(std::string(names[n]) + "5 .. ...");
    EXPECT_EQ(cell.note, n + 1) << names[n];
    EXPECT_EQ(cell.octave, 5);
  }
}

TEST(SongPacker, RefusesMalformedCellsAndGrids) {
  for (const char* bad : {"C-8 01 000", "H-4 01 000", "E#4 01 000", "B#4 01 000", "C 4 01 000",
                          "C-4 27 000", "C-4 00 000", "C-4 .1 000", "C-4 01 464", "C-4 01 7a0",
                          "C-4 01 G00", "C-4 01 ..5", "C-401 000", "C-4 01 0000"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(song::parse_cell(bad), SourceError);
  }
  std::string good = grid({});
  EXPECT_NO_THROW(song::parse_grid(good));
  EXPECT_NO_THROW(song::parse_grid("// |bass      |\n\n" + good)) << "headings and blank lines";
  std::string misnumbered = good;
  misnumbered.replace(misnumbered.find("17 |"), 2, "18");
  EXPECT_THROW(song::parse_grid(misnumbered), SourceError);
  std::string short_grid = good.substr(0, good.rfind("63 |"));
  EXPECT_THROW(song::parse_grid(short_grid), SourceError);
  std::string missing_bar = good;
  missing_bar.erase(missing_bar.find('|', 4), 1);
  EXPECT_THROW(song::parse_grid(missing_bar), SourceError);
}

TEST(SongPacker, EmptyRowsPackIntoSkipBytes) {
  const std::string ev = "C-4 01 ...";  // bytes 00 10 18
  struct Case {
    const char* what;
    std::vector<int> rows;
    std::vector<uint8_t> bytes;
  };
  // clang-format off
  const Case cases[] = {
      {.what = "no events", .rows = {}, .bytes = {0xC0}},
      {.what = "row 0 only", .rows = {0}, .bytes = {0x00, 0x10, 0x18, 0xBF}},
      {.what = "row 63 only", .rows = {63}, .bytes = {0xBF, 0x00, 0x10, 0x18}},
      {.what = "rows 0 and 63", .rows = {0, 63},
       .bytes = {0x00, 0x10, 0x18, 0xBE, 0x00, 0x10, 0x18}},
      {.what = "rows 1 and 2", .rows = {1, 2},
       .bytes = {0x81, 0x00, 0x10, 0x18, 0x00, 0x10, 0x18, 0xBD}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::pair<int, int>, std::string> cells;
    for (int row : c.rows) cells[{row, 4}] = ev;
    const auto pattern = song::parse_grid(grid(cells));
    EXPECT_EQ(track_bytes(song::encode_track(pattern, 4)), c.bytes);
    EXPECT_EQ(track_bytes(song::encode_track(pattern, 3)), std::vector<uint8_t>{0xC0});
  }
  // Every row filled: 64 events and no skip byte at all.
  std::map<std::pair<int, int>, std::string> full;
  for (int row = 0; row < 64; ++row) full[{row, 0}] = ev;
  EXPECT_EQ(song::encode_track(song::parse_grid(grid(full)), 0).size, 192u);
}

TEST(SongPacker, InstrumentFieldsPackIntoRegisterBytes) {
  const song::Instrument instrument{.number = 3,
                                    .name = "Test",
                                    .modulator = {.tremolo = 1,
                                                  .vibrato = 0,
                                                  .sustained = 1,
                                                  .key_scale_rate = 0,
                                                  .multiple = 2,
                                                  .key_scale_level = 1,
                                                  .total_level = 40,
                                                  .attack = 15,
                                                  .decay = 4,
                                                  .sustain = 7,
                                                  .release = 3,
                                                  .waveform = 2},
                                    .carrier = {.tremolo = 0,
                                                .vibrato = 1,
                                                .sustained = 0,
                                                .key_scale_rate = 1,
                                                .multiple = 15,
                                                .key_scale_level = 2,
                                                .total_level = 5,
                                                .attack = 9,
                                                .decay = 12,
                                                .sustain = 15,
                                                .release = 0,
                                                .waveform = 3},
                                    .feedback = 6,
                                    .connection = 1};
  const std::array<uint8_t, 11> expected{0xA2, 0x68, 0xF4, 0x73, 0x02, 0x5F,
                                         0x85, 0x9C, 0xF0, 0x03, 0x0D};
  EXPECT_EQ(song::instrument_regs(instrument), expected);

  // Fields too wide for their bits are refused rather than spilled into their neighbours.
  struct Bad {
    const char* field;
    void (*spoil)(song::Instrument&);
  };
  // clang-format off
  const Bad bad[] = {
      {.field = "multiple", .spoil = [](song::Instrument& i) { i.modulator.multiple = 16; }},
      {.field = "total level", .spoil = [](song::Instrument& i) { i.carrier.total_level = 64; }},
      {.field = "sustain", .spoil = [](song::Instrument& i) { i.carrier.sustain = 16; }},
      {.field = "waveform", .spoil = [](song::Instrument& i) { i.modulator.waveform = 4; }},
      {.field = "vibrato", .spoil = [](song::Instrument& i) { i.carrier.vibrato = 2; }},
      {.field = "feedback", .spoil = [](song::Instrument& i) { i.feedback = 8; }},
      {.field = "connection", .spoil = [](song::Instrument& i) { i.connection = 2; }},
  };
  // clang-format on
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.field);
    song::Instrument spoilt = instrument;
    b.spoil(spoilt);
    EXPECT_THROW(song::instrument_regs(spoilt), SourceError);
  }
}

// Two patterns: in pattern 0 channels 0 and 5 hold the same data and all others are empty;
// pattern 1 repeats pattern 0 except on channel 2. So there are four distinct tracks:
// the empty one (first met on channel 1), the shared one (channel 0), and one each on
// channel 2 of both patterns.
constexpr std::array<song::Instrument, 1> fixture_instruments{
    {{.number = 2, .name = "Two words", .modulator = {}, .carrier = {.attack = 15}}}};
constexpr std::array<uint8_t, 3> fixture_order{1, 0, 1};

TEST(SongPacker, SharesIdenticalTracksAndNumbersThemWhereTheyFirstOccur) {
  const std::string p0 =
      grid({{{0, 0}, "E-4 02 250"}, {{0, 5}, "E-4 02 250"}, {{10, 2}, "C-5 02 ..."}});
  const std::string p1 =
      grid({{{0, 0}, "E-4 02 250"}, {{0, 5}, "E-4 02 250"}, {{11, 2}, "C-5 02 ..."}});
  const std::array<std::string_view, 2> patterns{p0, p1};
  const song::SongSource source{fixture_instruments, patterns, fixture_order};

  const song::TrackLayout layout = song::layout_tracks(source);
  EXPECT_EQ(layout.track_count, 4u);
  const std::vector<uint16_t> expected_slots{0, 1, 2,  1, 1, 0, 1, 1, 1,   // pattern 0
                                             0, 1, 11, 1, 1, 0, 1, 1, 1};  // pattern 1
  EXPECT_EQ(std::vector<uint16_t>(layout.slot_track.begin(), layout.slot_track.begin() + 18),
            expected_slots);

  // Tracks: 0 = event + skip 63 (4 bytes), 1 = 0xC0, 2 and 11 = skip, event, skip (5 bytes).
  const std::size_t size = song::packed_size(source);
  EXPECT_EQ(size, 1072u + 36 + 2 + 4 * 2 + 4 + 1 + 5 + 5);
  const auto packed = song::pack_module<1072 + 36 + 2 + 4 * 2 + 4 + 1 + 5 + 5>(source);
  ASSERT_EQ(packed.size(), size);

  EXPECT_EQ(packed[932], 3);  // song_length
  EXPECT_EQ(packed[933], 1);  // last_pattern
  EXPECT_EQ(packed[934], 1);
  EXPECT_EQ(packed[935], 0);
  EXPECT_EQ(packed[936], 1);
  EXPECT_EQ(packed[937], 0);  // unused positions stay 0
  EXPECT_EQ(packed[1071], 0x11);
  // Pattern 1, channel 2 names track 11.
  EXPECT_EQ(packed[1072 + 18 + 4], 11);
  EXPECT_EQ(packed[1073 + 18 + 4], 0);
  const std::vector<uint8_t> tracks(packed.begin() + 1108, packed.end());
  // clang-format off
  const std::vector<uint8_t> expected_tracks{
      4,  0,                                // track_count
      0,  0, 50,   0x22, 0x58, 0xBF,        // track 0: E-4 02 250, 63 empty rows
      1,  0, 0xC0,                          // track 1: empty
      2,  0, 0x8A, 0,    0x20, 0x1A, 0xB5,  // track 2: 10 empty, C-5 02, 53 empty
      11, 0, 0x8B, 0,    0x20, 0x1A, 0xB4,  // track 11: 11 empty, C-5 02, 52 empty
  };
  // clang-format on
  EXPECT_EQ(tracks, expected_tracks);

  // Instrument 2's record: its name with the blank stored as 0xFF, then fill.
  const std::size_t record = 48 + 34;
  const std::vector<uint8_t> name(packed.begin() + record, packed.begin() + record + 23);
  std::vector<uint8_t> expected_name{'T', 'w', 'o', 0xFF, 'w', 'o', 'r', 'd', 's'};
  expected_name.resize(23, 0xFF);
  EXPECT_EQ(name, expected_name);
  EXPECT_EQ(packed[record + 23 + 7], 0xF0);  // carrier attack 15
  // Instrument 1 is undefined: blank name, zero registers.
  EXPECT_EQ(packed[48], 0xFF);
  EXPECT_EQ(packed[48 + 22], 0xFF);
  EXPECT_EQ(packed[48 + 23], 0);
}

}  // namespace
