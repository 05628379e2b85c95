// The YM3812 sample loop: registers into per-operator step values, then per sample the
// envelope, phase and waveform of each operator in slot order, the channel mix, and the
// end-of-sample updates of the LFOs, the envelope clock and the timers.
#include "platform/opl2/opl2.hpp"

#include <algorithm>
#include <bit>

#include "platform/opl2/opl2_tables.hpp"

namespace opl2 {
namespace {

constexpr uint32_t phase_mask = (1u << 19) - 1;
constexpr uint8_t no_rate = 64;  // step pattern column that never steps (rate 0)
constexpr uint16_t silent_logsin = 3072;  // any attenuation from here on gives magnitude 0
constexpr uint16_t negative_half = 0x8000;

// One waveform: for each 10-bit phase the log-sine value, with bit 15 set on the negative
// half-wave (the output is then the complement of the magnitude).
using WaveTable = std::array<uint16_t, 1024>;

std::array<WaveTable, 4> make_wave_tables() {
  const auto& logsin = logsin_rom();
  std::array<WaveTable, 4> w{};
  for (int p = 0; p < 1024; ++p) {
    int q = p & 255;
    bool quarter = p & 256, half = p & 512;
    uint16_t mirrored = logsin[quarter ? 255 - q : q];
    w[0][p] = static_cast<uint16_t>(mirrored | (half ? negative_half : 0));
    w[1][p] = half ? silent_logsin : mirrored;
    w[2][p] = mirrored;
    w[3][p] = quarter ? silent_logsin : logsin[q];
  }
  return w;
}

const std::array<WaveTable, 4>& wave_tables() {
  static const auto tables = make_wave_tables();
  return tables;
}

// Magnitudes by the low byte of the attenuation, before the shift by the high part.
std::array<uint16_t, 256> make_exp_mantissa() {
  std::array<uint16_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint16_t>(exp_of_attenuation(i));
  return t;
}

const std::array<uint16_t, 256>& exp_mantissa() {
  static const auto table = make_exp_mantissa();
  return table;
}

// The envelope step ("shift", 0..3) of every rate (column RH * 4 + RL, or no_rate) for
// each combination of sample parity, the envelope counter's lowest set bit and its low
// two bits. Looked up once per sample, then once per operator.
using StepColumns = std::array<uint8_t, 65>;
using StepPatterns = std::array<std::array<std::array<StepColumns, 4>, 14>, 2>;

StepPatterns make_step_patterns() {
  StepPatterns patterns{};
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
          patterns[parity][a][low][column] = static_cast<uint8_t>(s);
        }
  return patterns;
}

const StepPatterns& step_patterns() {
  static const auto patterns = make_step_patterns();
  return patterns;
}

// The envelope clock of sample n: it advances every second sample, one behind.
const uint8_t* steps_for_sample(uint64_t n) {
  uint64_t q = n >= 2 ? n / 2 - 1 : 0;
  int a = (q & 8191) ? 1 + std::countr_zero(q) : 0;
  return step_patterns()[n & 1][a][q & 3].data();
}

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

// ---- One sample --------------------------------------------------------------------------

// Envelope, phase and waveform of one operator for this sample. `input` is the phase
// modulation, or for the rhythm drums the whole 10-bit phase. `audible` tells the mix
// whether the operator counts (an operator whose envelope is off adds 0, not -1).
template <bool drum_phase>
int Opl2::step_slot(Slot& s, int input, const uint8_t* steps, bool& audible) {
  const WaveTable& wave = wave_tables()[s.waveform];
  bool key = s.key | csm_pulse_;
  uint32_t used = s.phase >> 9;

  if (!key && s.state == EnvelopeState::release && s.level == 511) {
    // Idle: the envelope holds and the magnitude is 0; only the phase moves on (its sign
    // still reaches modulation and feedback).
    audible = false;
    s.phase = (s.phase + s.increment) & phase_mask;
    uint16_t e = wave[(drum_phase ? input : used + input) & 1023];
    return -(e >> 15);
  }

  int attenuation =
      std::min(511, s.level + s.base_attenuation + (tremolo_attenuation_ & s.tremolo_mask));
  bool event = key && s.state == EnvelopeState::release;
  audible = event || s.state == EnvelopeState::attack || s.level < 504;

  // Envelope: this sample used the level above; now step it.
  int old = s.level, w = old, increment = 0;
  int shift = steps[s.rate_index[static_cast<int>(event ? EnvelopeState::attack : s.state)]];
  if (event) {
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
      if (old < 504 && !event && shift) increment = 1 << (shift - 1);
      break;
  }
  s.level = static_cast<uint16_t>((w + increment) & 511);  // 9 bits, wraps
  if (event) s.state = EnvelopeState::attack;
  if (!key) s.state = EnvelopeState::release;

  // Phase: this sample used the accumulator as it was; a key-on clears it before the step.
  if (event) s.phase = 0;
  s.phase = (s.phase + s.increment) & phase_mask;

  uint16_t e = wave[(drum_phase ? input : used + input) & 1023];
  int a = (e & 0x1FFF) + 8 * attenuation;
  int m = exp_mantissa()[a & 255] >> (a >> 8);
  return (e & negative_half) ? ~m : m;
}

int16_t Opl2::generate_sample() {
  const uint8_t* steps = steps_for_sample(sample_count_);
  int mix = delayed_carriers_;
  int delayed = 0;
  bool rhythm = rhythm_ & 0x20;
  int melodic_channels = rhythm ? 6 : 9;

  for (int ch = 0; ch < melodic_channels; ++ch) {
    Channel& c = channels_[ch];
    Slot& m = slots_[modulator_slot(ch)];
    Slot& k = slots_[modulator_slot(ch) + 3];
    int feedback =
        c.feedback_shift ? (m.previous_output[0] + m.previous_output[1]) >> c.feedback_shift : 0;
    bool mod_audible, car_audible;
    int mo = step_slot<false>(m, feedback, steps, mod_audible);
    m.previous_output[1] = m.previous_output[0];
    m.previous_output[0] = static_cast<int16_t>(mo);
    int co = step_slot<false>(k, c.additive ? 0 : mo, steps, car_audible);
    if (c.additive && mod_audible) mix += mo;
    if (car_audible) (ch < 6 ? mix : delayed) += co;
  }

  if (rhythm) {
    // Bass drum: a normal two-operator voice whose modulator is never heard.
    Channel& bd = channels_[6];
    Slot& bm = slots_[12];
    Slot& bc = slots_[15];
    int feedback = bd.feedback_shift
                       ? (bm.previous_output[0] + bm.previous_output[1]) >> bd.feedback_shift
                       : 0;
    bool audible;
    int mo = step_slot<false>(bm, feedback, steps, audible);
    bm.previous_output[1] = bm.previous_output[0];
    bm.previous_output[0] = static_cast<int16_t>(mo);
    int co = step_slot<false>(bc, bd.additive ? 0 : mo, steps, audible);
    if (audible) delayed += 2 * co;

    // Hi-hat, snare and cymbal take their phase from bits of slots 13 and 17 and the noise.
    uint32_t h = slots_[13].phase >> 9, t = slots_[17].phase >> 9;
    auto bit = [](uint32_t v, int b) { return static_cast<int>((v >> b) & 1); };
    int x = (bit(h, 2) ^ bit(h, 7)) | (bit(h, 3) ^ bit(t, 5)) | (bit(t, 3) ^ bit(t, 5));
    int n = noise_ & 1;
    int hh_phase = 512 * x + ((x ^ n) ? 0xD0 : 0x34);
    int sd_phase = 512 * bit(h, 8) + 256 * (bit(h, 8) ^ n);
    int tc_phase = 512 * x + 0x80;

    int hh = step_slot<true>(slots_[13], hh_phase, steps, audible);
    if (audible) mix += 2 * hh;
    int tom = step_slot<false>(slots_[14], 0, steps, audible);
    if (audible) mix += 2 * tom;
    int sd = step_slot<true>(slots_[16], sd_phase, steps, audible);
    if (audible) delayed += 2 * sd;
    int tc = step_slot<true>(slots_[17], tc_phase, steps, audible);
    if (audible) delayed += 2 * tc;
  }

  delayed_carriers_ = delayed;
  end_of_sample();
  return static_cast<int16_t>(std::clamp(mix, -32768, 32767));
}

void Opl2::end_of_sample() {
  for (int ch = 0; modulator_view_pending_; ++ch) {
    if (modulator_view_pending_ & (1u << ch)) {
      see_channel(slots_[modulator_slot(ch)], channels_[ch]);
      modulator_view_pending_ &= static_cast<uint16_t>(~(1u << ch));
    }
  }
  csm_pulse_ = false;

  uint64_t n = sample_count_;
  if ((n & 63) == 63)
    tremolo_position_ = static_cast<uint8_t>(tremolo_position_ == 209 ? 0 : tremolo_position_ + 1);
  // The tremolo value is formed here, once a sample, so a depth change shows a sample late.
  int v = tremolo_position_ < 105 ? tremolo_position_ : 210 - tremolo_position_;
  tremolo_attenuation_ = static_cast<uint8_t>((rhythm_ & 0x80) ? v >> 2 : v >> 4);
  // The vibrato steps one sample before a tremolo step.
  if ((n & 1023) == 1022) {
    vibrato_position_ = (vibrato_position_ + 1) & 7;
    for (Slot& s : slots_)
      if (s.vibrato) update_increment(s);
  }
  if ((n & 3) == 3) step_timer(0);
  if ((n & 15) == 15) step_timer(1);

  if (rhythm_ & 0x20) {
    // The OPL2 steps its noise register once per operator slot. Only the drums read it, so
    // it is stepped only while rhythm mode is on.
    for (int i = 0; i < 18; ++i) {
      uint32_t b = (noise_ ^ (noise_ >> 14)) & 1;
      noise_ = (noise_ >> 1) | (b << 22);
    }
  }
  ++sample_count_;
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
  for (std::size_t i = 0; i < count; ++i) out[i] = generate_sample();
}

uint8_t Opl2::status() const {
  uint8_t s = 0x06;  // bits 2 and 1: the card's pull-ups
  if (timer_flag_[0]) s |= 0x40;
  if (timer_flag_[1]) s |= 0x20;
  if (s & 0x60) s |= 0x80;
  return s;
}

}  // namespace opl2
