// The YM3812 sample loop: registers into per-operator step values; then, block by block,
// the envelope, phase and waveform of each operator with the chip's per-sample rules, the
// channel mix, and the end-of-sample updates of the LFOs, the envelope clock and the timers.
#include "platform/opl2/opl2.hpp"

#include <algorithm>
#include <bit>

#include "platform/opl2/opl2_tables.hpp"

namespace opl2 {
namespace {

constexpr uint32_t phase_mask = (1u << 19) - 1;
constexpr uint8_t no_rate = 64;  // step pattern column that never steps (rate 0)
constexpr uint16_t silent_logsin = 3072;  // any attenuation from here on gives magnitude 0
constexpr uint16_t negative_half = 8192;

// One waveform: for each 10-bit phase the log-sine value, plus negative_half on the
// negative half-wave (the output is then the complement of the magnitude).
using WaveTable = std::array<uint16_t, 1024>;

// The envelope step ("shift", 0..3) of every rate (column RH * 4 + RL, or no_rate) for
// each combination of sample parity, the envelope counter's lowest set bit and its low
// two bits. Looked up once per sample, then once per operator.
using StepColumns = std::array<uint8_t, 65>;
using StepPatterns = std::array<std::array<std::array<StepColumns, 4>, 14>, 2>;

struct Tables {
  std::array<WaveTable, 4> wave;
  // The output for a waveform entry plus 8 x attenuation: the magnitude from the exponent
  // ROM, complemented in the upper half (negative half-waves).
  std::array<int16_t, 2 * negative_half> output;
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
          t.steps[parity][a][low][column] = static_cast<uint8_t>(s);
        }
  return t;
}

// Built before main; read without a guard in the sample loop.
const Tables tables = make_tables();

// The envelope step of every rate column in a sample of parity `parity` with the envelope
// counter at `counter`: from its lowest set bit (of the low 13) and its low two bits.
const uint8_t* steps_for_counter(uint32_t counter, uint64_t parity) {
  int a = (counter & 8191) ? 1 + std::countr_zero(counter) : 0;
  return tables.steps[parity & 1][a][counter & 3].data();
}

// The noise register stepped 9 times at once (new bit 22 = bit 0 xor bit 14 at each step):
// the nine new bits come from bits 0..8 and 14..22, all still unshifted.
uint32_t step_noise_9(uint32_t noise) { return (noise >> 9) | (((noise ^ (noise >> 14)) & 0x1FF) << 14); }
constexpr uint64_t noise_period = (1u << 23) - 1;  // steps; the register runs through every nonzero state

constexpr int modulator_slot(int channel) { return 6 * (channel / 3) + channel % 3; }

// Channel register nibble -> channel; 9..B and E..F alias channels 0..2 on the die.
constexpr std::array<int8_t, 16> channel_of_nibble = {0, 1, 2, 3, 4, 5, 6, 7,
                                                      8, 0, 1, 2, -1, -1, 0, 1};

int vibrato_offset(int fnum, int position, bool deep) {
  int r = fnum >> 7;
  int magnitude = (position & 3) == 0 ? 0 : (position & 1) ? r >> 1 : r;
  if (!deep) magnitude >>= 1;
  return position >= 4 ? -magnitude : magnitude;
}

}  // namespace

int slot_of_offset(uint8_t offset) {
  int group = offset >> 3, within = offset & 7;
  if (group > 2 || within > 5) return -1;
  return group * 6 + within;
}

int channel_of_slot(int slot) { return (slot / 6) * 3 + (slot % 6) % 3; }
bool slot_is_carrier(int slot) { return slot % 6 >= 3; }

// ---- Register writes ----------------------------------------------------------------------

