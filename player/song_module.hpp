// The SongModule layout as the player reads it in place: field offsets and bounds-checked
// readers. The player tests no field against the format's limits, so every read goes through
// these readers: a broken module plays nonsense, but nothing is read outside its bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "player/song_format.hpp"

// Positions in a SongModule are 16-bit, so the player sees at most the first 64 KiB of
// whatever it is given; every 16-bit position (and its wrap-around) then stays a position.
constexpr std::size_t max_module_size = 0x10000;

inline std::span<const uint8_t> song_view(std::span<const uint8_t> module) {
  return module.first(std::min(module.size(), max_module_size));
}

// A header byte; outside the module it reads as 0.
inline uint8_t song_byte(std::span<const uint8_t> module, std::size_t pos) {
  return pos < module.size() ? module[pos] : 0;
}

inline uint16_t song_word(std::span<const uint8_t> module, std::size_t pos) {
  return static_cast<uint16_t>(song_byte(module, pos) | song_byte(module, pos + 1) << 8);
}

// A byte of row data; outside the module it reads as the skip byte 0xC0 (64 empty rows), so a
// track that runs off the end of the module falls silent instead of decoding stray bytes.
constexpr uint8_t row_data_past_end = 0xC0;
inline uint8_t track_byte(std::span<const uint8_t> module, uint16_t pos) {
  return pos < module.size() ? module[pos] : row_data_past_end;
}

inline bool is_skip_byte(uint8_t byte) { return (byte & 0x80) != 0; }

// The number of empty rows a skip byte stands for. The byte 0x80 (count 0) does not occur in
// a well-formed module; it is read as one empty row, like 0x81, so that every byte of a track
// covers at least one row and a channel's skip count never loses its bit 7.
inline uint8_t skip_count(uint8_t byte) {
  uint8_t count = byte & 0x7F;
  return count == 0 ? 1 : count;
}

inline uint8_t song_length(std::span<const uint8_t> module) {
  return song_byte(module, song_length_offset);
}

inline uint8_t last_pattern(std::span<const uint8_t> module) {
  return song_byte(module, last_pattern_offset);
}

// The order list holds 128 positions. A position beyond it (reached only by a pattern break
// to a nonzero row on position 127 of a 128-position song, just before the song wraps to
// position 0) reads as pattern 0.
inline uint8_t order_list_entry(std::span<const uint8_t> module, uint8_t order_pos) {
  return order_pos < order_list_size ? song_byte(module, order_list_offset + order_pos) : 0;
}

inline uint16_t pattern_track(std::span<const uint8_t> module, uint8_t pattern, int channel) {
  return song_word(module, pattern_table_offset + pattern_entry_size * pattern + 2 * channel);
}

// Where the track area (track_count, then the tracks) begins.
inline uint16_t track_area_offset(std::span<const uint8_t> module) {
  return static_cast<uint16_t>(pattern_table_offset +
                               pattern_entry_size * (last_pattern(module) + 1));
}

// Register byte `index` (0..10) of instrument `instrument` (1-based; an event can name up to
// 31, and the numbers past 26 simply read whatever bytes follow the instrument records).
inline uint8_t instrument_reg(std::span<const uint8_t> module, uint8_t instrument, int index) {
  return song_byte(module,
                   instrument_regs_offset + instrument_record_size * (instrument - 1) + index);
}
