// The fixed data of the YM3812: its two ROMs (log-sine and exponent), the multiplier and
// key-scale level tables, and the envelope's extra steps at high rates. The ROM contents are
// computed once from their defining formulas; the rest are written out as the chip has them.
#pragma once

#include <array>
#include <cstdint>

namespace opl2 {

// Log-sine ROM: one quarter wave, -log2(sin) in 1/256 octave steps, 12 bits.
// Exponent ROM: (2^(i/256) - 1) * 1024, 10 bits.
const std::array<uint16_t, 256>& logsin_rom();
const std::array<uint16_t, 256>& exp_rom();

// The magnitude for an attenuation `a` (1/256 octave units): 0..4084, 0 for a >= 3072.
// Callers keep `a` below 8192.
int exp_of_attenuation(int a);

// MULT field -> twice the frequency multiplier (11, 13 and 15 repeat their neighbours).
constexpr std::array<uint8_t, 16> multiplier_x2_table = {1,  2,  4,  6,  8,  10, 12, 14,
                                                          16, 18, 20, 20, 24, 24, 30, 30};

// Key-scale level base by F-number bits 9..6, in 0.75 dB units.
constexpr std::array<uint8_t, 16> ksl_table = {0,  32, 40, 45, 48, 51, 53, 55,
                                                56, 58, 59, 60, 61, 62, 63, 64};

// KSL field -> right shift of the 6 dB/octave base (1 = 3 dB/oct, 2 = 1.5 dB/oct); field 0
// is handled as "no key-scale level" by the caller.
constexpr std::array<uint8_t, 4> ksl_shift_table = {0, 1, 2, 0};

// Extra envelope steps for rates 12 and up, by RL (rows) and envelope counter bits 1..0.
constexpr std::array<std::array<uint8_t, 4>, 4> eg_extra_step_table = {{
    {0, 0, 0, 0},
    {1, 0, 0, 0},
    {1, 0, 1, 0},
    {1, 1, 1, 0},
}};

}  // namespace opl2
