// The player's only contact with the sound chip: the register write, the chip test and
// reset, the linear pitch arithmetic, and loading an instrument into one of the nine
// melodic channels with its volume and operator levels.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "player/player_state.hpp"

constexpr int16_t max_pitch = 2713;  // note 12 of octave 7
constexpr int16_t pitch_per_octave = 344;
constexpr uint16_t lowest_fnum = 342;  // pitch value v: block v / 344, F-number v % 344 + 342

// F-numbers of notes 1 (C) to 12 (B).
constexpr std::array<uint16_t, 12> fnum_table = {343, 363, 385, 408, 432, 458,
                                                 485, 514, 544, 577, 611, 647};

// Each channel's modulator operator offset in the 0x20 register group; its carrier is 3 on.
constexpr std::array<uint8_t, channel_count> operator_table = {0x20, 0x21, 0x22, 0x28, 0x29,
                                                               0x2A, 0x30, 0x31, 0x32};

// Loudness 0..63 (63 = full) for each channel volume 0..63.
constexpr std::array<uint8_t, 64> volume_curve = {
    0,  3,  5,  8,  10, 13, 15, 17, 18, 20, 22, 23, 25, 26, 28, 29, 30, 32, 33, 34, 35, 36,
    37, 38, 39, 40, 41, 42, 43, 43, 44, 45, 46, 47, 47, 48, 49, 49, 50, 51, 51, 52, 53, 53,
    54, 54, 55, 56, 56, 57, 57, 58, 58, 59, 59, 60, 60, 61, 61, 62, 62, 63, 63, 63};

void opl_write(uint8_t reg, uint8_t value);
void opl_reset();

// The F-number of a note; notes outside 1..12 (0 on a channel that has had no note yet, or
// 13..15 from a broken module) take the lowest F-number of the block, 342.
uint16_t note_fnum(uint8_t note);
uint16_t pitch_of(uint8_t note, uint8_t octave);
void write_pitch(int16_t value, uint8_t channel);

void note_on(std::span<const uint8_t> module, PlayerState& state, uint8_t channel);
void set_operator_levels(PlayerState& state, uint8_t channel);
void update_volume(std::span<const uint8_t> module, PlayerState& state, uint8_t channel);
