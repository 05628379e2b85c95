// The YM3812, sample by sample: the chip's rules, one function for each stage of an operator
// (envelope, phase, feedback, output) and of the chip (envelope clock, drum phases, noise);
// one sample of the chip as a line of those stages; and the block renderer, which runs the
// same functions over many samples at once where the chip's state allows it.
#include "platform/opl2/opl2.hpp"

#include <algorithm>
#include <bit>

#include "platform/opl2/opl2_tables.hpp"

namespace opl2 {
namespace {

constexpr uint32_t phase_mask = (1u << 19) - 1;
constexpr uint8_t no_rate = 64;           // step column that never steps (rate 0)
constexpr uint16_t silent_logsin = 3072;  // any attenuation from here on gives magnitude 0
constexpr uint16_t negative_half = 8192;
// 8 x attenuation for an operator the mix leaves out: the output table holds zeros from
// here on, for both half-waves (no audible attenuation comes near it).
constexpr int muted = 2 * negative_half;
constexpr std::size_t max_block = 256;
constexpr uint64_t tremolo_period = 64;  // the tremolo steps after every sample 63 mod 64

// Register 01: WSE and the test bits the die acts on (bits 4 and 6 change nothing heard).
constexpr uint8_t test_zero_attenuation = 0x01;   // every operator's attenuation is 0
constexpr uint8_t test_timers_every_slot = 0x02;  // the timers step in each of the 18 slots
constexpr uint8_t test_phase_restart = 0x04;      // every accumulator restarts from 0 each sample
constexpr uint8_t test_lfos_every_sample = 0x08;  // tremolo and vibrato step every sample
constexpr uint8_t waveform_select_bit = 0x20;
constexpr uint8_t test_lfo_reset = 0x80;          // the LFOs held at 0, the noise held
constexpr uint8_t test_bits = 0x8F;               // the test bits above

// The tremolo's steps between sample `first` and sample `first + i`.
int tremolo_steps_within(uint64_t first, std::size_t i) {
  return static_cast<int>((first + i) / tremolo_period - first / tremolo_period);
}

// One waveform: for each 10-bit phase the log-sine value, plus negative_half on the
// negative half-wave (the output is then the complement of the magnitude).
using WaveTable = std::array<uint16_t, 1024>;

// The envelope step ("shift", 0..3) of every rate (column RH * 4 + RL, or no_rate) for
// each combination of sample parity, the envelope counter's lowest set bit and its low
// two bits.
// One flat array, pattern after pattern, parity outermost: an odd sample's pattern lies
// odd_sample_steps after the even one's of the same counter.
constexpr std::size_t step_columns = 65;
constexpr std::size_t odd_sample_steps = 14 * 4 * step_columns;
using StepPatterns = std::array<uint8_t, 2 * odd_sample_steps>;
constexpr std::size_t step_pattern(int parity, int a, int low) {
  return static_cast<std::size_t>(parity) * odd_sample_steps + static_cast<std::size_t>(a * 4 + low) * step_columns;
}

struct Tables {
  std::array<WaveTable, 4> wave;
  // The output for a waveform entry plus 8 x attenuation: the magnitude from the exponent
  // ROM, complemented in the upper half (negative half-waves); zeros from `muted` on.
  std::array<int16_t, muted + negative_half + silent_logsin> output;
  StepPatterns steps;
};

Tables make_tables() {
  Tables t{};
  const auto& logsin = logsin_rom();
  for (int p = 0; p < 1024; ++p) {
    int q = p & 255;
    bool quarter = p & 256, half = p & 512;
    uint16_t mirrored = logsin[quarter ? 255 - q : q];
    t.wave[0][p] = static_cast<uint16_t>(mirrored | (half ? negative_half : 0));
    t.wave[1][p] = half ? silent_logsin : mirrored;
    t.wave[2][p] = mirrored;
    t.wave[3][p] = quarter ? silent_logsin : logsin[q];
  }
  for (int a = 0; a < negative_half; ++a) {
    int magnitude = exp_of_attenuation(std::min(a, 3071 + 256));  // 0 from 3072 on
    t.output[a] = static_cast<int16_t>(magnitude);
    t.output[negative_half + a] = static_cast<int16_t>(~magnitude);
  }
  for (int parity = 0; parity < 2; ++parity)
    for (int a = 0; a < 14; ++a)
      for (int low = 0; low < 4; ++low)
        for (int column = 0; column < 64; ++column) {
          int rh = column >> 2, rl = column & 3, s = 0;
          if (rh <= 11) {
            int sum = rh + a;
            bool step = sum == 12 || (sum == 13 && (rl & 2)) || (sum == 14 && (rl & 1));
            s = (parity && step) ? 1 : 0;
          } else {
            s = std::min(3, rh - 12 + eg_extra_step_table[rl][low]);
            if (s == 0) s = parity;
          }
          t.steps[step_pattern(parity, a, low) + column] = static_cast<uint8_t>(s);
        }
  return t;
}

// Built before main; read without a guard in the sample loop.
const Tables tables = make_tables();

constexpr int modulator_of(int channel) { return 6 * (channel / 3) + channel % 3; }

// Operator of a register offset (0x00-0x15), or -1 where the offset addresses nothing.
int operator_of_offset(uint8_t offset) {
  int group = offset >> 3, within = offset & 7;
  if (group > 2 || within > 5) return -1;
  return group * 6 + within;
}

// Register C0-C8: bits 3..1 FB -> the right shift of the summed outputs, 0 for none.
uint8_t feedback_shift_of(uint8_t value) {
  int fb = (value >> 1) & 7;
  return static_cast<uint8_t>(fb ? 9 - fb : 0);
}

// Channel register nibble -> channel; 9..B and E..F alias channels 0..2 on the die.
constexpr std::array<int8_t, 16> channel_of_nibble = {0, 1, 2, 3, 4, 5, 6, 7,
                                                      8, 0, 1, 2, -1, -1, 0, 1};

int vibrato_offset(int fnum, int position, bool deep) {
  int r = fnum >> 7;
  int magnitude = (position & 3) == 0 ? 0 : (position & 1) ? r >> 1 : r;
  if (!deep) magnitude >>= 1;
  return position >= 4 ? -magnitude : magnitude;
}

// ---- The chip's rules ---------------------------------------------------------------------

// Envelope clock: the step of every rate column in a sample of this parity, from the
// counter's lowest set bit (of its low 13) and its low two bits.
const uint8_t* steps_for_counter(uint32_t counter, uint64_t parity) {
  int a = (counter & 8191) ? 1 + std::countr_zero(counter) : 0;
  return &tables.steps[step_pattern(static_cast<int>(parity & 1), a, static_cast<int>(counter & 3))];
}

// Envelope: the level climbs by 1, 2 or 4 for steps 1, 2 and 3 in decay, sustain and release.
constexpr std::array<uint8_t, 4> climb_table = {0, 1, 2, 4};
constexpr int climb_of_step(int shift) { return climb_table[shift]; }

// Envelope: an attack step moves the level toward 0 by ceil((level + 1) / 2^(4 - shift)).
constexpr int attack_climb(int level, int shift) { return shift ? ~level >> (4 - shift) : 0; }

struct EnvelopeStep {
  int attenuation;  // used by this sample
  bool audible;     // counts in the mix
  bool event;       // key-on event this sample
};

// Envelope: the whole per-sample procedure of one operator's envelope generator. The
// attenuation this sample uses is formed before the step.
EnvelopeStep envelope(Operator& op, bool key, const uint8_t* steps, int base) {
  EnvelopeStep r;
  int old = op.level;
  r.attenuation = std::min(511, old + base);  // clamped as on the die
  r.event = key && op.state == EnvelopeState::release;
  r.audible = r.event || op.state == EnvelopeState::attack || old < 504;

  int w = old, increment = 0;
  int shift = steps[op.rate_column[static_cast<int>(r.event ? EnvelopeState::attack : op.state)]];
  if (r.event) {
    if (op.attack_instant) w = 0;
  } else if (op.state != EnvelopeState::attack && old >= 504) {
    w = 511;  // snap to silence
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
      else if (old < 504)
        increment = climb_of_step(shift);
      break;
    default:
      if (old < 504 && !r.event) increment = climb_of_step(shift);
      break;
  }
  op.level = static_cast<uint16_t>((w + increment) & 511);  // 9 bits, wraps
  if (r.event) op.state = EnvelopeState::attack;
  if (!key) op.state = EnvelopeState::release;
  return r;
}

// Phase: the accumulator after `samples` steps (19 bits, wraps).
constexpr uint32_t advance_phase(uint32_t phase, uint32_t increment, uint32_t samples) {
  return (phase + increment * samples) & phase_mask;
}

// Phase: the waveform sees bits 18..9 of the accumulator.
constexpr uint32_t phase_of(uint32_t accumulator) { return (accumulator & phase_mask) >> 9; }

// Phase: the 10-bit phase this sample uses is the accumulator as it was; then a key-on
// event clears it, and the increment is added.
uint32_t phase(Operator& op, bool event) {
  uint32_t used = phase_of(op.phase);
  op.phase = advance_phase(event ? 0 : op.phase, op.increment, 1);
  return used;
}

// Feedback: a modulator's own phase input, from its last two outputs.
int feedback(int newest, int older, int shift) { return shift ? (newest + older) >> shift : 0; }

void remember_output(Operator& op, int out) {
  op.previous_output[1] = op.previous_output[0];
  op.previous_output[0] = static_cast<int16_t>(out);
}

// Output: the magnitude from the two ROMs for a phase (modulation included) and 8 x the
// attenuation, complemented on a negative half-wave.
int output(const WaveTable& wave, uint32_t phase, int attenuation8) {
  // Summed at the index's width, so that no extension lies between the two loads.
  return tables.output[static_cast<std::ptrdiff_t>(wave[phase & 1023]) + attenuation8];
}

// Drum phases: hi-hat, snare and cymbal replace their operator's phase with bits of
// operators 13 and 17 (`h`, `t`, 10-bit phases) and a noise bit.
int bit(uint32_t v, int b) { return static_cast<int>((v >> b) & 1); }
int drum_mix_bit(uint32_t h, uint32_t t) {
  return (bit(h, 2) ^ bit(h, 7)) | (bit(h, 3) ^ bit(t, 5)) | (bit(t, 3) ^ bit(t, 5));
}
int hihat_phase(uint32_t h, uint32_t t, int noise) {
  int x = drum_mix_bit(h, t);
  return 512 * x + ((x ^ noise) ? 0xD0 : 0x34);
}
int snare_phase(uint32_t h, int noise) { return 512 * bit(h, 8) + 256 * (bit(h, 8) ^ noise); }
int cymbal_phase(uint32_t h, uint32_t t) { return 512 * drum_mix_bit(h, t) + 0x100; }

// Noise: the 23-bit register shifts right, taking bit 0 xor bit 14 in at bit 22; `steps`
// steps at once, nine at a time (the nine new bits all come from unshifted bits).
constexpr uint64_t noise_period = (1u << 23) - 1;  // it runs through every nonzero state
uint32_t step_noise(uint32_t noise, uint64_t steps) {
  for (; steps >= 9; steps -= 9) noise = (noise >> 9) | (((noise ^ (noise >> 14)) & 0x1FF) << 14);
  for (; steps; --steps) noise = (noise >> 1) | (((noise ^ (noise >> 14)) & 1) << 22);
  return noise;
}
constexpr int noise_steps_per_sample = 18;  // one per operator slot

// The mix: the sum of the channels, clamped to 16 bits.
int16_t clamp_mix(int mix) { return static_cast<int16_t>(std::clamp(mix, -32768, 32767)); }

}  // namespace

// What every operator of one sample shares.
struct SampleContext {
  const uint8_t* steps;  // envelope step of each rate column
  int tremolo;           // tremolo attenuation
  bool pulse;            // CSM key-on pulse
  uint8_t test = 0;      // register 01
};

namespace {

struct OperatorSample {
  int output;
  bool audible;  // counts in the mix (an operator whose envelope is off adds 0, not -1)
};

// One operator, one sample: envelope, phase, output. `input` is the phase modulation, or
// with `drum_phase` the whole phase of a hi-hat, snare or cymbal.
[[gnu::always_inline]] inline OperatorSample operator_sample(Operator& op, int input, bool drum_phase,
                                                          const SampleContext& x) {
  EnvelopeStep e = envelope(op, op.key | x.pulse, x.steps,
                            op.base_attenuation + (x.tremolo & op.tremolo_mask));
  if (x.test & test_zero_attenuation) e.attenuation = 0;
  uint32_t used = phase(op, e.event || (x.test & test_phase_restart));
  int out = output(tables.wave[op.waveform], drum_phase ? input : used + input, 8 * e.attenuation);
  return {out, e.audible};
}

}  // namespace

// ---- Register writes ----------------------------------------------------------------------

void Opl2::write(uint8_t reg, uint8_t value) { write_at(sample_count_, reg, value); }

void Opl2::write_at(uint64_t sample, uint8_t reg, uint8_t value) {
  if (queue_head_ == queue_.size()) {
    queue_.clear();
    queue_head_ = 0;
    if (sample <= sample_count_) {
      apply(reg, value);
      return;
    }
  }
  // Never before a write queued earlier: they take effect in the order they were made.
  if (!queue_.empty()) sample = std::max(sample, queue_.back().sample);
  queue_.push_back({std::max(sample, sample_count_), reg, value});
  if (reg == 0x04) ++queued_timer_controls_;
}

void Opl2::apply_due_writes() {
  for (; queue_head_ < queue_.size() && queue_[queue_head_].sample <= sample_count_; ++queue_head_) {
    const TimedWrite& w = queue_[queue_head_];
    if (w.reg == 0x04) --queued_timer_controls_;  // ends blocks: only ever applied here
    apply(w.reg, w.value);
  }
  see_feedback_early();
}

// On the die a feedback change of channels 6-8 that leaves the connection at 0 is heard in
// the sample it is stamped with, although those channels' carriers reach the mix a sample
// late: the modulator takes the new feedback a sample early, from the queued write.
void Opl2::see_feedback_early() {
  std::array<uint8_t, 3> additive = {channels_[6].additive, channels_[7].additive, channels_[8].additive};
  for (std::size_t q = queue_head_; q < queue_.size() && queue_[q].sample == sample_count_ + 1; ++q) {
    const TimedWrite& w = queue_[q];
    if (w.reg < 0xC6 || w.reg > 0xC8) continue;
    const int c = w.reg - 0xC6;
    if (!additive[c] && !(w.value & 1)) channels_[6 + c].feedback_shift = feedback_shift_of(w.value);
    additive[c] = w.value & 1;
  }
}

// The channel whose state alone a write changes, or -1 where it changes more, or what the
// block loops hold for a whole block (feedback, connection, waveforms, the drums): such a
// write ends a block.
int Opl2::channel_of_write(uint8_t reg) const {
  int channel = -1;
  switch (reg & 0xE0) {
    case 0x20: case 0x40: case 0x60: case 0x80: {
      int op = operator_of_offset(reg & 0x1F);
      if (op >= 0) channel = 3 * (op / 6) + op % 3;
      break;
    }
    case 0xA0:
      if (reg != 0xBD) channel = channel_of_nibble[reg & 0x0F];
      break;
    default: break;
  }
  if (channel >= 6 && (rhythm_ & 0x20)) return -1;
  return channel;
}

void Opl2::apply(uint8_t reg, uint8_t value) {
  switch (reg & 0xE0) {
    case 0x00:
      switch (reg) {
        case 0x01: write_test_register(value); break;
        case 0x02: timer_preset_[0] = value; break;
        case 0x03: timer_preset_[1] = value; break;
        case 0x04: write_timer_control(value); break;
        case 0x08: {
          csm_ = value & 0x80;
          bool nts = value & 0x40;
          if (nts != note_select_) {
            note_select_ = nts;
            for (Operator& op : operators_) update_rates(op);
          }
          break;
        }
        default: break;
      }
      break;
    case 0x20: case 0x40: case 0x60: case 0x80: case 0xE0: {
      int op = operator_of_offset(reg & 0x1F);
      if (op >= 0) write_operator_register(op, reg & 0xE0, value);
      break;
    }
    case 0xA0:
      if (reg == 0xBD) {
        write_rhythm(value);
      } else {
        int channel = channel_of_nibble[reg & 0x0F];
        if (channel >= 0) write_channel_register(channel, reg & 0xF0, value);
      }
      break;
    case 0xC0:
      if (reg < 0xD0) {
        int channel = channel_of_nibble[reg & 0x0F];
        if (channel >= 0) write_channel_register(channel, 0xC0, value);
      }
      break;
  }
}

void Opl2::write_operator_register(int index, uint8_t base, uint8_t value) {
  Operator& s = operators_[index];
  switch (base) {
    case 0x20:
      s.tremolo_mask = (value & 0x80) ? 0xFF : 0;
      s.vibrato = (value >> 6) & 1;
      s.sustain_hold = (value >> 5) & 1;
      s.ksr = (value >> 4) & 1;
      s.multiplier_x2 = multiplier_x2_table[value & 0x0F];
      update_increment(s);
      update_rates(s);
      break;
    case 0x40:
      s.ksl = value >> 6;
      s.tl = value & 0x3F;
      update_attenuation(s);
      break;
    case 0x60:
      s.ar = value >> 4;
      s.dr = value & 0x0F;
      update_rates(s);
      break;
    case 0x80: {
      int sl = value >> 4;
      s.sustain_target = static_cast<uint8_t>(sl == 15 ? 31 : sl);
      s.rr = value & 0x0F;
      update_rates(s);
      break;
    }
    case 0xE0:
      // Without WSE the write is lost; the stored waveform stays in use.
      if (waveform_select_) s.waveform = value & 3;
      break;
  }
}

void Opl2::write_channel_register(int index, uint8_t base, uint8_t value) {
  Channel& c = channels_[index];
  if (base == 0xC0) {
    c.feedback_shift = feedback_shift_of(value);
    c.additive = value & 1;
    return;
  }
  if (base == 0xA0) {
    c.fnum = static_cast<uint16_t>((c.fnum & 0x300) | value);
  } else {
    c.fnum = static_cast<uint16_t>((c.fnum & 0xFF) | ((value & 3) << 8));
    c.block = (value >> 2) & 7;
    c.key = (value >> 5) & 1;
  }
  int m = modulator_of(index);
  see_channel(operators_[m + 3], c);
  // On the die the modulators of channels 0-2 read the channel registers one sample later.
  if (index < 3)
    modulator_view_pending_ |= static_cast<uint16_t>(1u << index);
  else
    see_channel(operators_[m], c);
}

void Opl2::write_test_register(uint8_t value) {
  test_register_ = value;
  waveform_select_ = value & waveform_select_bit;
  if (value & test_lfo_reset) {
    // The LFOs start again from 0 in this very sample; the write reaches operator 0's phase
    // step a sample later than the others'.
    lfo_held_ = true;
    lfo_counter_ = 0;
    tremolo_position_ = 0;
    vibrato_position_ = 0;
    for (int op = 1; op < 18; ++op) update_increment(operators_[op]);
    operator0_vibrato_pending_ = true;
  }
}

void Opl2::write_timer_control(uint8_t value) {
  if (value & 0x80) {  // IRQ reset: the rest of the byte is ignored
    timer_flag_[0] = timer_flag_[1] = false;
    return;
  }
  for (int t = 0; t < 2; ++t) {
    timer_masked_[t] = value & (0x40 >> t);
    if (timer_masked_[t]) timer_flag_[t] = false;
    bool start = value & (1 << t);
    if (start && !timer_running_[t]) {
      timer_counter_[t] = timer_preset_[t];
      timer_starting_[t] = true;
    }
    if (!start) timer_counter_[t] = 0;
    timer_running_[t] = start;
  }
}

void Opl2::write_rhythm(uint8_t value) {
  uint8_t changed = rhythm_ ^ value;
  rhythm_ = value;
  if (changed & 0x40)
    for (Operator& op : operators_) update_increment(op);
  bool on = value & 0x20;
  // Drum key bits: BD keys both operators of channel 6, the others one operator each.
  constexpr std::array<std::pair<int, int>, 6> drum_operators = {
      {{12, 4}, {15, 4}, {16, 3}, {14, 2}, {17, 1}, {13, 0}}};
  for (auto [index, bit] : drum_operators) {
    Operator& op = operators_[index];
    op.drum_key = on ? (value >> bit) & 1 : 0;
    op.key = op.channel_key | op.drum_key;
  }
}

// ---- Values derived from the registers ------------------------------------------------------

void Opl2::see_channel(Operator& s, const Channel& c) {
  s.fnum = c.fnum;
  s.block = c.block;
  s.channel_key = c.key;
  update_increment(s);
  update_attenuation(s);
  update_rates(s);
  s.key = s.channel_key | s.drum_key;
}

void Opl2::update_increment(Operator& s) {
  int f = s.fnum;
  if (s.vibrato) f += vibrato_offset(s.fnum, vibrato_position_, rhythm_ & 0x40);
  // Both truncations are the chip's.
  s.increment = static_cast<uint32_t>((((f << s.block) >> 1) * s.multiplier_x2) >> 1);
}

void Opl2::update_attenuation(Operator& s) {
  int ksl = 0;
  if (s.ksl) {
    int base = std::max(0, 4 * ksl_table[s.fnum >> 6] - 32 * (8 - s.block));
    ksl = base >> ksl_shift_table[s.ksl];
  }
  s.base_attenuation = static_cast<uint16_t>(4 * s.tl + ksl);
}

void Opl2::update_rates(Operator& s) {
  int nb = note_select_ ? (s.fnum >> 8) & 1 : (s.fnum >> 9) & 1;
  int key_scale = 2 * s.block + nb;
  int k = s.ksr ? key_scale : key_scale >> 2;
  auto column = [k](int rate) -> uint8_t {
    if (rate == 0) return no_rate;  // rate 0 never steps, whatever the key scaling
    int rh = std::min(15, rate + (k >> 2));
    return static_cast<uint8_t>(rh * 4 + (k & 3));
  };
  s.rate_column[static_cast<int>(EnvelopeState::attack)] = column(s.ar);
  s.rate_column[static_cast<int>(EnvelopeState::decay)] = column(s.dr);
  s.rate_column[static_cast<int>(EnvelopeState::sustain)] = s.sustain_hold ? no_rate : column(s.rr);
  s.rate_column[static_cast<int>(EnvelopeState::release)] = column(s.rr);
  s.attack_instant = s.ar != 0 && s.ar + (k >> 2) >= 15;
}

// ---- One sample ---------------------------------------------------------------------------

// The envelope clock for `sample`: the counter advances at the start of every even sample
// from 2 on.
const uint8_t* Opl2::envelope_steps(uint64_t sample) {
  if ((sample & 1) == 0 && sample >= 2) advance_envelope_counter();
  return steps_for_counter(envelope_counter_, sample);
}

void Opl2::advance_envelope_counter() {
  // 18 bits; the carry out of the top bit comes back one advance later as an extra count.
  envelope_counter_ = (envelope_counter_ + 1 + envelope_carry_) & 0x3FFFF;
  envelope_carry_ = envelope_counter_ == 0;
}

SampleContext Opl2::start_sample() {
  return {envelope_steps(sample_count_), tremolo_attenuation(), csm_pulse_, test_register_};
}

int Opl2::tremolo_attenuation(int steps_ahead) const {
  // The depth bit acts at once, as a total-level change does.
  const int position = (tremolo_position_ + steps_ahead) % 210;
  int v = position < 105 ? position : 210 - position;
  return (rhythm_ & 0x80) ? v >> 2 : v >> 4;
}

// A melodic channel: the modulator with its feedback, then the carrier, modulated by it
// (FM) or beside it (additive). Channel 6-8 carriers reach the mix a sample late.
void Opl2::channel_sample(int ch, const SampleContext& x, int& mix, int& late_mix) {
  const Channel& c = channels_[ch];
  Operator& m = operators_[modulator_of(ch)];
  Operator& k = operators_[modulator_of(ch) + 3];
  OperatorSample mo = operator_sample(
      m, feedback(m.previous_output[0], m.previous_output[1], c.feedback_shift), false, x);
  remember_output(m, mo.output);
  OperatorSample ko = operator_sample(k, c.additive ? 0 : mo.output, false, x);
  if (c.additive && mo.audible) mix += mo.output;
  if (ko.audible) (ch < 6 ? mix : late_mix) += ko.output;
}

// Rhythm mode: channels 6-8 as five drums, each counted twice in the mix. The noise must
// stand at the start of this sample.
void Opl2::drums_sample(const SampleContext& x, int& mix, int& late_mix) {
  // Bass drum: a two-operator voice whose modulator is never heard.
  const Channel& bd = channels_[6];
  Operator& bm = operators_[12];
  OperatorSample mo = operator_sample(
      bm, feedback(bm.previous_output[0], bm.previous_output[1], bd.feedback_shift), false, x);
  remember_output(bm, mo.output);
  OperatorSample bc = operator_sample(operators_[15], bd.additive ? 0 : mo.output, false, x);
  if (bc.audible) late_mix += 2 * bc.output;

  // Each of operators 13 and 17 reads the other's phase as that one last used it: the
  // hi-hat (13) sees 17's phase of the previous sample, the cymbal (17) 13's of this one.
  // The noise steps once per slot from slot 0 on, so slot k reads bit k of the register as
  // it stood at the start of the sample.
  uint32_t h = phase_of(operators_[13].phase), t = phase_of(operators_[17].phase);
  OperatorSample hh =
      operator_sample(operators_[13], hihat_phase(h, cymbal_phase_used_, bit(noise_, 13)), true, x);
  if (hh.audible) mix += 2 * hh.output;
  OperatorSample tom = operator_sample(operators_[14], 0, false, x);
  if (tom.audible) mix += 2 * tom.output;
  OperatorSample sd = operator_sample(operators_[16], snare_phase(h, bit(noise_, 16)), true, x);
  if (sd.audible) late_mix += 2 * sd.output;
  OperatorSample tc = operator_sample(operators_[17], cymbal_phase(h, t), true, x);
  if (tc.audible) late_mix += 2 * tc.output;
  cymbal_phase_used_ = t;
  if (!lfo_held_) noise_ = step_noise(noise_, noise_steps_per_sample);
}

// Only the drums read the noise, so it is brought up to date when they sound: 18 steps a
// sample since sample 0, where it held 1.
void Opl2::catch_up_noise() {
  uint64_t samples = (sample_count_ - noise_sample_) % noise_period;
  noise_ = step_noise(noise_, (noise_steps_per_sample * samples) % noise_period);
  noise_sample_ = sample_count_;
}

// The chip's sample as the die computes it, stage by stage.
int16_t Opl2::render_sample() {
  SampleContext x = start_sample();
  int mix = delayed_carriers_, late_mix = 0;
  bool rhythm = rhythm_ & 0x20;
  for (int ch = 0; ch < (rhythm ? 6 : 9); ++ch) channel_sample(ch, x, mix, late_mix);
  if (rhythm) {
    catch_up_noise();
    drums_sample(x, mix, late_mix);
    ++noise_sample_;
  }
  delayed_carriers_ = late_mix;
  end_of_samples(1);
  return clamp_mix(mix);
}

void Opl2::generate_sample_by_sample(int16_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    apply_due_writes();
    out[i] = render_sample();
  }
}

