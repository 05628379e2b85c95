// Our YM3812 (OPL2): 18 operators in 9 two-operator channels, rendered at 49,716 Hz with
// every sample exactly as the chip computes it. Register writes land between samples; the
// samples are the clamped 16-bit linear mix (the DAC's floating-point rounding is not applied).
//
// Registers (reset clears them all to 0):
//   01        bit 5 WSE: E0-F5 writes are stored only while it is set; the waveforms stay in
//             use when it is cleared. Test bits, as the die acts on them: bit 0 every
//             operator's attenuation 0; bit 1 the timers step in every slot (18 times a
//             sample); bit 2 every phase accumulator restarts from 0 each sample; bit 3 the
//             tremolo and vibrato step every sample; bit 7 the LFOs reset to 0 and held, the
//             noise held. Bits 4 and 6 change nothing heard (bit 6's debug output on status
//             bit 0 is not modelled).
//   02 / 03   timer 1 preset (steps of 4 samples, 80.5 us) / timer 2 preset (16 samples)
//   04        bit 7 clear both timer flags (rest of the byte ignored); bit 6 mask T1,
//             bit 5 mask T2, bit 1 start T2, bit 0 start T1
//   08        bit 7 CSM (timer 1 overflow keys every operator on for one sample),
//             bit 6 NTS (key-scale number takes F-number bit 8 instead of bit 9)
//   20-35     per operator: bit 7 AM, 6 VIB, 5 EGT (hold at sustain), 4 KSR, 3..0 MULT
//   40-55     per operator: bits 7..6 KSL (1 = 3 dB/oct, 2 = 1.5, 3 = 6), 5..0 TL (0.75 dB)
//   60-75     per operator: bits 7..4 AR, 3..0 DR
//   80-95     per operator: bits 7..4 SL (3 dB steps, 15 = 93 dB), 3..0 RR
//   A0-A8     per channel: F-number bits 7..0
//   B0-B8     per channel: bit 5 KEY-ON, 4..2 BLOCK, 1..0 F-number bits 9..8
//   BD        bit 7 tremolo depth (4.8 dB), 6 vibrato depth (14 cent), 5 rhythm mode,
//             4..0 drum keys BD SD TOM TC HH
//   C0-C8     per channel: bits 3..1 FB (feedback), bit 0 CON (1 = additive)
//   E0-F5     per operator: bits 1..0 waveform (sine, half, abs, quarter)
// Operators are numbered 0..17 in the order the chip processes them (the chip's "slots");
// operator k sits at register offset k + 2 * (k / 6); offsets 06, 07, 0E, 0F and 16-1F
// address nothing. Channel nibbles 9, A, B, E, F alias channels 0, 1, 2, 0, 1 as on
// the die; C and D do nothing.
// Status (read): bit 7 IRQ, 6 timer 1 flag, 5 timer 2 flag; bits 2 and 1 read as 1 (the
// card's pull-ups), so an idle chip reads 0x06.
//
// The chip's rules are written once each in opl2_rules.hpp, one function per stage
// (envelope, phase, feedback, output, LFOs, drum phases, noise, envelope clock); opl2.cpp
// holds the registers and generate_sample_by_sample(), which applies the rules one sample at
// a time, and opl2_blocks.cpp generate(), which renders blocks of samples built from the same
// functions (the tests hold the two equal).
//
// Quirks of the die that are kept: the carriers of channels 6-8 reach the mix one sample
// after everything else, yet a feedback change there that leaves the connection at 0 is
// heard in the sample it is written for (the modulator takes it a sample early); the
// modulators of channels 0-2 see F-number, block and key-on writes one sample after their
// carriers; the envelope clock is an 18-bit counter that skips one count after it wraps
// (every 2^19 samples); the tremolo depth bit acts at once; the timers step at the end of
// the samples 2 mod 4 (timer 1) and 14 mod 16 (timer 2) of the LFO counter, a timer started
// in a sample counting only after it, and a CSM pulse keys the operators in the sample after
// the overflow (or start). Rhythm mode follows the die sample for sample: the drum phase
// formulas, the noise register stepped once per slot from sample 0, each drum reading the
// other operators' phases as they were last used, and the cymbal's phase bits that the
// hi-hat reads latched only while rhythm mode is on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace opl2 {

