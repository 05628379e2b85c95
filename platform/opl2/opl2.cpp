// The YM3812 sample by sample: the registers and the values derived from them, one sample
// of the chip as a line of the rules' stages (opl2_rules.hpp), and what the end of each
// sample steps (timers, LFOs, the channel 0-2 modulators' late view). The block renderer
// (opl2_blocks.cpp) renders the same samples many at a time.
#include "platform/opl2/opl2.hpp"

#include <algorithm>

#include "platform/opl2/opl2_rules.hpp"
#include "platform/opl2/opl2_tables.hpp"

namespace opl2 {
namespace {

// Operator of a register offset (0x00-0x15), or -1 where the offset addresses nothing.
int operator_of_offset(uint8_t offset) {
  int group = offset >> 3, within = offset & 7;
  if (group > 2 || within > 5) return -1;
  return group * 6 + within;
}

// Register C0-C8: bits 3..1 FB -> the feedback's multiplier, 2^(FB - 1), 0 for none.
uint8_t feedback_multiplier_of(uint8_t value) {
  int fb = (value >> 1) & 7;
  return static_cast<uint8_t>(fb ? 1 << (fb - 1) : 0);
}

// Channel register nibble -> channel; 9..B and E..F alias channels 0..2 on the die.
constexpr std::array<int8_t, 16> channel_of_nibble = {0, 1, 2, 3, 4,  5,  6, 7,
                                                      8, 0, 1, 2, -1, -1, 0, 1};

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
  for (; queue_head_ < queue_.size() && queue_[queue_head_].sample <= sample_count_;
       ++queue_head_) {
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
  std::array<uint8_t, 3> additive = {channels_[6].additive, channels_[7].additive,
                                     channels_[8].additive};
  for (std::size_t q = queue_head_; q < queue_.size() && queue_[q].sample == sample_count_ + 1;
       ++q) {
    const TimedWrite& w = queue_[q];
    if (w.reg < 0xC6 || w.reg > 0xC8) continue;
    const int c = w.reg - 0xC6;
    if (!additive[c] && !(w.value & 1))
      channels_[6 + c].feedback_multiplier = feedback_multiplier_of(w.value);
    additive[c] = w.value & 1;
  }
}

// The channel whose state alone a write changes, or -1 where it changes more, or what the
// block loops hold for a whole block (feedback, connection, waveforms, the drums): such a
// write ends a block.
int Opl2::channel_of_write(uint8_t reg) const {
  int channel = -1;
  switch (reg & 0xE0) {
    case 0x20:
    case 0x40:
    case 0x60:
    case 0x80: {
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
    case 0x20:
    case 0x40:
    case 0x60:
    case 0x80:
    case 0xE0: {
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
    c.feedback_multiplier = feedback_multiplier_of(value);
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
  // clang-format off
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
  // clang-format on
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
  envelope_counter_ = (envelope_counter_ + 1 + envelope_carry_) & envelope_counter_mask;
  envelope_carry_ = envelope_counter_ == 0;
}

SampleContext Opl2::start_sample() {
  return {envelope_steps(sample_count_), tremolo_attenuation(), csm_pulse_, test_register_};
}

int Opl2::tremolo_attenuation(int steps_ahead) const {
  // The depth bit acts at once, as a total-level change does.
  return tremolo_of((tremolo_position_ + steps_ahead) % tremolo_positions, rhythm_ & 0x80);
}

// A melodic channel: a two-operator voice, its modulator heard only where additive. Channel
// 6-8 carriers reach the mix a sample late.
void Opl2::channel_sample(int ch, const SampleContext& x, int& mix, int& late_mix) {
  const Channel& c = channels_[ch];
  const VoiceSample v =
      voice_sample(operators_[modulator_of(ch)], operators_[modulator_of(ch) + 3], c, x);
  if (c.additive && v.modulator.audible) mix += v.modulator.output;
  if (v.carrier.audible) (ch < 6 ? mix : late_mix) += v.carrier.output;
}

// Rhythm mode: channels 6-8 as five drums, each counted twice in the mix. The noise must
// stand at the start of this sample.
void Opl2::drums_sample(const SampleContext& x, int& mix, int& late_mix) {
  // Bass drum: a two-operator voice whose modulator is never heard.
  const VoiceSample bd = voice_sample(operators_[12], operators_[15], channels_[6], x);
  if (bd.carrier.audible) late_mix += drum_in_mix(bd.carrier.output);

  // Each of operators 13 and 17 reads the other's phase as that one last used it: the
  // hi-hat (13) sees 17's phase of the previous sample, the cymbal (17) 13's of this one.
  // The noise steps once per slot from slot 0 on, so slot k reads bit k of the register as
  // it stood at the start of the sample.
  uint32_t h = phase_of(operators_[13].phase), t = phase_of(operators_[17].phase);
  OperatorSample hh =
      operator_sample(operators_[13], hihat_phase(h, cymbal_phase_used_, bit(noise_, 13)), true, x);
  if (hh.audible) mix += drum_in_mix(hh.output);
  OperatorSample tom = operator_sample(operators_[14], 0, false, x);
  if (tom.audible) mix += drum_in_mix(tom.output);
  OperatorSample sd = operator_sample(operators_[16], snare_phase(h, bit(noise_, 16)), true, x);
  if (sd.audible) late_mix += drum_in_mix(sd.output);
  OperatorSample tc = operator_sample(operators_[17], cymbal_phase(h, t), true, x);
  if (tc.audible) late_mix += drum_in_mix(tc.output);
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

// The LFOs step by the LFO counter (opl2_rules.hpp); test bit 3 steps both every sample.
// Test bit 7 holds the counter, both positions and the noise, up to the end of the sample it
// is cleared in.
void Opl2::step_lfos(std::size_t n) {
  bool vibrato_stepped = false;
  if (lfo_held_) {
    lfo_held_ = test_register_ & test_lfo_reset;
    if (!(rhythm_ & 0x20)) ++noise_sample_;  // in rhythm mode the drums leave it unstepped
  } else if (test_register_ & test_lfos_every_sample) {
    tremolo_position_ = static_cast<uint8_t>((tremolo_position_ + 1) % tremolo_positions);
    vibrato_stepped = true;
    lfo_counter_ = static_cast<uint16_t>((lfo_counter_ + 1) % vibrato_period);
  } else {
    const uint64_t steps = tremolo_steps_within(lfo_counter_, n);
    tremolo_position_ = static_cast<uint8_t>((tremolo_position_ + steps) % tremolo_positions);
    vibrato_stepped = vibrato_steps_within(lfo_counter_, n) != 0;  // blocks end at its step
    lfo_counter_ = static_cast<uint16_t>((lfo_counter_ + n) % vibrato_period);
  }
  if (vibrato_stepped) {
    vibrato_position_ = (vibrato_position_ + 1) % vibrato_positions;
    for (Operator& op : operators_)
      if (op.vibrato) update_increment(op);
  }
}

void Opl2::start_at_sample(uint64_t samples) {
  sample_count_ = samples;
  // The LFO counter has counted every sample, the LFOs have taken every step so far.
  lfo_counter_ = static_cast<uint16_t>(samples % vibrato_period);
  tremolo_position_ = static_cast<uint8_t>(tremolo_steps_within(0, samples) % tremolo_positions);
  vibrato_position_ = static_cast<uint8_t>(vibrato_steps_within(0, samples) % vibrato_positions);
  // The envelope counter: 8191 at samples 0 and 1, one more every even sample from 2 on, and
  // after each wrap (2^18 - 1 advances apart) one count skipped. It is kept as the last
  // sample used it; sample `samples` makes its own advance.
  constexpr uint64_t first_wrap = envelope_counter_mask + 1 - 8191, period = envelope_counter_mask;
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

}  // namespace opl2
