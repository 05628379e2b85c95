// The program's one PlayerState and the player variables, statically placed, with the
// values they hold when the program starts.
#include "player/player_state.hpp"

#include "player/player.hpp"

PlayerState system_player_state{};

uint8_t chip_present = 0;
std::span<const uint8_t> module_location{};
PlayerState* state_location = nullptr;
pc::InterruptHandler saved_timer_vector = nullptr;
uint8_t timer_mode = 0;
uint8_t jump_pending = 0;
uint8_t jump_row = 0;
uint8_t jump_order = 0;
uint8_t rhythm_shadow = 0;

void restore_player_variables() {
  chip_present = 0;
  module_location = {};
  state_location = nullptr;
  saved_timer_vector = nullptr;
  timer_mode = 0;
  jump_pending = 0;
  jump_row = 0;
  jump_order = 0;
  rhythm_shadow = 0;
}
