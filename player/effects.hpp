// The effects' row and tick actions, found by effect number (and, for effect 9, by the tens
// digit of its parameter) through fixed tables whose empty entries are nullptr.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "player/player_state.hpp"

// An action for one channel; the parameter it uses is the channel's `param`, which on the
// row tick equals `event_param`.
using EffectAction = void (*)(std::span<const uint8_t> module, PlayerState& state, uint8_t channel);

void arpeggio_setup(std::span<const uint8_t>, PlayerState& state, uint8_t channel);
void arpeggio_step(std::span<const uint8_t>, PlayerState& state, uint8_t channel);
void slide_up_step(std::span<const uint8_t>, PlayerState& state, uint8_t channel);
void slide_down_step(std::span<const uint8_t>, PlayerState& state, uint8_t channel);
void set_volume(std::span<const uint8_t> module, PlayerState& state, uint8_t channel);
void position_jump(std::span<const uint8_t>, PlayerState& state, uint8_t channel);
void pattern_break(std::span<const uint8_t>, PlayerState& state, uint8_t channel);
void set_speed_or_tempo(std::span<const uint8_t>, PlayerState& state, uint8_t channel);
void porta_setup(std::span<const uint8_t>, PlayerState& state, uint8_t channel);
void porta_step(std::span<const uint8_t>, PlayerState& state, uint8_t channel);
void extended_row(std::span<const uint8_t> module, PlayerState& state, uint8_t channel);
void extended_tick(std::span<const uint8_t> module, PlayerState& state, uint8_t channel);
void tremolo_depth(std::span<const uint8_t>, PlayerState& state, uint8_t channel);
void vibrato_depth(std::span<const uint8_t>, PlayerState& state, uint8_t channel);
void volume_up(std::span<const uint8_t> module, PlayerState& state, uint8_t channel);
void volume_down(std::span<const uint8_t> module, PlayerState& state, uint8_t channel);

void write_timer_reload(uint16_t reload);

constexpr std::array<EffectAction, 16> row_action_table = {
    arpeggio_setup, slide_up_step, slide_down_step, nullptr,
    set_volume,     position_jump, pattern_break,   set_speed_or_tempo,
    porta_setup,    extended_row,  nullptr,         nullptr,
    nullptr,        nullptr,       nullptr,         nullptr};

constexpr std::array<EffectAction, 16> tick_action_table = {
    arpeggio_step, slide_up_step, slide_down_step, nullptr, nullptr, nullptr, nullptr, nullptr,
    porta_step,    extended_tick, nullptr,         nullptr, nullptr, nullptr, nullptr, nullptr};

// Effect 9 by the tens digit of its parameter.
constexpr std::array<EffectAction, 10> effect9_row_table = {
    tremolo_depth, vibrato_depth, volume_up, volume_down, volume_up,
    volume_down,   nullptr,       nullptr,   nullptr,     nullptr};

constexpr std::array<EffectAction, 10> effect9_tick_table = {
    nullptr, nullptr, volume_up, volume_down, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
