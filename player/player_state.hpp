// The player's work area (PlayerState with its nine ChannelStates) and the player variables
// that live beside it. Every player routine works on the PlayerState it is given; the
// variables below are the player's only other data.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/pc.hpp"

constexpr int channel_count = 9;
constexpr int track_table_size = 576;  // nine distinct tracks for each of 64 patterns

struct ChannelState {
  uint8_t note;           // 1..12 once a note has been set, 0 before
  uint8_t octave;         // 0..7
  uint8_t instrument;     // 1-based; 0 = none yet
  uint8_t effect;         // effect of the channel's last event
  uint8_t param;          // parameter of the channel's last event
  uint8_t volume;         // 0..63
  uint8_t arp_phase;      // 0..2
  int16_t pitch_offset;   // added to the note's pitch value by slides and portamento
  uint16_t porta_target;  // tone portamento target pitch value
  uint8_t porta_speed;    // last nonzero parameter of any event on the channel
};

struct PlayerState {
  // Position in the SongModule of each track's first row byte; 0 = no such track.
  std::array<uint16_t, track_table_size> track_table;
  std::array<uint16_t, channel_count> channel_event_ptr;  // next byte of each channel's track
  // Bit 7: no event on the current row. Bits 0-6: further empty rows before the next read.
  std::array<uint8_t, channel_count> channel_skip;
  uint8_t order_pos;
  uint8_t row;         // the row the next row tick plays, 0..63
  uint8_t tick_count;  // ticks left until the next row tick
  uint8_t speed;       // ticks per row
  // The event being processed (the most recently decoded one).
  uint8_t event_note;
  uint8_t event_octave;
  uint8_t event_instrument;
  uint8_t event_effect;
  uint8_t event_param;
  std::array<ChannelState, channel_count> channels;
  std::array<uint8_t, channel_count> carrier_level;    // base total levels 0..63,
  std::array<uint8_t, channel_count> modulator_level;  // loaded by note_on, changed by effect 3
};

// Player variables, outside the PlayerState; player_start does not clear them.
extern uint8_t chip_present;                      // set by opl_reset when the chip answers
extern std::span<const uint8_t> module_location;  // kept for timer_handler
extern PlayerState* state_location;               // kept for timer_handler
extern pc::InterruptHandler saved_timer_vector;   // INT 08h as player_start found it
extern uint8_t timer_mode;                        // 1 = caller-driven ticks
extern uint8_t jump_pending;                      // set by effects 5 and 6
extern uint8_t jump_row;
extern uint8_t jump_order;
extern uint8_t rhythm_shadow;  // last value effect 9 wrote to 0xBD
// Puts the player variables back to their values at load, for a run after a run in one
// process (a new process has them so already).
void restore_player_variables();
