// Starting and stopping playback, and the IRQ 0 handler that ticks the sequencer 50 times a
// second while the player owns the timer (mode 0). In mode 1 the caller ticks and the timer
// is left alone.
#include "player/player.hpp"

#include "player/effects.hpp"
#include "player/opl2_voice.hpp"
#include "player/song_module.hpp"

namespace {

constexpr uint16_t player_timer_reload = 23863;  // 1,193,182 / 23863 = 50.001 Hz
constexpr uint16_t system_timer_reload = 0xFFFF;

// Walk every stored track once, noting where its row data begins. A track ends after the
// byte that brings its row count to 64 or more. A number beyond the TrackTable is walked
// over but not stored; a number stored twice keeps the later track.
void build_track_table(std::span<const uint8_t> module, PlayerState& state) {
  uint16_t pos = track_area_offset(module);
  uint16_t track_count = song_word(module, pos);
  pos += 2;
  for (uint16_t i = 0; i < track_count; ++i) {
    uint16_t number = song_word(module, pos);
    pos += 2;
    if (number < track_table_size) state.track_table[number] = pos;
    // Past the module's end the walk reads skip bytes of 64, so it ends at once.
    for (int rows = 0; rows < rows_per_track;) {
      uint8_t byte = track_byte(module, pos);
      if (is_skip_byte(byte)) {
        rows += skip_count(byte);
        pos += 1;
      } else {
        rows += 1;
        pos += 3;
      }
    }
  }
}

}  // namespace

// Entered with interrupts disabled; they stay so for the whole tick. The previous handler
// is never chained, so the system's own timer processing pauses while the player runs.
void timer_handler() {
  player_tick(module_location, state_location);
  pc::port_out(pc::pic_command_port, pc::pic_end_of_interrupt);
}

void player_start(std::span<const uint8_t> module, PlayerState* state, uint8_t mode) {
  module_location = module;
  state_location = state;
  opl_reset();
  *state = PlayerState{};
  build_track_table(song_view(module), *state);
  state->speed = 6;
  state->tick_count = 6;
  timer_mode = mode;
  if (mode == 1) return;
  pc::disable_interrupts();
  saved_timer_vector = pc::dos_get_interrupt_vector(pc::timer_interrupt_vector);
  pc::dos_set_interrupt_vector(pc::timer_interrupt_vector, timer_handler);
  write_timer_reload(player_timer_reload);
  pc::enable_interrupts();
}

void player_stop() {
  // Only a started player has a timer and a chip to give back; a stop without a start (a
  // part of the program run on its own) leaves the machine alone.
  if (state_location == nullptr) return;
  if (timer_mode != 1) {
    pc::disable_interrupts();
    write_timer_reload(system_timer_reload);  // 65535, whatever rate effect 7 left running
    pc::dos_set_interrupt_vector(pc::timer_interrupt_vector, saved_timer_vector);
    pc::enable_interrupts();
  }
  opl_reset();
}