void Opl2::write(uint8_t reg, uint8_t value) {
  switch (reg & 0xE0) {
    case 0x00:
      switch (reg) {
        case 0x01:
          test_register_ = value;
          waveform_select_ = value & 0x20;
          break;
        case 0x02: timer_preset_[0] = value; break;
        case 0x03: timer_preset_[1] = value; break;
        case 0x04: write_timer_control(value); break;
        case 0x08: {
          csm_ = value & 0x80;
          bool nts = value & 0x40;
          if (nts != note_select_) {
            note_select_ = nts;
            for (Slot& s : slots_) update_rates(s);
          }
          break;
        }
        default: break;
      }
      break;
    case 0x20: case 0x40: case 0x60: case 0x80: case 0xE0: {
      int slot = slot_of_offset(reg & 0x1F);
      if (slot >= 0) write_slot_register(slot, reg & 0xE0, value);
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

void Opl2::write_slot_register(int index, uint8_t base, uint8_t value) {
  Slot& s = slots_[index];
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
    int fb = (value >> 1) & 7;
    c.feedback_shift = static_cast<uint8_t>(fb ? 9 - fb : 0);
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
  int m = modulator_slot(index);
  see_channel(slots_[m + 3], c);
  // On the die the modulators of channels 0-2 read the channel registers one sample later.
  if (index < 3)
    modulator_view_pending_ |= static_cast<uint16_t>(1u << index);
  else
    see_channel(slots_[m], c);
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
      if (t == 0 && csm_) csm_pulse_ = true;
    }
    if (!start) timer_counter_[t] = 0;
    timer_running_[t] = start;
  }
}

void Opl2::write_rhythm(uint8_t value) {
  uint8_t changed = rhythm_ ^ value;
  rhythm_ = value;
  if (changed & 0x40)
    for (Slot& s : slots_) update_increment(s);
  bool on = value & 0x20;
  // Drum key bits: BD keys both operators of channel 6, the others one operator each.
  constexpr std::array<std::pair<int, int>, 6> drum_slots = {
      {{12, 4}, {15, 4}, {16, 3}, {14, 2}, {17, 1}, {13, 0}}};
  for (auto [slot, bit] : drum_slots) {
    slots_[slot].drum_key = on ? (value >> bit) & 1 : 0;
    update_key(slots_[slot]);
  }
}

// ---- Values derived from the registers ------------------------------------------------------

void Opl2::see_channel(Slot& s, const Channel& c) {
  s.fnum = c.fnum;
  s.block = c.block;
  s.channel_key = c.key;
  update_increment(s);
  update_attenuation(s);
  update_rates(s);
  update_key(s);
}

void Opl2::update_increment(Slot& s) {
  int f = s.fnum;
  if (s.vibrato) f += vibrato_offset(s.fnum, vibrato_position_, rhythm_ & 0x40);
  // Both truncations are the chip's.
  s.increment = static_cast<uint32_t>((((f << s.block) >> 1) * s.multiplier_x2) >> 1);
}

void Opl2::update_attenuation(Slot& s) {
  int ksl = 0;
  if (s.ksl) {
    int base = std::max(0, 4 * ksl_table[s.fnum >> 6] - 32 * (8 - s.block));
    ksl = base >> ksl_shift_table[s.ksl];
  }
  s.base_attenuation = static_cast<uint16_t>(4 * s.tl + ksl);
}

void Opl2::update_rates(Slot& s) {
  int nb = note_select_ ? (s.fnum >> 8) & 1 : (s.fnum >> 9) & 1;
  int key_scale = 2 * s.block + nb;
  int k = s.ksr ? key_scale : key_scale >> 2;
  auto column = [k](int rate) -> uint8_t {
    if (rate == 0) return no_rate;  // rate 0 never steps, whatever the key scaling
    int rh = std::min(15, rate + (k >> 2));
    return static_cast<uint8_t>(rh * 4 + (k & 3));
  };
  s.rate_index[static_cast<int>(EnvelopeState::attack)] = column(s.ar);
  s.rate_index[static_cast<int>(EnvelopeState::decay)] = column(s.dr);
  s.rate_index[static_cast<int>(EnvelopeState::sustain)] = s.sustain_hold ? no_rate : column(s.rr);
  s.rate_index[static_cast<int>(EnvelopeState::release)] = column(s.rr);
  s.attack_instant = s.ar != 0 && s.ar + (k >> 2) >= 15;
}

void Opl2::update_key(Slot& s) { s.key = s.channel_key | s.drum_key; }

// ---- Rendering ---------------------------------------------------------------------------
//
// Samples are rendered in blocks within which nothing global changes: no LFO step falls
// inside one, and no register is written. Channels do not see each other (outside rhythm
// mode), so each channel runs through the whole block with its two operators held locally.

// What is the same for every operator in one sample.
struct Opl2::SampleContext {
  const uint8_t* steps;  // envelope step of each rate column this sample
  int tremolo;           // tremolo attenuation
  bool pulse;            // CSM key-on pulse
};

// One envelope step for one operator (the whole per-sample procedure of the envelope
// generator). Returns the attenuation this sample uses, formed before the step.
[[gnu::always_inline]] inline Opl2::EnvelopeStep Opl2::step_envelope(Slot& s, bool key,
                                                                       const uint8_t* steps,
                                                                       int base) {
  EnvelopeStep r;
  int old = s.level;
  r.attenuation = std::min(511, old + base);  // clamped as on the die
  r.event = key && s.state == EnvelopeState::release;
  r.audible = r.event || s.state == EnvelopeState::attack || old < 504;

  int w = old, increment = 0;
  int shift = steps[s.rate_index[static_cast<int>(r.event ? EnvelopeState::attack : s.state)]];
  if (r.event) {
    if (s.attack_instant) w = 0;
  } else if (s.state != EnvelopeState::attack && old >= 504) {
    w = 511;  // snap to silence
  }
  switch (s.state) {
    case EnvelopeState::attack:
      if (old == 0)
        s.state = EnvelopeState::decay;
      else if (key && shift && !s.attack_instant)
        increment = ~old >> (4 - shift);  // toward 0 by ceil((old + 1) / 2^(4 - shift))
      break;
    case EnvelopeState::decay:
      if ((old >> 4) == s.sustain_target)
        s.state = EnvelopeState::sustain;
      else if (old < 504 && shift)
        increment = 1 << (shift - 1);
      break;
    default:
      if (old < 504 && !r.event && shift) increment = 1 << (shift - 1);
      break;
  }
  s.level = static_cast<uint16_t>((w + increment) & 511);  // 9 bits, wraps
  if (r.event) s.state = EnvelopeState::attack;
  if (!key) s.state = EnvelopeState::release;
  return r;
}

namespace {
// The operator's output for a phase (modulation included) and an attenuation: the
// magnitude from the two ROMs, complemented on a negative half-wave.
// `attenuation8` is 8 x the envelope-domain attenuation (at most 8 x 511).
[[gnu::always_inline]] inline int wave_output(const WaveTable& wave, uint32_t phase,
                                              int attenuation8) {
  return tables.output[wave[phase & 1023] + attenuation8];
}
}  // namespace

// Envelope, phase and waveform of one operator for one sample. `input` is the phase
// modulation, or for the rhythm drums the whole 10-bit phase. `audible` tells the mix
// whether the operator counts (an operator whose envelope is off adds 0, not -1).
template <bool drum_phase>
int Opl2::step_slot(Slot& s, int input, const SampleContext& x, bool& audible) {
  uint32_t used = s.phase >> 9;
  EnvelopeStep e =
      step_envelope(s, s.key | x.pulse, x.steps, s.base_attenuation + (x.tremolo & s.tremolo_mask));
  audible = e.audible;
  // Phase: this sample used the accumulator as it was; a key-on clears it before the step.
  if (e.event) s.phase = 0;
  s.phase = (s.phase + s.increment) & phase_mask;
  return wave_output(tables.wave[s.waveform], drum_phase ? input : used + input,
                     8 * e.attenuation);
}

// The envelope of one operator through a block: 8 x the attenuation and the audibility of each
// sample. The key is the same throughout a block, so a key-on event can only fall on its
// first sample; that is returned. Steady envelopes are filled in without stepping.
bool Opl2::envelope_block(Slot& s, std::size_t n, const uint8_t* const* steps,
                          const SampleContext& x, int* attenuation, int* audible) {
  bool key = s.key | x.pulse;
  int base = s.base_attenuation + (x.tremolo & s.tremolo_mask);
  bool held = key && s.level < 504 &&
              ((s.state == EnvelopeState::sustain && s.rate_index[2] == no_rate) ||
               (s.state == EnvelopeState::attack && s.level != 0 &&
                (s.rate_index[0] == no_rate || s.attack_instant)));
  bool idle = !key && s.state == EnvelopeState::release && s.level == 511;
  if (held || idle) {
    // Held at sustain, an attack that cannot move, or off: nothing changes in this block.
    int a = 8 * std::min(511, s.level + base);
    int mask = held ? -1 : 0;
    for (std::size_t i = 0; i < n; ++i) {
      attenuation[i] = a;
      audible[i] = mask;
    }
    return false;
  }
  bool event = false;
  std::size_t i = 0;
  // Attack, key-on events and key-offs go through the whole procedure, sample by sample.
  while (i < n && (s.state == EnvelopeState::attack || (key == (s.state == EnvelopeState::release)))) {
    EnvelopeStep e = step_envelope(s, key, steps[i], base);
    attenuation[i] = 8 * e.attenuation;
    audible[i] = e.audible ? -1 : 0;
    event |= e.event;
    ++i;
  }
  // Decay, sustain and release with the key as they need it: the level only climbs, by the
  // rate's steps, until decay reaches its target or the level snaps to silence.
  constexpr std::array<uint8_t, 4> increment_of_shift = {0, 1, 2, 4};
  int level = s.level;
  if (i < n && s.state == EnvelopeState::decay) {
    const int column = s.rate_index[static_cast<int>(EnvelopeState::decay)];
    const int target = s.sustain_target;
    for (; i < n; ++i) {
      attenuation[i] = 8 * std::min(511, level + base);
      audible[i] = level < 504 ? -1 : 0;
      if ((level >> 4) == target) {
        s.state = EnvelopeState::sustain;
        if (level >= 504) level = 511;
        ++i;
        break;
      }
      level = level >= 504 ? 511 : level + increment_of_shift[steps[i][column]];
    }
  }
  if (i < n) {  // sustain or release
    const int column = s.rate_index[static_cast<int>(s.state)];
    for (; i < n; ++i) {
      attenuation[i] = 8 * std::min(511, level + base);
      audible[i] = level < 504 ? -1 : 0;
      level = level >= 504 ? 511 : level + increment_of_shift[steps[i][column]];  // or snap
    }
  }
  s.level = static_cast<uint16_t>(level);
  return event;
}

namespace {
bool is_idle(const auto& slot, bool pulse) {
  return !(slot.key | pulse) && slot.state == Opl2::EnvelopeState::release && slot.level == 511;
}
}  // namespace

// A modulator through a block: its phase and its feedback from its own last two outputs
// form a chain from sample to sample, so two modulators run side by side to overlap them.
struct Opl2::ModulatorRun {
  uint32_t phase, increment;
  int o0, o1;             // the last two outputs
  int feedback_shift;     // 0: no feedback
  bool event;             // key-on event on the block's first sample
  const WaveTable* wave;
  const int* attenuation;
  int* out;
};

namespace {
[[gnu::always_inline]] inline void modulator_sample(Opl2::ModulatorRun& r, std::size_t i) {
  // The accumulator as it was is used; a key-on clears it before the step.
  uint32_t used = r.phase >> 9;
  if (i == 0 && r.event) r.phase = 0;
  r.phase = (r.phase + r.increment) & phase_mask;
  int feedback = r.feedback_shift ? (r.o0 + r.o1) >> r.feedback_shift : 0;
  int out = wave_output(*r.wave, used + feedback, r.attenuation[i]);
  r.o1 = r.o0;
  r.o0 = out;
  r.out[i] = out;
}

// Copied into locals so that the output stores do not make the compiler reload the chain.
void run_modulator(Opl2::ModulatorRun& run, std::size_t n) {
  Opl2::ModulatorRun r = run;
  for (std::size_t i = 0; i < n; ++i) modulator_sample(r, i);
  run = r;
}

void run_modulator_pair(Opl2::ModulatorRun& run_a, Opl2::ModulatorRun& run_b, std::size_t n) {
  Opl2::ModulatorRun a = run_a, b = run_b;
  for (std::size_t i = 0; i < n; ++i) {
    modulator_sample(a, i);
    modulator_sample(b, i);
  }
  run_a = a;
  run_b = b;
}

void run_modulator_triple(Opl2::ModulatorRun* runs, std::size_t n) {
  Opl2::ModulatorRun a = runs[0], b = runs[1], c = runs[2];
  for (std::size_t i = 0; i < n; ++i) {
    modulator_sample(a, i);
    modulator_sample(b, i);
    modulator_sample(c, i);
  }
  runs[0] = a;
  runs[1] = b;
  runs[2] = c;
}
}  // namespace

// The melodic channels through a block: envelopes first, then the modulators (two at a
// time), then each carrier with its modulator's outputs, into the mix.
void Opl2::render_channels(int count, std::size_t n, const uint8_t* const* steps, int* mix) {
  const SampleContext x{nullptr, tremolo_attenuation(), csm_pulse_};
  struct Sounding {
    int channel;
    bool carrier_event;
    std::array<int, max_block> m_att, m_audible, k_att, k_audible, m_out;
  };
  std::array<Sounding, 9> sounding;
  std::array<ModulatorRun, 9> runs;
  int active = 0;

  for (int ch = 0; ch < count; ++ch) {
    const Channel& c = channels_[ch];
    Slot& m = slots_[modulator_slot(ch)];
    Slot& k = slots_[modulator_slot(ch) + 3];
    if (is_idle(m, x.pulse) && is_idle(k, x.pulse)) {
      // Neither operator is heard and neither envelope moves. The carrier only turns its
      // phase; the modulator also keeps its sign (0 or -1), which its feedback sees.
      const WaveTable& mw = tables.wave[m.waveform];
      int o0 = m.previous_output[0], o1 = m.previous_output[1];
      if (m.waveform == 0) {  // the other waveforms never go negative: their outputs stay 0
        for (std::size_t i = 0; i < n; ++i) {
          int feedback = c.feedback_shift ? (o0 + o1) >> c.feedback_shift : 0;
          int out = -(mw[((m.phase >> 9) + feedback) & 1023] / negative_half);
          o1 = o0;
          o0 = out;
          m.phase = (m.phase + m.increment) & phase_mask;
        }
      } else {
        o0 = o1 = 0;
        m.phase = (m.phase + m.increment * static_cast<uint32_t>(n)) & phase_mask;
      }
      m.previous_output[0] = static_cast<int16_t>(o0);
      m.previous_output[1] = static_cast<int16_t>(o1);
      if (ch == 8)
        cymbal_phase_used_ = ((k.phase + k.increment * static_cast<uint32_t>(n - 1)) & phase_mask) >> 9;
      k.phase = (k.phase + k.increment * static_cast<uint32_t>(n)) & phase_mask;
      continue;
    }
    Sounding& d = sounding[active];
    d.channel = ch;
    bool m_event = envelope_block(m, n, steps, x, d.m_att.data(), d.m_audible.data());
    d.carrier_event = envelope_block(k, n, steps, x, d.k_att.data(), d.k_audible.data());
    if (!c.additive) d.m_audible.fill(0);  // only additive channels mix the modulator
    runs[active] = {m.phase, m.increment, m.previous_output[0], m.previous_output[1],
                    c.feedback_shift, m_event, &tables.wave[m.waveform], d.m_att.data(),
                    d.m_out.data()};
    ++active;
  }

  int j = 0;
  for (; j + 2 < active; j += 3) run_modulator_triple(&runs[j], n);
  if (j + 1 < active) run_modulator_pair(runs[j], runs[j + 1], n);
  else if (j < active) run_modulator(runs[j], n);

  for (int a = 0; a < active; ++a) {
    const Sounding& d = sounding[a];
    const int ch = d.channel;
    Slot& m = slots_[modulator_slot(ch)];
    Slot& k = slots_[modulator_slot(ch) + 3];
    m.phase = runs[a].phase;
    m.previous_output[0] = static_cast<int16_t>(runs[a].o0);
    m.previous_output[1] = static_cast<int16_t>(runs[a].o1);

    int* carrier_mix = ch < 6 ? mix : mix + 1;  // channel 6-8 carriers reach the mix late
    const int modulated = channels_[ch].additive ? 0 : -1;
    const WaveTable& kw = tables.wave[k.waveform];
    uint32_t kp = k.phase;
    const uint32_t ki = k.increment;
    uint32_t used = 0;
    for (std::size_t i = 0; i < n; ++i) {
      used = kp >> 9;
      if (i == 0 && d.carrier_event) kp = 0;
      kp = (kp + ki) & phase_mask;
      int mo = d.m_out[i];
      int co = wave_output(kw, used + (mo & modulated), d.k_att[i]);
      mix[i] += mo & d.m_audible[i];
      carrier_mix[i] += co & d.k_audible[i];
    }
    k.phase = kp;
    if (ch == 8) cymbal_phase_used_ = used;
  }
}

// Rhythm mode: channels 6-8 as five drums, sample by sample since the hi-hat, snare and
// cymbal read each other's phases and the noise. Every drum counts twice in the mix.
void Opl2::render_drums(std::size_t n, const uint8_t* const* steps, int* mix) {
  SampleContext x{nullptr, tremolo_attenuation(), csm_pulse_};
  catch_up_noise();
  auto bit = [](uint32_t v, int b) { return static_cast<int>((v >> b) & 1); };
  for (std::size_t i = 0; i < n; ++i) {
    x.steps = steps[i];
    // Bass drum: a normal two-operator voice whose modulator is never heard.
    const Channel& bd = channels_[6];
    Slot& bm = slots_[12];
    Slot& bc = slots_[15];
    int feedback = bd.feedback_shift
                       ? (bm.previous_output[0] + bm.previous_output[1]) >> bd.feedback_shift
                       : 0;
    bool audible;
    int mo = step_slot<false>(bm, feedback, x, audible);
    bm.previous_output[1] = bm.previous_output[0];
    bm.previous_output[0] = static_cast<int16_t>(mo);
    int co = step_slot<false>(bc, bd.additive ? 0 : mo, x, audible);
    if (audible) mix[i + 1] += 2 * co;

    // Hi-hat, snare and cymbal take their phase from bits of slots 13 and 17 and the noise.
    // Each slot reads the other's phase as that slot last used it: the hi-hat (slot 13)
    // sees slot 17's phase of the previous sample, the cymbal (slot 17) slot 13's of this one.
    uint32_t h = slots_[13].phase >> 9, t = slots_[17].phase >> 9;
    auto x_bit = [&](uint32_t h, uint32_t t) {
      return (bit(h, 2) ^ bit(h, 7)) | (bit(h, 3) ^ bit(t, 5)) | (bit(t, 3) ^ bit(t, 5));
    };
    int hh_x = x_bit(h, cymbal_phase_used_), tc_x = x_bit(h, t);
    // The noise steps once per slot from slot 0 on, so slot k reads bit k of the register
    // as it stood at the start of the sample.
    int hh_noise = bit(noise_, 13), sd_noise = bit(noise_, 16);
    int hh_phase = 512 * hh_x + ((hh_x ^ hh_noise) ? 0xD0 : 0x34);
    int sd_phase = 512 * bit(h, 8) + 256 * (bit(h, 8) ^ sd_noise);
    int tc_phase = 512 * tc_x + 0x100;
    cymbal_phase_used_ = t;

    int hh = step_slot<true>(slots_[13], hh_phase, x, audible);
    if (audible) mix[i] += 2 * hh;
    int tom = step_slot<false>(slots_[14], 0, x, audible);
    if (audible) mix[i] += 2 * tom;
    int sd = step_slot<true>(slots_[16], sd_phase, x, audible);
    if (audible) mix[i + 1] += 2 * sd;
    int tc = step_slot<true>(slots_[17], tc_phase, x, audible);
    if (audible) mix[i + 1] += 2 * tc;

    // The OPL2 steps its noise register once per operator slot.
    noise_ = step_noise_9(step_noise_9(noise_));
  }
  noise_sample_ = sample_count_ + n;
}

// Only the drums read the noise, so it is brought up to date when they sound: 18 steps a
// sample since sample 0, where it held 1.
void Opl2::catch_up_noise() {
  uint64_t steps = (18 * ((sample_count_ - noise_sample_) % noise_period)) % noise_period;
  for (; steps >= 9; steps -= 9) noise_ = step_noise_9(noise_);
  for (; steps; --steps) noise_ = (noise_ >> 1) | (((noise_ ^ (noise_ >> 14)) & 1) << 22);
  noise_sample_ = sample_count_;
}

void Opl2::advance_envelope_counter() {
  // 18 bits; the carry out of the top bit comes back one advance later as an extra count.
  envelope_counter_ = (envelope_counter_ + 1 + envelope_carry_) & 0x3FFFF;
  envelope_carry_ = envelope_counter_ == 0;
}

std::size_t Opl2::block_length(std::size_t wanted) const {
  // Tremolo steps after samples 63 mod 64, vibrato after 1022 mod 1024.
  std::size_t n = std::min<std::size_t>(wanted, max_block - (sample_count_ & 63));
  uint64_t v = sample_count_ & 1023;
  if (v <= 1022) n = std::min<std::size_t>(n, 1023 - v);
  // One sample at a time where the next sample differs from this one in more than that:
  // a channel 0-2 modulator still to see a write, CSM pulses.
  if (modulator_view_pending_ || (csm_ && (timer_running_[0] || csm_pulse_)))
    n = 1;
  return n;
}

void Opl2::render_block(int16_t* out, std::size_t n) {
  std::array<const uint8_t*, max_block> steps;
  for (std::size_t i = 0; i < n; ++i) {
    uint64_t s = sample_count_ + i;
    if ((s & 1) == 0 && s >= 2) advance_envelope_counter();
    steps[i] = steps_for_counter(envelope_counter_, s);
  }
  std::array<int, max_block + 1> mix{};  // mix[n]: channel 6-8 carriers for the next block
  mix[0] = delayed_carriers_;
  bool rhythm = rhythm_ & 0x20;
  render_channels(rhythm ? 6 : 9, n, steps.data(), mix.data());
  if (rhythm) render_drums(n, steps.data(), mix.data());
  delayed_carriers_ = mix[n];
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<int16_t>(std::clamp(mix[i], -32768, 32767));  // the mix clamps
  end_of_block(n);
}

void Opl2::end_of_block(std::size_t n) {
  for (int ch = 0; modulator_view_pending_; ++ch) {
    if (modulator_view_pending_ & (1u << ch)) {
      see_channel(slots_[modulator_slot(ch)], channels_[ch]);
      modulator_view_pending_ &= static_cast<uint16_t>(~(1u << ch));
    }
  }
  csm_pulse_ = false;
  if (timer_running_[0] || timer_running_[1]) {
    for (std::size_t i = 0; i < n; ++i) {
      uint64_t s = sample_count_ + i;
      if ((s & 3) == 3) step_timer(0);
      if ((s & 15) == 15) step_timer(1);
    }
  }

  uint64_t last = sample_count_ + n - 1;
  if ((last & 63) == 63)
    tremolo_position_ = static_cast<uint8_t>(tremolo_position_ == 209 ? 0 : tremolo_position_ + 1);
  // The vibrato steps one sample before a tremolo step.
  if ((last & 1023) == 1022) {
    vibrato_position_ = (vibrato_position_ + 1) & 7;
    for (Slot& s : slots_)
      if (s.vibrato) update_increment(s);
  }
  sample_count_ += n;
}

void Opl2::step_timer(int t) {
  if (!timer_running_[t]) return;
  if (timer_counter_[t] == 255) {
    timer_counter_[t] = timer_preset_[t];
    if (!timer_masked_[t]) timer_flag_[t] = true;
    if (t == 0 && csm_) csm_pulse_ = true;
  } else {
    ++timer_counter_[t];
  }
}

void Opl2::generate(int16_t* out, std::size_t count) {
  while (count) {
    std::size_t n = block_length(count);
    render_block(out, n);
    out += n;
    count -= n;
  }
}

void Opl2::start_at_sample(uint64_t samples) {
  sample_count_ = samples;
  // Steps taken so far: tremolo after every sample 63 mod 64, vibrato after 1022 mod 1024.
  tremolo_position_ = static_cast<uint8_t>((samples / 64) % 210);
  vibrato_position_ = static_cast<uint8_t>(((samples + 1) / 1024) % 8);
  // The envelope counter: 8191 at samples 0 and 1, one more every even sample from 2 on, and
  // after each wrap (2^18 - 1 advances apart) one count skipped.
  constexpr uint64_t first_wrap = (1u << 18) - 8191, period = (1u << 18) - 1;
  // The counter is kept as the last sample used it; sample `samples` does its own advance.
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

int Opl2::tremolo_attenuation() const {
  // The depth bit acts at once, as a total-level change does.
  int v = tremolo_position_ < 105 ? tremolo_position_ : 210 - tremolo_position_;
  return (rhythm_ & 0x80) ? v >> 2 : v >> 4;
}

uint8_t Opl2::status() const {
  uint8_t s = 0x06;  // bits 2 and 1: the card's pull-ups
  if (timer_flag_[0]) s |= 0x40;
  if (timer_flag_[1]) s |= 0x20;
  if (s & 0x60) s |= 0x80;
  return s;
}

}  // namespace opl2