// ---- Blocks of samples --------------------------------------------------------------------
//
// A block is a run of samples within which nothing global changes: no LFO steps, no CSM
// pulse falls, no channel 0-2 modulator is still to see a write at its start, and the only
// register writes are ones that change a single melodic channel's pitch, key or envelope
// (channel_of_write()). Outside rhythm mode the channels do not see each other, so each one
// goes through the whole block a stage at a time: envelopes and phases in runs between its
// own writes (a key-on event can only fall on a run's first sample), then modulators, then
// carriers.

// The envelope clock through a block, and for each rate column the sum of its climbs from
// the block's first sample (worked out when an operator first asks for that column).
using BlockSteps = std::array<const uint8_t*, max_block>;

struct BlockEnvelope {
  BlockSteps steps;
  std::size_t n = 0;
  uint32_t key = 0;
  std::array<bool, step_columns> built{};
  std::array<std::array<int16_t, max_block + 1>, step_columns> climb;  // at most 4 x 256

  const int16_t* climbs(int column) {
    auto& c = climb[column];
    if (!built[column]) {
      c[0] = 0;
      for (std::size_t i = 0; i < n; ++i)
        c[i + 1] = static_cast<int16_t>(c[i] + climb_of_step(steps[i][column]));
      built[column] = true;
    }
    return c.data();
  }
};

