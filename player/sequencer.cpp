// The sequencer: row ticks read and sound the nine channels' events, effect ticks run the
// tick actions of the current row, and after each row the position moves on through the
// order list, with position jumps, pattern breaks and the wrap to the song's start.
#include "player/sequencer.hpp"

#include "player/effects.hpp"
#include "player/opl2_voice.hpp"
#include "player/player.hpp"
#include "player/song_module.hpp"

namespace {

constexpr uint8_t no_event = 0x80;  // channel_skip bit 7: the current row has no event

}  // namespace

// Every channel starts at its track of the pattern at `order_pos`. A track number beyond
// the TrackTable is treated like one that no stored track carries (position 0).
void load_pattern(std::span<const uint8_t> module, PlayerState& state) {
  uint8_t pattern = order_list_entry(module, state.order_pos);
  for (int channel = 0; channel < channel_count; ++channel) {
    uint16_t track = pattern_track(module, pattern, channel);
    state.channel_event_ptr[channel] = track < track_table_size ? state.track_table[track] : 0;
    state.channel_skip[channel] = 0;
  }
}

namespace {

void read_channel_row(std::span<const uint8_t> module, PlayerState& state, uint8_t channel) {
  uint8_t& skip = state.channel_skip[channel];
  if (skip & 0x7F) {
    --skip;  // bit 7 stays set
    return;
  }
  skip = 0;
  uint16_t& ptr = state.channel_event_ptr[channel];
  uint8_t byte = track_byte(module, ptr);
  if (is_skip_byte(byte)) {
    skip = static_cast<uint8_t>(no_event | (skip_count(byte) - 1));  // this row is the first
    ++ptr;
    return;
  }
  uint16_t word =
      static_cast<uint16_t>(track_byte(module, ptr + 1) | track_byte(module, ptr + 2) << 8);
  ptr += 3;  // a 16-bit position: past 0xFFFF it wraps, and the reads stay bounds-checked
  state.event_param = byte;
  state.event_effect = word & 0x0F;
  state.event_instrument = (word >> 4) & 0x1F;
  state.event_octave = (word >> 9) & 0x07;
  state.event_note = word >> 12;

  ChannelState& ch = state.channels[channel];
  if (state.event_instrument != 0) {
    ch.instrument = state.event_instrument;
    ch.volume = 63;
  }
  bool sets_note = state.event_note != 0 && state.event_effect != 8;
  if (sets_note) {
    ch.note = state.event_note;
    ch.octave = state.event_octave;
    ch.pitch_offset = 0;
  } else {
    update_volume(module, state, channel);
  }
  ch.effect = state.event_effect;
  ch.param = state.event_param;
  if (state.event_param != 0) ch.porta_speed = state.event_param;
  if (EffectAction action = row_action_table[state.event_effect]) action(module, state, channel);
  if (sets_note) note_on(module, state, channel);
}

// After a jump to a nonzero row: pass over rows 0 to row - 1 of every channel's track
// without acting on any event, and leave each channel inside the skip that covers the row.
void fast_forward(std::span<const uint8_t> module, PlayerState& state) {
  for (int channel = 0; channel < channel_count; ++channel) {
    uint16_t& ptr = state.channel_event_ptr[channel];
    uint8_t remaining = 0;
    for (int r = 0; r < state.row; ++r) {
      if (remaining > 0) {
        --remaining;
        continue;
      }
      uint8_t byte = track_byte(module, ptr);
      if (is_skip_byte(byte)) {
        ++ptr;
        remaining = skip_count(byte) - 1;
      } else {
        ptr += 3;
      }
    }
    state.channel_skip[channel] = no_event | remaining;
  }
}

void advance_position(std::span<const uint8_t> module, PlayerState& state) {
  if (jump_pending) {
    state.order_pos = jump_order;
    state.row = jump_row;
    if (state.row != 0) {
      load_pattern(module, state);
      fast_forward(module, state);
    }
  } else {
    ++state.row;
    if (state.row < rows_per_track) return;
    state.row = 0;
    ++state.order_pos;
  }
  if (state.order_pos >= song_length(module)) {
    state.order_pos = 0;
    state.row = 0;
  }
}

}  // namespace

void player_tick(std::span<const uint8_t> module_bytes, PlayerState* state_ptr) {
  if (chip_present == 0) return;
  std::span<const uint8_t> module = song_view(module_bytes);
  PlayerState& state = *state_ptr;
  if (--state.tick_count != 0) {
    for (uint8_t channel = 0; channel < channel_count; ++channel) {
      if (state.channel_skip[channel] & no_event) continue;
      // Effect numbers are 4 bits when decoded; the mask keeps a hand-set state in the table.
      if (EffectAction action = tick_action_table[state.channels[channel].effect & 0x0F]) {
        action(module, state, channel);
      }
    }
    return;
  }
  state.tick_count = state.speed;
  if (state.row == 0) load_pattern(module, state);
  jump_pending = 0;
  for (uint8_t channel = 0; channel < channel_count; ++channel)
    read_channel_row(module, state, channel);
  advance_position(module, state);
}
