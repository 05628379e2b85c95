// What each effect does on the row that carries it: pitch slides, tone portamento, arpeggio,
// volume, jumps, speed and tempo, and effect 9's depth and volume steps. Pitch sums are
// signed; slides and portamento keep the pitch within 0..2713.
#include "player/effects.hpp"

#include <algorithm>

#include "player/opl2_voice.hpp"

namespace {

// channel indexes the array unchecked, so callers must pass a channel that exists.
ChannelState& channel_of(PlayerState& state, uint8_t channel) { return state.channels[channel]; }

// The pitch of the channel's note alone. What sounds is this plus pitch_offset, so slides and
// portamento store their progress in the offset and leave the note as it is.
int base_pitch(const ChannelState& ch) { return pitch_of(ch.note, ch.octave); }

}  // namespace

// Both bytes go through the same port, low byte first: 0x1234 is sent as 0x34, then 0x12. Swapping
// the writes would set a different rate.
void write_timer_reload(uint16_t reload) {
  pc::port_out(pc::timer_channel_0_port, reload & 0xFF);
  pc::port_out(pc::timer_channel_0_port, reload >> 8);
}

void arpeggio_setup(std::span<const uint8_t>, PlayerState& state, uint8_t channel) {
  channel_of(state, channel).arp_phase = 0;
}

// Cycles through the note, the note plus the tens digit and the note plus the units digit, one per
// call. Parameter 47 on note 10 gives 10, then 14, which becomes note 2 an octave higher, then 17,
// which becomes note 5.
void arpeggio_step(std::span<const uint8_t>, PlayerState& state, uint8_t channel) {
  ChannelState& ch = channel_of(state, channel);
  if (ch.param == 0) return;
  int tens = ch.param / 10;
  int units = ch.param % 10;
  uint8_t phase = ch.arp_phase;
  ch.arp_phase = (phase + 1) % 3;
  int note = ch.note;
  int octave = ch.octave;
  if (phase == 1) note += tens;
  if (phase == 2) note += units;
  if (note > 12) {
    note -= 12;
    ++octave;
  }
  // Past the top octave the pitch stays at the highest note, octave 7 note 12.
  if (octave >= 8) {
    octave = 7;
    note = 12;
  }
  // Notes still outside 1..12 (only from a broken module) fall to note_fnum's choice.
  write_pitch(
      static_cast<int16_t>(pitch_of(static_cast<uint8_t>(note), static_cast<uint8_t>(octave)) +
                           ch.pitch_offset),
      channel);
}

void slide_up_step(std::span<const uint8_t>, PlayerState& state, uint8_t channel) {
  ChannelState& ch = channel_of(state, channel);
  int base = base_pitch(ch);
  int offset = ch.pitch_offset + ch.param;
  int pitch = base + offset;
  // The offset is cut along with the pitch, so a later slide down takes effect at once. From base
  // 2700 with offset 0, parameter 20 reaches 2720, is held at 2713 and stores offset 13.
  if (pitch >= max_pitch) {
    offset = max_pitch - base;
    pitch = max_pitch;
  }
  ch.pitch_offset = static_cast<int16_t>(offset);
  write_pitch(static_cast<int16_t>(pitch), channel);
}

void slide_down_step(std::span<const uint8_t>, PlayerState& state, uint8_t channel) {
  ChannelState& ch = channel_of(state, channel);
  int base = base_pitch(ch);
  int offset = ch.pitch_offset - ch.param;
  int pitch = base + offset;
  if (pitch < 0) {
    offset = -base;
    pitch = 0;
  }
  ch.pitch_offset = static_cast<int16_t>(offset);
  write_pitch(static_cast<int16_t>(pitch), channel);
}

void set_volume(std::span<const uint8_t> module, PlayerState& state, uint8_t channel) {
  ChannelState& ch = channel_of(state, channel);
  ch.volume = ch.param;
  update_volume(module, state, channel);
}

// Only records the destination. This and pattern_break overwrite the same three variables, so when
// both occur on a row the one run last decides.
void position_jump(std::span<const uint8_t>, PlayerState& state, uint8_t) {
  jump_order = state.event_param;
  jump_row = 0;
  jump_pending = 1;
}