namespace {

// The sums depend on nothing but the envelope clock's steps through the block, and full
// blocks repeat those from one to the next but for a sample or two (the counter's lowest
// set bit), so the last few full blocks' steps and sums are kept under a key that tells
// them apart (0 for a block whose steps are not kept). `found` tells whether its steps
// are there already.
BlockEnvelope& block_envelope(uint32_t key, bool& found) {
  constexpr std::size_t kept = 8;  // the lowest set bit takes about that many values
  thread_local std::array<BlockEnvelope, kept> full;
  thread_local std::array<uint64_t, kept> last_use{};  // the one longest unused makes room
  thread_local uint64_t uses = 0;
  thread_local BlockEnvelope other;
  found = false;
  if (key == 0) return other;
  ++uses;
  for (std::size_t k = 0; k < kept; ++k)
    if (full[k].key == key) {
      last_use[k] = uses;
      found = true;
      return full[k];
    }
  std::size_t k = static_cast<std::size_t>(std::min_element(last_use.begin(), last_use.end()) - last_use.begin());
  last_use[k] = uses;
  full[k].key = key;
  return full[k];
}

enum class Heard : uint8_t { never, always, sometimes };

// The envelope of one operator through samples [first, end) of a block: 8 x the attenuation
// of each sample, and -1 where it counts in the mix, 0 where not. `event` tells whether a
// key-on event fell on the first of them. Where the envelope rests (held, or off) the values are filled in; where
// it only climbs (decay, sustain or release, with the key as they need it) the level follows
// the block's climb sums for its rate, as long as no sample reaches a level at which the
// rule does something else (the snap to silence at 504, the end of decay); everything else
// goes through envelope() sample by sample.
Heard envelope_block(Operator& op, bool key, int base, BlockEnvelope& env, std::size_t first,
                     std::size_t end, int16_t* attenuation8, int* audible, bool& event) {
  const std::size_t n = end;
  event = false;
  // At rest and heard: held at sustain, or an attack that cannot move.
  bool held = key && ((op.state == EnvelopeState::sustain && op.level < 504 &&
                       op.rate_column[static_cast<int>(EnvelopeState::sustain)] == no_rate) ||
                      (op.state == EnvelopeState::attack && op.level != 0 &&
                       (op.rate_column[static_cast<int>(EnvelopeState::attack)] == no_rate ||
                        op.attack_instant)));
  // The mix reads `audible` only where it changes within the block, so a run that fills
  // the block's rest writes it only after samples of the other kind.
  bool heard = false, unheard = false;
  std::size_t i = first;
  while (i < n) {
    const int level = op.level;
    // At rest and silent: at 511 outside attack, with the key as the state has it (a
    // released key in release; a held one in decay or sustain, unless decay is about to
    // end there).
    bool off = level == 511 && op.state != EnvelopeState::attack &&
               key == (op.state != EnvelopeState::release) &&
               !(op.state == EnvelopeState::decay && op.sustain_target == 31);
    if (held || off) {
      std::fill(attenuation8 + i, attenuation8 + n, static_cast<int16_t>(8 * std::min(511, level + base)));
      if (held ? unheard : heard) std::fill(audible + i, audible + n, held ? -1 : 0);
      (held ? heard : unheard) = true;
      break;
    }
    bool climbing = key ? op.state == EnvelopeState::decay || op.state == EnvelopeState::sustain
                        : op.state == EnvelopeState::release;
    int limit = 504;
    if (op.state == EnvelopeState::decay) {
      if ((level >> 4) == op.sustain_target)
        climbing = false;  // decay ends in this sample
      else if (level < 16 * op.sustain_target)
        limit = 16 * op.sustain_target;
    }
    if (climbing && level < limit) {
      const int16_t* climb = env.climbs(op.rate_column[static_cast<int>(op.state)]);
      const int from = climb[i];
      if (level + climb[n - 1] - from < limit) {
        // 16 bits wide, eight samples to a vector: every value here is below 2^13.
        const int16_t offset = static_cast<int16_t>(level - from + base);
        for (std::size_t j = i; j < n; ++j)
          attenuation8[j] = static_cast<int16_t>(
              std::min<int16_t>(511, static_cast<int16_t>(climb[j] + offset)) << 3);
        if (unheard) std::fill(audible + i, audible + n, -1);
        op.level = static_cast<uint16_t>(level + climb[n] - from);
        heard = true;
        break;
      }
    }
    if (key && op.state == EnvelopeState::attack && !op.attack_instant && level != 0) {
      // An attack moves the level down at the steps of its rate until it reaches 0.
      const int column = op.rate_column[static_cast<int>(EnvelopeState::attack)];
      int l = level;
      for (; i < n && l != 0; ++i) {
        attenuation8[i] = static_cast<int16_t>(8 * std::min(511, l + base));
        audible[i] = -1;
        l += attack_climb(l, env.steps[i][column]);
      }
      op.level = static_cast<uint16_t>(l);
      heard = true;
      continue;
    }
    EnvelopeStep e = envelope(op, key, env.steps[i], base);
    attenuation8[i] = static_cast<int16_t>(8 * e.attenuation);
    audible[i] = e.audible ? -1 : 0;
    event |= e.event;
    (e.audible ? heard : unheard) = true;
    ++i;
  }
  return !heard ? Heard::never : unheard ? Heard::sometimes : Heard::always;
}

// Phase through a block: the first sample by the rule (a key-on event clears the
// accumulator after it), the others in a line from there: sample i >= 1 uses the
// accumulator advanced i - 1 times from `accumulator`, a sample at a time (the 32-bit sum
// wraps at a multiple of 2^19, as advance_phase() does).
struct PhaseLine {
  uint32_t first, accumulator, increment;
};

PhaseLine block_phases(Operator& op, bool event, std::size_t n) {
  PhaseLine line{phase(op, event), op.phase, op.increment};
  op.phase = advance_phase(line.accumulator, line.increment, static_cast<uint32_t>(n - 1));
  return line;
}

void write_phases(const PhaseLine& line, std::size_t n, uint32_t* used) {
  used[0] = line.first;
  uint32_t accumulator = line.accumulator;
  for (std::size_t i = 1; i < n; ++i) {
    used[i] = phase_of(accumulator);
    accumulator += line.increment;
  }
}

// An operator's audibility through the runs of a block as one verdict. Where the runs differ,
// a run that was heard throughout (or not at all) gets its values in `audible` written, as
// envelope_block() leaves them out there.
struct RunsHeard {
  std::array<std::size_t, max_block + 1> start;
  std::array<Heard, max_block> heard;
  int runs = 0;
  void add(Heard h, std::size_t from) {
    start[runs] = from;
    heard[runs++] = h;
  }
  Heard verdict(std::size_t n, int* audible) {
    if (runs == 1) return heard[0];
    start[runs] = n;
    bool all_never = true, all_always = true;
    for (int r = 0; r < runs; ++r) {
      all_never &= heard[r] == Heard::never;
      all_always &= heard[r] == Heard::always;
    }
    if (all_never) return Heard::never;
    if (all_always) return Heard::always;
    for (int r = 0; r < runs; ++r)
      if (heard[r] != Heard::sometimes)
        std::fill(audible + start[r], audible + start[r + 1], heard[r] == Heard::always ? -1 : 0);
    return Heard::sometimes;
  }
};

// A modulator's samples through a block: its phases, 8 x its attenuations, its outputs. The
// block keeps those of all its channels side by side, the feedback chains' first, so that
// the chain loop finds each chain's at a fixed offset from one base.
struct ModulatorSamples {
  std::array<uint32_t, max_block> phase;
  std::array<int16_t, max_block> att;
  std::array<int, max_block> out;
};

// A channel through a block: its two operators' attenuations, audibility and phases, and
// the modulator's outputs.
struct Voice {
  Heard modulator_heard, carrier_heard;
  ModulatorSamples* m;
  std::array<int16_t, max_block> k_att;  // 8 x attenuation
  std::array<int, max_block> m_audible, k_audible;
  // The carrier's phases, made where they are used: a line from each of the samples at
  // which a register write split the block (most blocks have one).
  int k_segments = 0;
  std::array<PhaseLine, max_block> k_lines;
  std::array<std::size_t, max_block + 1> k_starts;
};

// A modulator with feedback through a block: each output is part of the next sample's phase.
struct FeedbackChain {
  int newest, older, shift;
  const WaveTable* wave;
};

[[gnu::always_inline]] inline void chain_sample(FeedbackChain& c, ModulatorSamples& s, std::size_t i) {
  if (c.shift == 0) __builtin_unreachable();  // a chain is only made with feedback on
  int out = output(*c.wave, s.phase[i] + feedback(c.newest, c.older, c.shift), s.att[i]);
  c.older = c.newest;
  c.newest = out;
  s.out[i] = out;
}

// Chains side by side, so that the table loads of one overlap the others'. Held in locals
// so that the output stores do not make the compiler reload them; their samples in `s`,
// chain after chain, so no chain needs a register of its own for them.
template <std::size_t group>
void run_chains(FeedbackChain* chains, ModulatorSamples* s, std::size_t n) {
  std::array<FeedbackChain, group> c;
  std::copy_n(chains, group, c.begin());
  // Two samples a pass: the newest and older outputs then trade registers without moves.
  std::size_t i = 0;
  for (; i + 1 < n; i += 2) {
    for (std::size_t g = 0; g < group; ++g) chain_sample(c[g], s[g], i);
    for (std::size_t g = 0; g < group; ++g) chain_sample(c[g], s[g], i + 1);
  }
  for (; i < n; ++i)
    for (std::size_t g = 0; g < group; ++g) chain_sample(c[g], s[g], i);
  std::copy_n(c.begin(), group, chains);
}

// Out of line: the chain loop needs every register the compiler can give it.
[[gnu::noinline]] void run_all_chains(FeedbackChain* chains, ModulatorSamples* s, int count, std::size_t n) {
  switch (count) {
    case 1: run_chains<1>(chains, s, n); break;
    case 2: run_chains<2>(chains, s, n); break;
    case 3: run_chains<3>(chains, s, n); break;
    case 4: run_chains<4>(chains, s, n); break;
    case 5: run_chains<5>(chains, s, n); break;
    case 6: run_chains<6>(chains, s, n); break;
    case 7: run_chains<7>(chains, s, n); break;
    case 8: run_chains<8>(chains, s, n); break;
    case 9: run_chains<9>(chains, s, n); break;
    default: break;
  }
}

// A carrier through a block, into its part of the mix; FM takes the modulator's outputs
// as its phase input.
struct Carrier {
  const WaveTable* wave;
  const Voice* voice;
  int* mix;
  bool fm;
};

template <bool fm>
[[gnu::always_inline]] inline int carrier_sample(const Carrier& c, std::size_t i, uint32_t phase) {
  const Voice& v = *c.voice;
  return output(*c.wave, phase + (fm ? v.m->out[i] : 0), v.k_att[i]);
}

// Two carriers into the same mix share a pass, one load and store of the mix for both.
template <bool fm_a, bool fm_b>
void mix_carrier_pair(const Carrier& a, const Carrier& b, std::size_t n) {
  const PhaseLine &pa = a.voice->k_lines[0], &pb = b.voice->k_lines[0];
  a.mix[0] += carrier_sample<fm_a>(a, 0, pa.first) + carrier_sample<fm_b>(b, 0, pb.first);
  uint32_t accumulator_a = pa.accumulator, accumulator_b = pb.accumulator;
  for (std::size_t i = 1; i < n; ++i) {
    a.mix[i] += carrier_sample<fm_a>(a, i, phase_of(accumulator_a)) +
                carrier_sample<fm_b>(b, i, phase_of(accumulator_b));
    accumulator_a += pa.increment;
    accumulator_b += pb.increment;
  }
}

template <bool fm>
void mix_carrier(const Carrier& c, const PhaseLine& p, std::size_t first, std::size_t n) {
  c.mix[first] += carrier_sample<fm>(c, first, p.first);
  uint32_t accumulator = p.accumulator;
  for (std::size_t i = first + 1; i < n; ++i) {
    c.mix[i] += carrier_sample<fm>(c, i, phase_of(accumulator));
    accumulator += p.increment;
  }
}

void mix_carriers(const Carrier* carriers, int count, std::size_t n) {
  for (int j = 0; j < count;) {
    const Carrier& a = carriers[j];
    if (a.voice->k_segments > 1) {  // a write changed its phase step in the block
      const Voice& v = *a.voice;
      for (int g = 0; g < v.k_segments; ++g)
        a.fm ? mix_carrier<true>(a, v.k_lines[g], v.k_starts[g], v.k_starts[g + 1])
             : mix_carrier<false>(a, v.k_lines[g], v.k_starts[g], v.k_starts[g + 1]);
      j += 1;
    } else if (j + 1 < count && carriers[j + 1].mix == a.mix && carriers[j + 1].voice->k_segments == 1) {
      const Carrier& b = carriers[j + 1];
      if (a.fm)
        b.fm ? mix_carrier_pair<true, true>(a, b, n) : mix_carrier_pair<true, false>(a, b, n);
      else
        b.fm ? mix_carrier_pair<false, true>(a, b, n) : mix_carrier_pair<false, false>(a, b, n);
      j += 2;
    } else {
      a.fm ? mix_carrier<true>(a, a.voice->k_lines[0], 0, n) : mix_carrier<false>(a, a.voice->k_lines[0], 0, n);
      j += 1;
    }
  }
}

}  // namespace

