// The song's thirteen instruments, each operator's registers named field by field. The
// packer turns them into the eleven register bytes of each instrument record.
#pragma once

#include <array>

#include "data/song/song_packer.hpp"

namespace song {

// Rates, for judging the envelopes below: a decay or release rate of 5 falls about 37 dB a
// second, each step up doubles that (7: 150 dB/s, 9: 600 dB/s); an attack of 15 is instant,
// 13 takes under a millisecond, 5 about 0.2 s. Those are the figures of octaves 0 and 1; the
// chip runs the envelopes of higher octaves up to 1.75 times faster.
// `sustained` 0 makes a note die away on its release rate while still keyed, as plucked and
// struck sounds do; the player has no key-off, so every held sound is ended by the next note
// or by a set-volume 0.
// clang-format off
inline constexpr std::array<Instrument, 13> song_instruments{{
    // Bright at the attack, the modulator dying faster than the carrier, so eighths pluck.
    {.number = 1,
     .name = "Pluck bass",
     .modulator = {.multiple = 1, .total_level = 25, .attack = 15, .decay = 6, .sustain = 5,
                   .release = 5},
     .carrier = {.multiple = 1, .total_level = 0, .attack = 15, .decay = 5, .sustain = 2,
                 .release = 5},
     .feedback = 5,
     .connection = 0},
    // A sine thump with a short click from the modulator; the grid drops its pitch by
    // about an octave with a slide down during its row.
    {.number = 2,
     .name = "Kick drum",
     .modulator = {.multiple = 1, .total_level = 28, .attack = 15, .decay = 10, .sustain = 15,
                   .release = 10},
     .carrier = {.multiple = 1, .total_level = 0, .attack = 15, .decay = 7, .sustain = 15,
                 .release = 7},
     .feedback = 2,
     .connection = 0},
    // Feedback 7 turns the modulator to noise, which rattles the carrier: a short burst.
    {.number = 3,
     .name = "Snare drum",
     .modulator = {.multiple = 1, .total_level = 0, .attack = 15, .decay = 6, .sustain = 15,
                   .release = 6},
     .carrier = {.multiple = 2, .total_level = 0, .attack = 15, .decay = 7, .sustain = 15,
                 .release = 7},
     .feedback = 7,
     .connection = 0},
    // Noise at fifteen times the pitch, gone within a sixteenth.
    {.number = 4,
     .name = "Closed hi-hat",
     .modulator = {.multiple = 15, .total_level = 0, .attack = 15, .decay = 9, .sustain = 15,
                   .release = 9},
     .carrier = {.multiple = 15, .total_level = 8, .attack = 15, .decay = 9, .sustain = 15,
                 .release = 9},
     .feedback = 7,
     .connection = 0},
    // The same noise, ringing until the next hi-hat chokes it.
    {.number = 5,
     .name = "Open hi-hat",
     .modulator = {.multiple = 15, .total_level = 0, .attack = 15, .decay = 6, .sustain = 15,
                   .release = 6},
     .carrier = {.multiple = 15, .total_level = 8, .attack = 15, .decay = 6, .sustain = 15,
                 .release = 6},
     .feedback = 7,
     .connection = 0},
    // Soft FM with the octave in the modulator; it does not sustain, so the 3+3+2 stabs pulse.
    {.number = 6,
     .name = "Chord organ",
     .modulator = {.sustained = 1, .multiple = 2, .total_level = 34, .attack = 14, .decay = 4,
                   .sustain = 3, .release = 6},
     .carrier = {.multiple = 1, .total_level = 11, .attack = 14, .decay = 5, .sustain = 2,
                 .release = 4},
     .feedback = 3,
     .connection = 0},
    // A reedy, held tone with the chip's vibrato; rests come from set-volume 0.
    {.number = 7,
     .name = "Lead",
     .modulator = {.vibrato = 1, .sustained = 1, .multiple = 1, .total_level = 27,
                   .attack = 14, .decay = 3, .sustain = 3, .release = 5},
     .carrier = {.vibrato = 1, .sustained = 1, .multiple = 1, .total_level = 1, .attack = 13,
                 .decay = 3, .sustain = 2, .release = 5},
     .feedback = 5,
     .connection = 0},
    // A bell-like pluck (modulator at three times the pitch) for the sixteenth-note runs.
    {.number = 8,
     .name = "Arpeggio pluck",
     .modulator = {.multiple = 3, .total_level = 34, .attack = 15, .decay = 6, .sustain = 8,
                   .release = 6},
     .carrier = {.multiple = 1, .total_level = 11, .attack = 15, .decay = 6, .sustain = 6,
                 .release = 6},
     .feedback = 2,
     .connection = 0},
    // The lead, darker, for its delayed echo and the rising sweep.
    {.number = 9,
     .name = "Echo lead",
     .modulator = {.vibrato = 1, .sustained = 1, .multiple = 1, .total_level = 33,
                   .attack = 14, .decay = 3, .sustain = 3, .release = 5},
     .carrier = {.vibrato = 1, .sustained = 1, .multiple = 1, .total_level = 3, .attack = 13,
                 .decay = 3, .sustain = 2, .release = 5},
     .feedback = 3,
     .connection = 0},
    // The kick's shape higher up, for the fill down into the top of the loop.
    {.number = 10,
     .name = "Tom",
     .modulator = {.multiple = 1, .total_level = 36, .attack = 15, .decay = 9, .sustain = 15,
                   .release = 9},
     .carrier = {.multiple = 1, .total_level = 2, .attack = 15, .decay = 6, .sustain = 15,
                 .release = 6},
     .feedback = 3,
     .connection = 0},
    // Long noise with its partials spread by the carrier's multiple of 13.
    {.number = 11,
     .name = "Crash cymbal",
     .modulator = {.multiple = 15, .total_level = 0, .attack = 15, .decay = 4, .sustain = 15,
                   .release = 4},
     .carrier = {.multiple = 13, .total_level = 12, .attack = 15, .decay = 4, .sustain = 15,
                 .release = 4},
     .feedback = 7,
     .connection = 0},
    // A half-sine modulator at twice the pitch gives a hollow, square-like tone.
    {.number = 12,
     .name = "Square lead",
     .modulator = {.vibrato = 1, .sustained = 1, .multiple = 2, .total_level = 30,
                   .attack = 14, .decay = 3, .sustain = 4, .release = 5, .waveform = 1},
     .carrier = {.vibrato = 1, .sustained = 1, .multiple = 1, .total_level = 1, .attack = 13,
                 .decay = 3, .sustain = 2, .release = 5},
     .feedback = 4,
     .connection = 0},
    // Both operators sound (the carrier an octave up) and swell in slowly.
    {.number = 13,
     .name = "Soft pad",
     .modulator = {.vibrato = 1, .sustained = 1, .multiple = 1, .total_level = 15,
                   .attack = 6, .decay = 3, .sustain = 2, .release = 5},
     .carrier = {.vibrato = 1, .sustained = 1, .multiple = 2, .total_level = 17, .attack = 5,
                 .decay = 3, .sustain = 2, .release = 5},
     .feedback = 1,
     .connection = 1},
}};
// clang-format on

}  // namespace song
