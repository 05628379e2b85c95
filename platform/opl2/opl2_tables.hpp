// The fixed data of the YM3812: its two ROMs (log-sine and exponent), the multiplier and
// key-scale level tables, the envelope's extra steps at high rates, and the tables the rules
// read them through (a waveform's log-sine values, the output for a log-sine value plus an
// attenuation, the envelope step of every rate in every sample). The ROM contents are
// computed once from their defining formulas; the rest are written out as the chip has them.
#pragma once

#include <array>
#include <cstddef>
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
// clang-format off
constexpr std::array<std::array<uint8_t, 4>, 4> eg_extra_step_table = {{
    {0, 0, 0, 0},
    {1, 0, 0, 0},
    {1, 0, 1, 0},
    {1, 1, 1, 0},
}};
// clang-format on

// ---- The tables the rules read --------------------------------------------------------------

constexpr uint16_t silent_logsin = 3072;  // any attenuation from here on gives magnitude 0
constexpr uint16_t negative_half = 8192;
// 8 x attenuation for an operator the mix leaves out: the output table holds zeros from
// here on, for both half-waves (no audible attenuation comes near it).
constexpr int muted = 2 * negative_half;

// One waveform: for each 10-bit phase the log-sine value, plus negative_half on the
// negative half-wave (the output is then the complement of the magnitude).
using WaveTable = std::array<uint16_t, 1024>;

// The envelope step ("shift", 0..3) of every rate (column RH * 4 + RL, or no_rate) for
// each combination of sample parity, the envelope counter's rank (1 + its lowest set bit,
// 0..13) and its low two bits. One flat array, pattern after pattern, parity outermost: an
// odd sample's pattern lies odd_sample_steps after the even one's of the same counter.
constexpr uint8_t no_rate = 64;  // step column that never steps (rate 0)
constexpr std::size_t step_columns = no_rate + 1;
constexpr int envelope_ranks = 14;
constexpr std::size_t odd_sample_steps = envelope_ranks * 4 * step_columns;
constexpr std::size_t step_pattern(int parity, int rank, int low) {
  return static_cast<std::size_t>(parity) * odd_sample_steps +
         static_cast<std::size_t>(rank * 4 + low) * step_columns;
}

struct Tables {
  std::array<WaveTable, 4> wave;
  // The output for a waveform entry plus 8 x attenuation: the magnitude from the exponent
  // ROM, complemented in the upper half (negative half-waves); zeros from `muted` on.
  std::array<int16_t, muted + negative_half + silent_logsin> output;
  std::array<uint8_t, 2 * odd_sample_steps> steps;
};

// Built before main; read without a guard in the sample loop.
extern const Tables tables;

}  // namespace opl2