// The melodic channels through a block: envelopes and phases first, then the modulators
// (feedback chains side by side), then each carrier with its modulator's outputs, into the
// mix.
void Opl2::channels_block(int count, std::size_t n, BlockEnvelope& env, int* mix,
                          std::span<const TimedWrite> writes) {
  // The tremolo's steps in the block: the first before sample `tremolo_step`, then every 64.
  const std::size_t tremolo_step = static_cast<std::size_t>(tremolo_period - lfo_counter_ % tremolo_period);
  std::array<int, max_block / tremolo_period + 2> tremolo;
  for (std::size_t s = 0; s < tremolo.size(); ++s) tremolo[s] = tremolo_attenuation(static_cast<int>(s));
  const bool pulse = csm_pulse_;
  std::array<Voice, 9> voices;
  std::array<ModulatorSamples, 9> modulators;
  std::array<FeedbackChain, 9> chains;
  std::array<int, 9> chain_channel;
  int chain_count = 0, others = 0;  // modulators from the front of `modulators`, from the back

  std::array<int8_t, max_block> write_channel;
  for (std::size_t w = 0; w < writes.size(); ++w) write_channel[w] = static_cast<int8_t>(channel_of_write(writes[w].reg));

  for (int ch = 0; ch < count; ++ch) {
    const Channel& c = channels_[ch];
    Operator& m = operators_[modulator_of(ch)];
    Operator& k = operators_[modulator_of(ch) + 3];
    Voice& v = voices[ch];
    // A modulator with feedback is rendered in the place of the next chain.
    v.m = c.feedback_shift ? &modulators[chain_count] : &modulators[8 - others++];
    // The channel's own register writes inside the block split its operators' envelopes and
    // phases into runs, each rendered as a block of its own.
    RunsHeard m_runs, k_runs;
    std::size_t start = 0;
    auto run_piece = [&](std::size_t end) {
      if (end <= start) return;
      const int t = tremolo[tremolo_steps_within(lfo_counter_, start)];
      bool m_event, k_event;
      m_runs.add(envelope_block(m, m.key | pulse, m.base_attenuation + (t & m.tremolo_mask), env,
                                start, end, v.m->att.data(), v.m_audible.data(), m_event), start);
      k_runs.add(envelope_block(k, k.key | pulse, k.base_attenuation + (t & k.tremolo_mask), env,
                                start, end, v.k_att.data(), v.k_audible.data(), k_event), start);
      write_phases(block_phases(m, m_event, end - start), end - start, v.m->phase.data() + start);
      v.k_starts[v.k_segments] = start;
      v.k_lines[v.k_segments++] = block_phases(k, k_event, end - start);
      start = end;
    };
    // An operator with tremolo takes each of the tremolo's steps as the start of a run (with
    // the masks as the run finds them: a write may switch tremolo on in the block).
    auto run_to = [&](std::size_t end) {
      if (m.tremolo_mask | k.tremolo_mask)
        for (std::size_t step = tremolo_step; step < end; step += tremolo_period)
          if (step > start) run_piece(step);
      run_piece(end);
    };
    // A channel 0-2 modulator sees a write a sample after its carrier.
    std::size_t late_view = n;
    for (std::size_t w = 0; w < writes.size(); ++w) {
      if (write_channel[w] != ch) continue;
      const std::size_t at = static_cast<std::size_t>(writes[w].sample - sample_count_);
      if (late_view <= at) {
        run_to(late_view);
        see_late_view(ch);
        late_view = n;
      }
      run_to(at);
      apply(writes[w].reg, writes[w].value);
      if (modulator_view_pending_ & (1u << ch)) late_view = at + 1;  // at n: end_of_samples() takes it
    }
    if (late_view < n) {
      run_to(late_view);
      see_late_view(ch);
    }
    run_to(n);
    v.k_starts[v.k_segments] = n;
    const Heard m_heard = m_runs.verdict(n, v.m_audible.data());
    v.carrier_heard = k_runs.verdict(n, v.k_audible.data());
    v.modulator_heard = c.additive ? m_heard : Heard::never;  // FM mixes the carrier only

    const WaveTable& wave = tables.wave[m.waveform];
    // A muted operator's magnitude is 0; only the sine then still goes negative (-1).
    bool outputs_zero = m_heard == Heard::never && m.waveform != 0;
    if (c.feedback_shift && !outputs_zero) {
      chain_channel[chain_count] = ch;
      chains[chain_count++] = {m.previous_output[0], m.previous_output[1], c.feedback_shift, &wave};
      continue;
    }
    if (c.feedback_shift) {  // a silent one: out of the chains' place
      ModulatorSamples& moved = modulators[8 - others++];
      moved.phase = v.m->phase;
      moved.att = v.m->att;
      v.m = &moved;
    }
    // Without feedback each output stands alone; where nothing hears them only the last
    // two are kept, for feedback switched on later.
    bool needed = v.modulator_heard != Heard::never || (!c.additive && v.carrier_heard != Heard::never);
    std::size_t from = needed ? 0 : n - std::min<std::size_t>(n, 2);
    ModulatorSamples& samples = *v.m;
    for (std::size_t i = from; i < n; ++i) samples.out[i] = output(wave, samples.phase[i], samples.att[i]);
    if (n >= 2) remember_output(m, samples.out[n - 2]);
    remember_output(m, samples.out[n - 1]);
  }

  run_all_chains(chains.data(), modulators.data(), chain_count, n);
  for (int j = 0; j < chain_count; ++j) {
    Operator& m = operators_[modulator_of(chain_channel[j])];
    m.previous_output[0] = static_cast<int16_t>(chains[j].newest);
    m.previous_output[1] = static_cast<int16_t>(chains[j].older);
  }

  std::array<Carrier, 9> carriers;
  int carrier_count = 0;
  for (int ch = 0; ch < count; ++ch) {
    Voice& v = voices[ch];
    if (v.modulator_heard == Heard::always)
      for (std::size_t i = 0; i < n; ++i) mix[i] += v.m->out[i];
    else if (v.modulator_heard == Heard::sometimes)
      for (std::size_t i = 0; i < n; ++i) mix[i] += v.m->out[i] & v.m_audible[i];
    if (v.carrier_heard == Heard::never) continue;
    if (v.carrier_heard == Heard::sometimes)
      for (std::size_t i = 0; i < n; ++i)
        if (!v.k_audible[i]) v.k_att[i] = muted;
    carriers[carrier_count++] = {&tables.wave[operators_[modulator_of(ch) + 3].waveform], &v,
                                 ch < 6 ? mix : mix + 1,  // channel 6-8 carriers reach the mix late
                                 !channels_[ch].additive};
  }
  mix_carriers(carriers.data(), carrier_count, n);
}

