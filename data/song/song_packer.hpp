// Packs the song's readable source (named instrument registers and tracker-style pattern grids)
// into the SongModule byte image at compile time: instrument records, order list, pattern
// table and the deduplicated, skip-packed tracks.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "player/song_format.hpp"

namespace song {

// One operator's registers, field by field as the YM3812 lays them out.
struct Operator {
  uint8_t tremolo = 0;          // 0x20 bit 7
  uint8_t vibrato = 0;          // 0x20 bit 6
  uint8_t sustained = 0;        // 0x20 bit 5: 1 holds the sustain level while keyed on
  uint8_t key_scale_rate = 0;   // 0x20 bit 4
  uint8_t multiple = 0;         // 0x20 bits 0-3
  uint8_t key_scale_level = 0;  // 0x40 bits 6-7 (register code: 1 = 3 dB, 2 = 1.5 dB, 3 = 6 dB/oct)
  uint8_t total_level = 0;      // 0x40 bits 0-5, attenuation in 0.75 dB steps
  uint8_t attack = 0;           // 0x60 bits 4-7
  uint8_t decay = 0;            // 0x60 bits 0-3
  uint8_t sustain = 0;          // 0x80 bits 4-7, sustain level in 3 dB steps (15 = 93 dB)
  uint8_t release = 0;          // 0x80 bits 0-3
  uint8_t waveform = 0;         // 0xE0 bits 0-1
};

struct Instrument {
  uint8_t number = 0;  // 1..26
  std::string_view name;
  Operator modulator;
  Operator carrier;
  uint8_t feedback = 0;    // 0xC0 bits 1-3
  uint8_t connection = 0;  // 0xC0 bit 0: 1 = both operators sound, 0 = FM
};

// The grid's shape is the format's: nine channels, 64 rows a track.
inline constexpr std::size_t channel_count = channels_per_pattern;
inline constexpr std::size_t row_count = rows_per_track;

struct SongSource {
  std::span<const Instrument> instruments;
  std::span<const std::string_view> patterns;  // one grid of 64 rows per pattern
  std::span<const uint8_t> order_list;
};

// One cell of a grid, decoded. `present` is false for an empty cell.
struct Cell {
  bool present = false;
  uint8_t note = 0;  // 0 = none, 1..12 = C..B
  uint8_t octave = 0;
  uint8_t instrument = 0;
  uint8_t effect = 0;
  uint8_t param = 0;
};

// A grid or an instrument that does not read stops the build: the song is packed at compile
// time, where reaching one of these throws is an error that names it.
struct SourceError {
  const char* what;
};

constexpr uint8_t digit(char c) {
  if (c < '0' || c > '9') throw SourceError{"expected a decimal digit"};
  return static_cast<uint8_t>(c - '0');
}

constexpr uint8_t hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  throw SourceError{"expected a hexadecimal digit"};
}

