// The chip's rules, each stated once: one function for each stage of an operator (envelope,
// phase, feedback, output) and of the chip (envelope clock, LFO steps, drum phases, noise,
// mix), and an operator's and a two-operator voice's sample made of them. The sample-by-
// sample model (opl2.cpp) and the block renderer (opl2_blocks.cpp) are both built from these.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/opl2/opl2.hpp"
#include "platform/opl2/opl2_tables.hpp"

namespace opl2 {

// ---- Layout -------------------------------------------------------------------------------

constexpr int modulator_of(int channel) { return 6 * (channel / 3) + channel % 3; }

// Register 01: WSE and the test bits the die acts on (bits 4 and 6 change nothing heard).
constexpr uint8_t test_zero_attenuation = 0x01;   // every operator's attenuation is 0
constexpr uint8_t test_timers_every_slot = 0x02;  // the timers step in each of the 18 slots
constexpr uint8_t test_phase_restart = 0x04;      // every accumulator restarts from 0 each sample
constexpr uint8_t test_lfos_every_sample = 0x08;  // tremolo and vibrato step every sample
constexpr uint8_t waveform_select_bit = 0x20;
constexpr uint8_t test_lfo_reset = 0x80;  // the LFOs held at 0, the noise held
constexpr uint8_t test_bits = 0x8F;       // the test bits above

// ---- Envelope -----------------------------------------------------------------------------

// Outside attack a level from here on snaps to max_level, and the operator is left out of
// the mix (it still modulates).
constexpr int off_level = 504;

// Envelope clock: an 18-bit counter (its wrap: Opl2::advance_envelope_counter()).
constexpr uint32_t envelope_counter_mask = (1u << 18) - 1;

// Envelope clock: the counter's rank, 1 + the index of its lowest set bit among the low 13,
// or 0 where those are all 0.
constexpr int envelope_rank(uint32_t counter) {
  return (counter & 8191) ? 1 + std::countr_zero(counter) : 0;
}

// Envelope clock: the step of every rate column in a sample of this parity, from the
// counter's rank and its low two bits.
inline const uint8_t* steps_for_counter(uint32_t counter, uint64_t parity) {
  return &tables.steps[step_pattern(static_cast<int>(parity & 1), envelope_rank(counter),
                                    static_cast<int>(counter & 3))];
}

// Envelope: the level climbs by 1, 2 or 4 for steps 1, 2 and 3 in decay, sustain and release.
constexpr std::array<uint8_t, 4> climb_table = {0, 1, 2, 4};
constexpr int climb_of_step(int shift) { return climb_table[shift]; }

// Envelope: an attack step moves the level toward 0 by ceil((level + 1) / 2^(4 - shift)).
constexpr int attack_climb(int level, int shift) { return shift ? ~level >> (4 - shift) : 0; }

// Envelope: the attenuation a level gives with `base` (total level, key-scale level and
// tremolo) added, clamped as on the die.
constexpr int attenuation_of(int level, int base) { return std::min(max_level, level + base); }

struct EnvelopeStep {
  int attenuation;  // used by this sample
  bool audible;     // counts in the mix
  bool event;       // key-on event this sample
};

// Envelope: the whole per-sample procedure of one operator's envelope generator. The
// attenuation this sample uses is formed before the step.
inline EnvelopeStep envelope(Operator& op, bool key, const uint8_t* steps, int base) {
  EnvelopeStep r;
  int old = op.level;
  r.attenuation = attenuation_of(old, base);
  r.event = key && op.state == EnvelopeState::release;
  r.audible = r.event || op.state == EnvelopeState::attack || old < off_level;

  int w = old, increment = 0;
  int shift = steps[op.rate_column[static_cast<int>(r.event ? EnvelopeState::attack : op.state)]];
  if (r.event) {
    if (op.attack_instant) w = 0;
  } else if (op.state != EnvelopeState::attack && old >= off_level) {
    w = max_level;  // snap to silence
  }
  switch (op.state) {
    case EnvelopeState::attack:
      if (old == 0)
        op.state = EnvelopeState::decay;
      else if (key && !op.attack_instant)
        increment = attack_climb(old, shift);
      break;
    case EnvelopeState::decay:
      if ((old >> 4) == op.sustain_target)
        op.state = EnvelopeState::sustain;
      else if (old < off_level)
        increment = climb_of_step(shift);
      break;
    default:
      if (old < off_level && !r.event) increment = climb_of_step(shift);
      break;
  }
  op.level = static_cast<uint16_t>((w + increment) & max_level);  // 9 bits, wraps
  if (r.event) op.state = EnvelopeState::attack;
  if (!key) op.state = EnvelopeState::release;
  return r;
}

// ---- Phase --------------------------------------------------------------------------------

constexpr uint32_t phase_mask = (1u << 19) - 1;  // the 19-bit accumulator

// Phase: the accumulator after `samples` steps (19 bits, wraps).
constexpr uint32_t advance_phase(uint32_t phase, uint32_t increment, uint32_t samples) {
  return (phase + increment * samples) & phase_mask;
}

// Phase: the waveform sees bits 18..9 of the accumulator.
constexpr uint32_t phase_of(uint32_t accumulator) { return (accumulator & phase_mask) >> 9; }

// Phase: the 10-bit phase this sample uses is the accumulator as it was; then a key-on
// event clears it, and the increment is added.
inline uint32_t phase(Operator& op, bool event) {
  uint32_t used = phase_of(op.phase);
  op.phase = advance_phase(event ? 0 : op.phase, op.increment, 1);
  return used;
}

// Phase through a run of samples: the first by the rule above (a key-on event clears the
// accumulator after it), the others in a line from there, one increment a sample (the
// 32-bit sum wraps at a multiple of 2^19, as advance_phase() does): next() gives the phase
// of sample 1, 2, ... in turn.
struct PhaseLine {
  uint32_t first, accumulator, increment;
  uint32_t next() {
    uint32_t used = phase_of(accumulator);
    accumulator += increment;
    return used;
  }
};

// The line of an operator's next n samples; the accumulator is left after them.
inline PhaseLine phase_line(Operator& op, bool event, std::size_t n) {
  PhaseLine line{phase(op, event), op.phase, op.increment};
  op.phase = advance_phase(line.accumulator, line.increment, static_cast<uint32_t>(n - 1));
  return line;
}

// ---- Feedback and output ------------------------------------------------------------------

// Feedback: a modulator's own phase input, from its last two outputs: their sum shifted right
// by 9 - FB, which is the sum times 2^(FB - 1) shifted right by 8 (the multiplier 0 for FB 0
// gives none; outputs are 13 bits, so the product fits).
constexpr int feedback(int newest, int older, int multiplier) {
  return ((newest + older) * multiplier) >> 8;
}

inline void remember_output(Operator& op, int out) {
  op.previous_output[1] = op.previous_output[0];
  op.previous_output[0] = static_cast<int16_t>(out);
}

// Output: the magnitude from the two ROMs for a phase (modulation included) and 8 x the
// attenuation, complemented on a negative half-wave.
inline int output(const WaveTable& wave, uint32_t phase, int attenuation8) {
  // Summed at the index's width, so that no extension lies between the two loads.
  return tables.output[static_cast<std::ptrdiff_t>(wave[phase & 1023]) + attenuation8];
}

// Output of an operator whose attenuation leaves every phase magnitude 0 (8 x attenuation
// from silent_logsin on, as at off_level): 0, complemented (-1) on a sine's negative half-wave.
constexpr int silent_output(int waveform, uint32_t phase) {
  return waveform == 0 && (phase & 512) ? -1 : 0;
}

// ---- LFOs ---------------------------------------------------------------------------------

// The LFO counter drives both: the tremolo steps after every sample at which it is 63 mod 64,
// the vibrato one sample before a tremolo step, after 1022 mod 1024.
constexpr uint32_t tremolo_period = 64, vibrato_period = 1024;
constexpr int tremolo_positions = 210, vibrato_positions = 8;

// The steps of each in the `n` samples from the one at which the counter is `t`.
constexpr uint64_t tremolo_steps_within(uint64_t t, uint64_t n) {
  return (t + n) / tremolo_period - t / tremolo_period;
}
constexpr uint64_t vibrato_steps_within(uint64_t t, uint64_t n) {
  return (t + n + 1) / vibrato_period - (t + 1) / vibrato_period;
}

// Samples from the one at which the counter is `t` up to the next step, that one included.
constexpr uint64_t samples_through_tremolo_step(uint64_t t) {
  return tremolo_period - t % tremolo_period;
}
constexpr uint64_t samples_through_vibrato_step(uint64_t t) {
  return vibrato_period - (t + 1) % vibrato_period;
}

// Tremolo: the attenuation at a position, a triangle 0..105..1 shifted down for the depth.
constexpr int tremolo_of(int position, bool deep) {
  int v = position < tremolo_positions / 2 ? position : tremolo_positions - position;
  return deep ? v >> 2 : v >> 4;
}

// Vibrato: the F-number offset at a position, from F-number bits 9..7.
constexpr int vibrato_offset(int fnum, int position, bool deep) {
  int r = fnum >> 7;
  int magnitude = (position & 3) == 0 ? 0 : (position & 1) ? r >> 1 : r;
  if (!deep) magnitude >>= 1;
  return position >= 4 ? -magnitude : magnitude;
}

// ---- Rhythm mode --------------------------------------------------------------------------

// Drum phases: hi-hat, snare and cymbal replace their operator's phase with bits of
// operators 13 and 17 (`h`, `t`, 10-bit phases) and a noise bit.
constexpr int bit(uint32_t v, int b) { return static_cast<int>((v >> b) & 1); }
constexpr int drum_mix_bit(uint32_t h, uint32_t t) {
  return (bit(h, 2) ^ bit(h, 7)) | (bit(h, 3) ^ bit(t, 5)) | (bit(t, 3) ^ bit(t, 5));
}
constexpr int hihat_phase(uint32_t h, uint32_t t, int noise) {
  int x = drum_mix_bit(h, t);
  return 512 * x + ((x ^ noise) ? 0xD0 : 0x34);
}
constexpr int snare_phase(uint32_t h, int noise) {
  return 512 * bit(h, 8) + 256 * (bit(h, 8) ^ noise);
}
constexpr int cymbal_phase(uint32_t h, uint32_t t) { return 512 * drum_mix_bit(h, t) + 0x100; }

// Every drum is counted twice in the mix.
constexpr int drum_in_mix(int output) { return 2 * output; }

// Noise: the 23-bit register shifts right, taking bit 0 xor bit 14 in at bit 22; `steps`
// steps at once, nine at a time (the nine new bits all come from unshifted bits).
constexpr uint64_t noise_period = (1u << 23) - 1;  // it runs through every nonzero state
constexpr int noise_steps_per_sample = 18;         // one per operator slot
constexpr uint32_t step_noise(uint32_t noise, uint64_t steps) {
  for (; steps >= 9; steps -= 9) noise = (noise >> 9) | (((noise ^ (noise >> 14)) & 0x1FF) << 14);
  for (; steps; --steps) noise = (noise >> 1) | (((noise ^ (noise >> 14)) & 1) << 22);
  return noise;
}

// ---- One sample ---------------------------------------------------------------------------

// The mix: the sum of the channels, clamped to 16 bits.
constexpr int16_t clamp_mix(int mix) {
  return static_cast<int16_t>(std::clamp(mix, -32768, 32767));
}

// What every operator of one sample shares.
struct SampleContext {
  const uint8_t* steps;  // envelope step of each rate column
  int tremolo;           // tremolo attenuation
  bool pulse;            // CSM key-on pulse
  uint8_t test = 0;      // register 01
};

struct OperatorSample {
  int output;
  bool audible;  // counts in the mix (an operator whose envelope is off adds 0, not -1)
};

// One operator, one sample: envelope, phase, output. `input` is the phase modulation, or
// with `drum_phase` the whole phase of a hi-hat, snare or cymbal.
[[gnu::always_inline]] inline OperatorSample operator_sample(Operator& op, int input,
                                                             bool drum_phase,
                                                             const SampleContext& x) {
  EnvelopeStep e =
      envelope(op, op.key | x.pulse, x.steps, op.base_attenuation + (x.tremolo & op.tremolo_mask));
  if (x.test & test_zero_attenuation) e.attenuation = 0;
  uint32_t used = phase(op, e.event || (x.test & test_phase_restart));
  int out = output(tables.wave[op.waveform], drum_phase ? input : used + input, 8 * e.attenuation);
  return {out, e.audible};
}

struct VoiceSample {
  OperatorSample modulator, carrier;
};

// A two-operator voice, one sample: the modulator with its feedback, then the carrier,
// modulated by it (FM) or beside it (additive).
[[gnu::always_inline]] inline VoiceSample voice_sample(Operator& m, Operator& k, const Channel& c,
                                                       const SampleContext& x) {
  OperatorSample mo = operator_sample(
      m, feedback(m.previous_output[0], m.previous_output[1], c.feedback_multiplier), false, x);
  remember_output(m, mo.output);
  return {mo, operator_sample(k, c.additive ? 0 : mo.output, false, x)};
}

}  // namespace opl2