std::size_t Opl2::block_length(std::size_t wanted) const {
  // Vibrato steps after samples 1022 mod 1024; the tremolo steps within a block (after
  // samples 63 mod 64), its operators' runs split there.
  std::size_t n = std::min<std::size_t>(wanted, max_block - (sample_count_ & (max_block - 1)));
  uint64_t v = lfo_counter_ & 1023;
  if (v <= 1022) n = std::min<std::size_t>(n, 1023 - v);
  // One sample at a time where the next sample differs from this one in more than that:
  // a channel 0-2 modulator still to see a write, CSM pulses.
  if (modulator_view_pending_ || (csm_ && (timer_running_[0] || csm_pulse_)) || (test_register_ & test_bits) ||
      lfo_held_ || operator0_vibrato_pending_)
    n = 1;
  // Queued writes (all after this sample): the block ends before the first that ends
  // blocks, and takes at most max_block of the others.
  std::size_t inside = 0;
  for (std::size_t q = queue_head_; q < queue_.size() && queue_[q].sample <= sample_count_ + n; ++q) {
    std::size_t at = static_cast<std::size_t>(queue_[q].sample - sample_count_);
    // A channel 6-8 feedback change may act a sample early (see_feedback_early): the sample
    // before it starts a block.
    if (at >= 2 && queue_[q].reg >= 0xC6 && queue_[q].reg <= 0xC8) --at;
    if (at >= n) continue;
    if (channel_of_write(queue_[q].reg) < 0 || inside == max_block) {
      n = at;
      break;
    }
    ++inside;
  }
  return n;
}