// A note name, "C-" to "B-" with '#' for the sharps, as the player's note number 1..12.
constexpr uint8_t note_number(char letter, char accidental) {
  // Semitones above C of the naturals C D E F G A B.
  constexpr std::array<uint8_t, 7> natural{9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (letter < 'A' || letter > 'G') throw SourceError{"unknown note name"};
  const uint8_t semitone = natural[letter - 'A'];
  if (accidental == '-') return static_cast<uint8_t>(semitone + 1);
  // E and B have no sharp of their own in the grid.
  if (accidental == '#' && letter != 'E' && letter != 'B')
    return static_cast<uint8_t>(semitone + 2);
  throw SourceError{"unknown note name"};
}

// A field of a cell is either filled in or all dots.
constexpr bool blank(std::string_view field) {
  if (field[0] != '.') return false;
  for (char c : field)
    if (c != '.') throw SourceError{"a field is filled in or all dots"};
  return true;
}

// A cell reads "C-4 01 706": note and octave (or "..."), instrument 1..26 in decimal (or ".."),
// then the effect as one hexadecimal digit and its parameter as two decimal digits, the way
// the player reads most parameters (or "..." for effect 0 with parameter 0). A cell of dots
// only is an empty row.
constexpr Cell parse_cell(std::string_view text) {
  if (text.size() != 10 || text[3] != ' ' || text[6] != ' ')
    throw SourceError{"a cell is ten characters, \"C-4 01 706\""};
  Cell cell;
  const std::string_view note = text.substr(0, 3);
  const std::string_view instrument = text.substr(4, 2);
  const std::string_view effect = text.substr(7, 3);
  if (!blank(note)) {
    cell.note = note_number(note[0], note[1]);
    cell.octave = digit(note[2]);
    if (cell.octave > 7) throw SourceError{"octave above 7"};
    cell.present = true;
  }
  if (!blank(instrument)) {
    cell.instrument = static_cast<uint8_t>(digit(instrument[0]) * 10 + digit(instrument[1]));
    if (cell.instrument < 1 || cell.instrument > instrument_slots)
      throw SourceError{"instrument outside 1..26"};
    cell.present = true;
  }
  if (!blank(effect)) {
    cell.effect = hex_digit(effect[0]);
    cell.param = static_cast<uint8_t>(digit(effect[1]) * 10 + digit(effect[2]));
    if (cell.effect == 4 && cell.param > 63) throw SourceError{"set volume above 63"};
    cell.present = true;
  }
  return cell;
}

// The three event bytes: parameter, then the word effect | instrument << 4 | octave << 9 |
// note << 12, low byte first.
constexpr std::array<uint8_t, 3> encode_event(const Cell& cell) {
  const uint16_t word = static_cast<uint16_t>(cell.effect | cell.instrument << 4 |
                                              cell.octave << 9 | cell.note << 12);
  return {cell.param, static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
}

// A grid is 64 lines "RR |cell|cell|...|cell|": the row number in decimal, then nine cells,
// each closed by '|'. Blank lines and lines starting "//" (column headings) are passed over;
// the row numbers must run 00..63.
using PatternCells = std::array<std::array<Cell, channel_count>, row_count>;

constexpr PatternCells parse_grid(std::string_view grid) {
  PatternCells cells{};
  std::size_t row = 0;
  std::size_t pos = 0;
  while (pos < grid.size()) {
    std::size_t end = grid.find('\n', pos);
    if (end == std::string_view::npos) end = grid.size();
    std::string_view line = grid.substr(pos, end - pos);
    pos = end + 1;
    if (line.find_first_not_of(' ') == std::string_view::npos || line.starts_with("//")) continue;
    if (row == row_count) throw SourceError{"a pattern has 64 rows"};
    if (line.size() < 3 || static_cast<std::size_t>(digit(line[0]) * 10 + digit(line[1])) != row ||
        line[2] != ' ' || line.size() != 4 + channel_count * 11 || line[3] != '|')
      throw SourceError{"a row reads \"RR |cell|...|cell|\" with its row number"};
    for (std::size_t c = 0; c < channel_count; ++c) {
      cells[row][c] = parse_cell(line.substr(4 + c * 11, 10));
      if (line[4 + c * 11 + 10] != '|') throw SourceError{"cells are separated by '|'"};
    }
    ++row;
  }
  if (row != row_count) throw SourceError{"a pattern has 64 rows"};
  return cells;
}

// One channel's column of a pattern as stored: events, with each run of empty rows packed into
// one skip byte (bit 7 set, count 1..64). 64 events of 3 bytes is the longest a track can be.
struct TrackBytes {
  std::array<uint8_t, row_count * 3> bytes{};
  std::size_t size = 0;

  constexpr bool operator==(const TrackBytes& other) const {
    return size == other.size &&
           std::equal(bytes.begin(), bytes.begin() + size, other.bytes.begin());
  }
};

constexpr TrackBytes encode_track(const PatternCells& cells, std::size_t channel) {
  TrackBytes track;
  uint8_t empty_run = 0;
  for (std::size_t row = 0; row < row_count; ++row) {
    const Cell& cell = cells[row][channel];
    if (!cell.present) {
      ++empty_run;
      continue;
    }
    if (empty_run > 0) track.bytes[track.size++] = static_cast<uint8_t>(0x80 | empty_run);
    empty_run = 0;
    for (uint8_t byte : encode_event(cell)) track.bytes[track.size++] = byte;
  }
  if (empty_run > 0) track.bytes[track.size++] = static_cast<uint8_t>(0x80 | empty_run);
  return track;
}

constexpr void check_operator(const Operator& op) {
  const bool bits_fit = op.tremolo <= 1 && op.vibrato <= 1 && op.sustained <= 1 &&
                        op.key_scale_rate <= 1 && op.multiple <= 15 && op.key_scale_level <= 3 &&
                        op.total_level <= 63 && op.attack <= 15 && op.decay <= 15 &&
                        op.sustain <= 15 && op.release <= 15 && op.waveform <= 3;
  if (!bits_fit) throw SourceError{"an operator field does not fit its register bits"};
}

// A field too wide for its bits would spill into its neighbour, so every one is checked.
constexpr std::array<uint8_t, 11> instrument_regs(const Instrument& instrument) {
  check_operator(instrument.modulator);
  check_operator(instrument.carrier);
  if (instrument.feedback > 7 || instrument.connection > 1)
    throw SourceError{"feedback is 0..7 and connection 0 or 1"};
  const auto characteristic = [](const Operator& op) {
    return static_cast<uint8_t>(op.tremolo << 7 | op.vibrato << 6 | op.sustained << 5 |
                                op.key_scale_rate << 4 | op.multiple);
  };
  const auto levels = [](const Operator& op) {
    return static_cast<uint8_t>(op.key_scale_level << 6 | op.total_level);
  };
  const auto attack_decay = [](const Operator& op) {
    return static_cast<uint8_t>(op.attack << 4 | op.decay);
  };
  const auto sustain_release = [](const Operator& op) {
    return static_cast<uint8_t>(op.sustain << 4 | op.release);
  };
  const Operator& m = instrument.modulator;
  const Operator& c = instrument.carrier;
  return {characteristic(m),
          levels(m),
          attack_decay(m),
          sustain_release(m),
          m.waveform,
          characteristic(c),
          levels(c),
          attack_decay(c),
          sustain_release(c),
          c.waveform,
          static_cast<uint8_t>(instrument.feedback << 1 | instrument.connection)};
}

// Every pattern slot (pattern p, channel c), the track number it names, and the data of the
// tracks to store. A track is numbered 9p + c of the slot where its data first occurs; later
// slots with the same data name it. The format allows 255 patterns; this packer takes up to
// 16, which keeps compile-time evaluation small.
inline constexpr std::size_t max_patterns = 16;

struct TrackLayout {
  static constexpr std::size_t max_slots = max_patterns * channel_count;
  std::size_t slot_count = 0;
  std::array<uint16_t, max_slots> slot_track{};
  std::array<bool, max_slots> first_occurrence{};
  std::array<TrackBytes, max_slots> tracks{};  // each slot's data, kept where it first occurs
  std::size_t track_count = 0;
  std::size_t track_bytes = 0;  // row data of the stored tracks, without their numbers
};

constexpr TrackLayout layout_tracks(const SongSource& source) {
  if (source.patterns.empty()) throw SourceError{"a song has at least one pattern"};
  if (source.patterns.size() > max_patterns)
    throw SourceError{"the packer takes at most 16 patterns"};
  TrackLayout layout;
  layout.slot_count = source.patterns.size() * channel_count;
  for (std::size_t p = 0; p < source.patterns.size(); ++p) {
    const PatternCells cells = parse_grid(source.patterns[p]);
    for (std::size_t c = 0; c < channel_count; ++c) {
      const std::size_t slot = p * channel_count + c;
      const TrackBytes track = encode_track(cells, c);
      std::size_t earlier = 0;
      while (earlier < slot &&
             !(layout.first_occurrence[earlier] && layout.tracks[earlier] == track))
        ++earlier;
      if (earlier < slot) {
        layout.slot_track[slot] = layout.slot_track[earlier];
        continue;
      }
      layout.slot_track[slot] = static_cast<uint16_t>(slot);
      layout.first_occurrence[slot] = true;
      layout.tracks[slot] = track;
      ++layout.track_count;
      layout.track_bytes += track.size;
    }
  }
  return layout;
}

constexpr std::size_t packed_size(const TrackLayout& layout) {
  return pattern_table_offset + 2 * layout.slot_count + 2 + 2 * layout.track_count +
         layout.track_bytes;
}

constexpr std::size_t packed_size(const SongSource& source) {
  return packed_size(layout_tracks(source));
}

template <std::size_t Size>
constexpr std::array<uint8_t, Size> pack_module(const SongSource& source) {
  std::array<uint8_t, Size> module{};
  const TrackLayout layout = layout_tracks(source);
  if (packed_size(layout) != Size) throw SourceError{"module size does not match its layout"};
  const auto put16 = [&](std::size_t at, std::size_t value) {
    module[at] = static_cast<uint8_t>(value & 0xFF);
    module[at + 1] = static_cast<uint8_t>(value >> 8);
  };

  // Instrument records: undefined ones keep a blank name and zero registers.
  for (std::size_t i = 0; i < instrument_slots; ++i)
    for (std::size_t k = 0; k < instrument_name_size; ++k)
      module[instruments_offset + instrument_record_size * i + k] = 0xFF;
  for (const Instrument& instrument : source.instruments) {
    if (instrument.number < 1 || instrument.number > instrument_slots)
      throw SourceError{"instrument number outside 1..26"};
    if (instrument.name.size() > instrument_name_size)
      throw SourceError{"instrument name longer than 23"};
    const std::size_t record =
        instruments_offset + instrument_record_size * (instrument.number - 1);
    // The name field stores a blank as 0xFF, the same byte that fills it.
    for (std::size_t k = 0; k < instrument.name.size(); ++k)
      module[record + k] =
          instrument.name[k] == ' ' ? 0xFF : static_cast<uint8_t>(instrument.name[k]);
    const auto regs = instrument_regs(instrument);
    for (std::size_t k = 0; k < regs.size(); ++k)
      module[record + instrument_name_size + k] = regs[k];
  }

  if (source.order_list.empty() || source.order_list.size() > order_list_size)
    throw SourceError{"the order list has 1..128 positions"};
  module[song_length_offset] = static_cast<uint8_t>(source.order_list.size());
  module[last_pattern_offset] = static_cast<uint8_t>(source.patterns.size() - 1);
  for (std::size_t k = 0; k < source.order_list.size(); ++k) {
    if (source.order_list[k] >= source.patterns.size())
      throw SourceError{"order list names a missing pattern"};
    module[order_list_offset + k] = source.order_list[k];
  }
  for (std::size_t k = 0; k < module_signature.size(); ++k)
    module[signature_offset + k] = module_signature[k];
  module[format_version_offset] = format_version;

  for (std::size_t slot = 0; slot < layout.slot_count; ++slot)
    put16(pattern_table_offset + 2 * slot, layout.slot_track[slot]);
  std::size_t at = pattern_table_offset + 2 * layout.slot_count;
  put16(at, layout.track_count);
  at += 2;
  for (std::size_t slot = 0; slot < layout.slot_count; ++slot) {
    if (!layout.first_occurrence[slot]) continue;
    put16(at, layout.slot_track[slot]);
    at += 2;
    const TrackBytes& track = layout.tracks[slot];
    for (std::size_t k = 0; k < track.size; ++k) module[at++] = track.bytes[k];
  }
  return module;
}

}  // namespace song
