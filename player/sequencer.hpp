// The sequencer: one call of player_tick is one tick; every `speed` ticks it reads a row from
// the nine tracks of the current pattern, and between rows it runs the effects' tick actions.
#pragma once

#include <cstdint>
#include <span>

#include "player/player_state.hpp"

void load_pattern(std::span<const uint8_t> module, PlayerState& state);