// The envelope clock through a block. A full block starts at a multiple of max_block samples
// and takes the max_block / 2 counts after the counter's present one, so away from the
// counter's wrap its steps follow from the first count's low five bits and the lowest set
// bits of the counts among them that are multiples of 32: the key under which they are kept.
BlockEnvelope& Opl2::envelope_through_block(std::size_t n) {
  constexpr uint32_t counts = max_block / 2;
  uint32_t key = 0;
  if (n == max_block && sample_count_ >= 2 && !envelope_carry_ && envelope_counter_ + counts <= 0x3FFFF) {
    const uint32_t first = envelope_counter_ + 1;
    key = first & 31;
    for (uint32_t multiple = (first + 31) & ~31u; multiple < first + counts; multiple += 32)
      key = key << 4 | ((multiple & 8191) ? 1 + std::countr_zero(multiple) : 0);
    key += 1;
  }
  bool found;
  BlockEnvelope& env = block_envelope(key, found);
  if (found) {
    envelope_counter_ += counts;
    return env;
  }
  // The counter advances at even samples only: an odd sample takes the counter of the even
  // one before it.
  std::size_t i = 0;
  if (sample_count_ & 1) env.steps[i++] = envelope_steps(sample_count_);
  for (; i + 1 < n; i += 2) {
    env.steps[i] = envelope_steps(sample_count_ + i);
    env.steps[i + 1] = env.steps[i] + odd_sample_steps;
  }
  if (i < n) env.steps[i] = envelope_steps(sample_count_ + i);
  env.n = n;
  env.built.fill(false);
  return env;
}