void pattern_break(std::span<const uint8_t>, PlayerState& state, uint8_t) {
  // The mask keeps the row within 0..63, so parameter 70 leads to row 6.
  jump_row = state.event_param & 0x3F;
  jump_order = static_cast<uint8_t>(state.order_pos + 1);
  jump_pending = 1;
}

void set_speed_or_tempo(std::span<const uint8_t>, PlayerState& state, uint8_t channel) {
  uint8_t p = channel_of(state, channel).param;
  if (p == 0) {
    write_timer_reload(0xFFFF);  // the slowest rate; a written 0 would mean 65536
  } else if (p < 32) {
    state.speed = p;
    // Restarts the tick count at the new speed as well.
    state.tick_count = p;
  } else if (timer_mode != 1) {
    // With p at least 32 the quotient is at most 37286 and fits 16 bits; p = 50 gives 23863.
    write_timer_reload(static_cast<uint16_t>(1193180 / p));  // about p ticks a second
  }
}

void porta_setup(std::span<const uint8_t> module, PlayerState& state, uint8_t channel) {
  // Without a note on the row the earlier target stays, and no step is taken here.
  if (state.event_note == 0) return;
  channel_of(state, channel).porta_target = pitch_of(state.event_note, state.event_octave);
  porta_step(module, state, channel);
}

// Moves by porta_speed towards the target without passing it. With base 100, offset 0, speed 30
// and target 140, the calls give 130, then 140 with offset 40. Once there, the same pitch is
// written again.
void porta_step(std::span<const uint8_t>, PlayerState& state, uint8_t channel) {
  ChannelState& ch = channel_of(state, channel);
  int base = base_pitch(ch);
  int current = base + ch.pitch_offset;
  int step = ch.porta_speed;
  int target = ch.porta_target;
  int offset = ch.pitch_offset;
  if (current < target) {
    current += step;
    offset += step;
    if (current > target) {
      current = target;
      offset = target - base;
    }
  } else if (current > target) {
    current -= step;
    offset -= step;
    if (current < target) {
      current = target;
      offset = target - base;
    }
  }
  ch.pitch_offset = static_cast<int16_t>(offset);
  write_pitch(static_cast<int16_t>(current), channel);
}

// Effect 9 with tens 10..12 (parameters 100..127, beyond the format's limit of 99) has no
// table entry and does nothing.
void extended_row(std::span<const uint8_t> module, PlayerState& state, uint8_t channel) {
  uint8_t tens = channel_of(state, channel).param / 10;
  // The size test must come first, as it guards the lookup. Parameter 47 picks entry 4, which
  // raises the volume by 7 on the row only; tens 2 and 3 are in the tick table too.
  if (tens < effect9_row_table.size() && effect9_row_table[tens])
    effect9_row_table[tens](module, state, channel);
}

void extended_tick(std::span<const uint8_t> module, PlayerState& state, uint8_t channel) {
  uint8_t tens = channel_of(state, channel).param / 10;
  if (tens < effect9_tick_table.size() && effect9_tick_table[tens])
    effect9_tick_table[tens](module, state, channel);
}

namespace {

void set_depth_bit(uint8_t bit, bool on) {
  // The register's other bits are kept through the shadow copy, since the chip's registers cannot
  // be read back.
  rhythm_shadow = on ? (rhythm_shadow | bit) : (rhythm_shadow & ~bit);
  opl_write(0xBD, rhythm_shadow);
}

}  // namespace

void tremolo_depth(std::span<const uint8_t>, PlayerState& state, uint8_t channel) {
  set_depth_bit(0x80, channel_of(state, channel).param % 10 != 0);
}

void vibrato_depth(std::span<const uint8_t>, PlayerState& state, uint8_t channel) {
  set_depth_bit(0x40, channel_of(state, channel).param % 10 != 0);
}

void volume_up(std::span<const uint8_t> module, PlayerState& state, uint8_t channel) {
  ChannelState& ch = channel_of(state, channel);
  ch.volume = static_cast<uint8_t>(std::min(63, ch.volume + ch.param % 10));
  update_volume(module, state, channel);
}

void volume_down(std::span<const uint8_t> module, PlayerState& state, uint8_t channel) {
  ChannelState& ch = channel_of(state, channel);
  // The subtraction is done in int, so 3 - 7 gives -4 and is held at 0 before the cast could wrap
  // it to 252.
  ch.volume = static_cast<uint8_t>(std::max(0, ch.volume - ch.param % 10));
  update_volume(module, state, channel);
}