constexpr int sample_rate = 49716;  // 3,579,545 Hz / 72, rounded as WAV headers give it

enum class EnvelopeState : uint8_t { attack, decay, sustain, release };
constexpr int max_level = 511;  // the envelope's 9-bit level at its silent end (0 is loudest)

// One operator: its register fields, the values derived from them, and its running state.
struct Operator {
  uint32_t phase = 0;          // 19-bit accumulator; the waveform sees bits 18..9
  uint32_t increment = 0;      // phase step, vibrato included
  uint16_t level = max_level;  // 9-bit envelope level
  EnvelopeState state = EnvelopeState::release;
  uint8_t key = 0;                // key-on from the channel or a drum bit (the CSM pulse is added)
  uint16_t base_attenuation = 0;  // 4 * TL + key-scale level, envelope units
  uint8_t tremolo_mask = 0;       // 0xFF when AM is set
  uint8_t waveform = 0;
  std::array<uint8_t, 4> rate_column{64, 64, 64, 64};  // envelope step column by state
  bool attack_instant = false;          // attack rate reaches 15: jump to 0 on key-on
  uint8_t sustain_target = 0;           // level / 16 at which decay ends
  int16_t previous_output[2] = {0, 0};  // last two outputs, newest first, for feedback
  // Register fields.
  uint8_t multiplier_x2 = 1, ksr = 0, sustain_hold = 0, vibrato = 0, ksl = 0, tl = 0;
  uint8_t ar = 0, dr = 0, rr = 0;
  // The channel registers as this operator sees them.
  uint16_t fnum = 0;
  uint8_t block = 0, channel_key = 0, drum_key = 0;
};

struct Channel {
  uint16_t fnum = 0;
  uint8_t block = 0, key = 0;
  uint8_t feedback_multiplier = 0;  // 2^(FB - 1), 0 for no feedback
  uint8_t additive = 0;
};

struct SampleContext;   // what every operator of one sample shares (opl2_rules.hpp)
struct BlockEnvelope;   // the envelope clock's steps through a block (opl2_blocks.cpp)
struct BlockClock;      // a block's view of them
struct BlockTremolo;    // the tremolo through a block
struct BlockWorkspace;  // what blocks are rendered in, with the envelopes the chip keeps

class Opl2 {
 public:
  Opl2();
  ~Opl2();
  Opl2(Opl2&&) noexcept;
  Opl2& operator=(Opl2&&) noexcept;
  void reset() { *this = Opl2(); }

  // Takes effect from the next sample that generate() produces.
  void write(uint8_t reg, uint8_t value);
  // Takes effect from sample `sample` (samples_generated() counts them), not before any write
  // made earlier. Writes known ahead let generate() render longer blocks: a write that
  // changes one channel's pitch, key or envelope only splits that channel's run. A feedback
  // change of channels 6-8 that leaves the connection at 0 acts from the sample before, as
  // on the die, if it is told before that sample is rendered.
  void write_at(uint64_t sample, uint8_t reg, uint8_t value);
  void generate(int16_t* out, std::size_t count);
  // The same samples, one at a time through the chip's rules (slow; the tests' model).
  void generate_sample_by_sample(int16_t* out, std::size_t count);
  uint8_t status() const {
    uint8_t s = 0x06;  // bits 2 and 1: the card's pull-ups
    if (timer_flag_[0]) s |= 0x40;
    if (timer_flag_[1]) s |= 0x20;
    if (s & 0x60) s |= 0x80;
    return s;
  }
  // Makes the queued writes that take effect from the next sample, as generate() would
  // before rendering it (a status read between two samples sees them).
  void apply_due_writes();
  // Whether status() reads the same at every later sample until a write is made: no timer
  // runs and no queued write is to the timer control.
  bool status_settled() const {
    return !timer_running_[0] && !timer_running_[1] && queued_timer_controls_ == 0;
  }

  uint64_t samples_generated() const { return sample_count_; }

  // For a chip just reset: as if it had run, untouched, for `samples` samples, so that its
  // LFOs and envelope clock stand where they would (a chip that joins a running machine).
  void start_at_sample(uint64_t samples);