void Opl2::render_block(int16_t* out, std::size_t n) {
  BlockEnvelope& env = envelope_through_block(n);
  std::array<int, max_block + 1> mix{};  // mix[n]: channel 6-8 carriers for the next block
  mix[0] = delayed_carriers_;
  bool rhythm = rhythm_ & 0x20;
  std::size_t inside = 0;
  while (queue_head_ + inside < queue_.size() && queue_[queue_head_ + inside].sample < sample_count_ + n) ++inside;
  channels_block(rhythm ? 6 : 9, n, env, mix.data(), {queue_.data() + queue_head_, inside});
  queue_head_ += inside;
  if (rhythm) {
    catch_up_noise();
    for (std::size_t i = 0; i < n; ++i) {
      const int tremolo = tremolo_attenuation(tremolo_steps_within(lfo_counter_, i));
      drums_sample({env.steps[i], tremolo, csm_pulse_}, mix[i], mix[i + 1]);
    }
    noise_sample_ += n;
  }
  delayed_carriers_ = mix[n];
  for (std::size_t i = 0; i < n; ++i) out[i] = clamp_mix(mix[i]);
  end_of_samples(n);
}

void Opl2::generate(int16_t* out, std::size_t count) {
  while (count) {
    apply_due_writes();
    std::size_t n = block_length(count);
    // A block's set-up costs more than a sample or two of the model.
    if (n <= 2) {
      *out = render_sample();
      n = 1;
    } else {
      render_block(out, n);
    }
    out += n;
    count -= n;
  }
}

