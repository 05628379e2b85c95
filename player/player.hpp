// The music player's entry points: start and stop playback of a SongModule, and one tick of
// the sequencer. In mode 0 the player owns IRQ 0 and ticks itself; in mode 1 the caller
// calls player_tick at the rate it chooses.
#pragma once

#include <cstdint>
#include <span>

struct PlayerState;                      // player/player_state.hpp
extern PlayerState system_player_state;  // the program's one PlayerState

// mode 1: caller-driven ticks; any other value: the player installs its 50 Hz timer handler.
void player_start(std::span<const uint8_t> module, PlayerState* state, uint8_t mode);
// Gives the timer back (unless in mode 1) and resets the chip.
void player_stop();
// One tick: a row tick every `speed` calls, effect ticks between them (sequencer.cpp).
void player_tick(std::span<const uint8_t> module, PlayerState* state);
// The player's IRQ 0 handler, installed by player_start in mode 0 and removed by
// player_stop. Nothing calls it but the timer interrupt.
void timer_handler();