  using EnvelopeState = opl2::EnvelopeState;
  // For tests and tools that look inside: operator 0..17 in the chip's processing order.
  uint16_t envelope_level(int op) const { return operators_[op].level; }
  EnvelopeState envelope_state(int op) const { return operators_[op].state; }

 private:
  struct TimedWrite {
    uint64_t sample;
    uint8_t reg, value;
  };

  void apply(uint8_t reg, uint8_t value);
  void see_feedback_early();
  int channel_of_write(uint8_t reg) const;
  void see_late_view(int channel);
  void write_operator_register(int op, uint8_t base, uint8_t value);
  void write_channel_register(int channel, uint8_t base, uint8_t value);
  void write_timer_control(uint8_t value);
  void write_rhythm(uint8_t value);
  void see_channel(Operator& op, const Channel& channel);
  void update_increment(Operator& op);
  void update_attenuation(Operator& op);
  void update_rates(Operator& op);

  int16_t render_sample();
  void channel_sample(int channel, const SampleContext& context, int& mix, int& late_mix);
  void drums_sample(const SampleContext& context, int& mix, int& late_mix);
  SampleContext start_sample();
  const uint8_t* envelope_steps(uint64_t sample);
  std::size_t block_length(std::size_t wanted) const;
  BlockClock envelope_through_block(std::size_t count);
  void render_block(int16_t* out, std::size_t count);
  void channels_block(int channels, std::size_t count, const BlockClock& clock,
                      const BlockTremolo& tremolo, int* mix, std::span<const TimedWrite> writes);
  void drums_block(std::size_t count, const BlockClock& clock, const BlockTremolo& tremolo,
                   int* mix);
  void end_of_samples(std::size_t count);
  void write_test_register(uint8_t value);
  void step_timers(std::size_t count);
  void step_timer(int timer, bool keys_csm);
  void step_lfos(std::size_t count);
  void advance_envelope_counter();
  void catch_up_noise();
  int tremolo_attenuation(int steps_ahead = 0) const;

  std::array<Operator, 18> operators_{};
  std::array<Channel, 9> channels_{};
  uint8_t test_register_ = 0;
  bool waveform_select_ = false;
  bool csm_ = false, note_select_ = false;
  uint8_t rhythm_ = 0;  // register BD
  uint8_t timer_preset_[2] = {0, 0};
  uint16_t timer_counter_[2] = {0, 0};
  bool timer_running_[2] = {false, false};
  bool timer_starting_[2] = {false, false};  // started in this sample: its step does not count
  bool timer_masked_[2] = {false, false};
  bool timer_flag_[2] = {false, false};
  bool csm_pulse_ = false;               // all operators keyed on for the next sample
  uint16_t modulator_view_pending_ = 0;  // channels 0-2 whose modulator sees a write late
  uint64_t sample_count_ = 0;
  uint16_t lfo_counter_ = 0;                // drives the LFOs and timers; mod 1024, all they read
  bool lfo_held_ = false;                   // test bit 7, to the end of the sample it is cleared in
  bool operator0_vibrato_pending_ = false;  // test bit 7's reset, still to reach operator 0
  uint8_t tremolo_position_ = 0;            // 0..209
  uint8_t vibrato_position_ = 0;            // 0..7
  uint32_t envelope_counter_ = 8191;        // 18 bits, as the last sample used it
  bool envelope_carry_ = false;             // the counter wrapped: its next advance counts 2
  int delayed_carriers_ = 0;                // channel 6-8 carriers of the previous sample
  uint32_t noise_ = 1;                      // 23-bit drum noise register, as at noise_sample_
  uint64_t noise_sample_ = 0;
  std::vector<TimedWrite> queue_;  // writes still to take effect, in order
  std::size_t queue_head_ = 0;
  int queued_timer_controls_ = 0;                    // writes to register 04 in the queue
  std::unique_ptr<BlockWorkspace> block_workspace_;  // made with the first block
  uint32_t cymbal_phase_used_ = 0;  // operator 17's phase in the last rhythm sample (the hi-hat's)
};

}  // namespace opl2