// ---- End of each sample: timers, LFOs, the channel 0-2 modulators' late view -------------

void Opl2::see_late_view(int ch) {
  see_channel(operators_[modulator_of(ch)], channels_[ch]);
  modulator_view_pending_ &= static_cast<uint16_t>(~(1u << ch));
}

void Opl2::end_of_samples(std::size_t n) {
  for (int ch = 0; modulator_view_pending_; ++ch)
    if (modulator_view_pending_ & (1u << ch)) see_late_view(ch);
  if (operator0_vibrato_pending_) {
    update_increment(operators_[0]);
    operator0_vibrato_pending_ = false;
  }
  csm_pulse_ = csm_ && timer_starting_[0];  // starting timer 1 keys like an overflow
  if (timer_running_[0] || timer_running_[1]) step_timers(n);
  timer_starting_[0] = timer_starting_[1] = false;
  step_lfos(n);
  sample_count_ += n;
}

// The timers step at the end of the samples at which the LFO counter is 2 mod 4 (timer 1)
// and 14 mod 16 (timer 2), in the sample's last slot; test bit 1 steps them in every slot,
// and still only an overflow in the last slot keys CSM.
void Opl2::step_timers(std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const uint32_t t = lfo_counter_ + static_cast<uint32_t>(i);
    if (test_register_ & test_timers_every_slot) {
      for (int slot = 0; slot < 18; ++slot) {
        step_timer(0, slot == 17);
        step_timer(1, false);
      }
    } else {
      if ((t & 3) == 2) step_timer(0, true);
      if ((t & 15) == 14) step_timer(1, false);
    }
    timer_starting_[0] = timer_starting_[1] = false;  // a started timer counts from here
  }
}

void Opl2::step_timer(int t, bool keys_csm) {
  if (!timer_running_[t] || timer_starting_[t]) return;
  if (timer_counter_[t] == 255) {
    timer_counter_[t] = timer_preset_[t];
    if (!timer_masked_[t]) timer_flag_[t] = true;
    if (t == 0 && csm_ && keys_csm) csm_pulse_ = true;
  } else {
    ++timer_counter_[t];
  }
}

// The tremolo steps after every sample at which the LFO counter is 63 mod 64, the vibrato
// one sample earlier (1022 mod 1024); test bit 3 steps both every sample. Test bit 7 holds
// the counter, both positions and the noise, up to the end of the sample it is cleared in.
void Opl2::step_lfos(std::size_t n) {
  bool vibrato_stepped = false;
  if (lfo_held_) {
    lfo_held_ = test_register_ & test_lfo_reset;
    if (!(rhythm_ & 0x20)) ++noise_sample_;  // in rhythm mode the drums leave it unstepped
  } else if (test_register_ & test_lfos_every_sample) {
    tremolo_position_ = static_cast<uint8_t>((tremolo_position_ + 1) % 210);
    vibrato_stepped = true;
    lfo_counter_ = static_cast<uint16_t>((lfo_counter_ + 1) & 1023);
  } else {
    tremolo_position_ = static_cast<uint8_t>((tremolo_position_ + tremolo_steps_within(lfo_counter_, n)) % 210);
    vibrato_stepped = ((lfo_counter_ + n - 1) & 1023) == 1022;
    lfo_counter_ = static_cast<uint16_t>((lfo_counter_ + n) & 1023);
  }
  if (vibrato_stepped) {
    vibrato_position_ = (vibrato_position_ + 1) & 7;
    for (Operator& op : operators_)
      if (op.vibrato) update_increment(op);
  }
}

void Opl2::start_at_sample(uint64_t samples) {
  sample_count_ = samples;
  lfo_counter_ = static_cast<uint16_t>(samples & 1023);
  // Steps taken so far: tremolo after every sample 63 mod 64, vibrato after 1022 mod 1024.
  tremolo_position_ = static_cast<uint8_t>((samples / 64) % 210);
  vibrato_position_ = static_cast<uint8_t>(((samples + 1) / 1024) % 8);
  // The envelope counter: 8191 at samples 0 and 1, one more every even sample from 2 on, and
  // after each wrap (2^18 - 1 advances apart) one count skipped. It is kept as the last
  // sample used it; sample `samples` makes its own advance.
  constexpr uint64_t first_wrap = (1u << 18) - 8191, period = (1u << 18) - 1;
  uint64_t advances = samples >= 1 ? (samples - 1) / 2 : 0;
  if (advances < first_wrap) {
    envelope_counter_ = static_cast<uint32_t>(8191 + advances);
    envelope_carry_ = false;
  } else {
    uint64_t since = (advances - first_wrap) % period;
    envelope_counter_ = since == 0 ? 0 : static_cast<uint32_t>(since + 1);
    envelope_carry_ = since == 0;
  }
}

bool Opl2::status_settled() const {
  return !timer_running_[0] && !timer_running_[1] && queued_timer_controls_ == 0;
}

uint8_t Opl2::status() const {
  uint8_t s = 0x06;  // bits 2 and 1: the card's pull-ups
  if (timer_flag_[0]) s |= 0x40;
  if (timer_flag_[1]) s |= 0x20;
  if (s & 0x60) s |= 0x80;
  return s;
}

}  // namespace opl2
