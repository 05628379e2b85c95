// The block renderer: many samples of the chip at once, built from the same rules as the
// sample-by-sample model (opl2_rules.hpp), wherever the chip's state lets a block's samples
// go through one stage at a time. The tests hold its samples equal to the model's.
#include "platform/opl2/opl2.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "platform/opl2/opl2_rules.hpp"
#include "platform/opl2/opl2_tables.hpp"

namespace opl2 {

// A block is a run of samples within which nothing global changes: no LFO steps, no CSM
// pulse falls, no channel 0-2 modulator is still to see a write at its start, and the only
// register writes are ones that change a single melodic channel's pitch, key or envelope
// (channel_of_write()). Outside rhythm mode the channels do not see each other, so each one
// goes through the whole block a stage at a time: envelopes and phases in runs between its
// own writes (a key-on event can only fall on a run's first sample), then modulators, then
// carriers.

namespace {
constexpr std::size_t max_block = 256;
}  // namespace

// The envelope clock through a block, and for each rate column the sum of its climbs from
// the block's first sample (worked out when an operator first asks for that column).
struct BlockEnvelope {
  std::array<const uint8_t*, max_block> steps;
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

// The sums depend on nothing but the envelope clock's steps through the block, and spans
// repeat those from one to the next but for a sample or two (the counter's rank), so the chip
// keeps the last few spans' steps and sums under a key that tells them apart (0 for a block
// whose steps are not kept).
struct BlockEnvelopes {
  static constexpr std::size_t kept = 8;  // the rank takes about that many values
  std::array<BlockEnvelope, kept> full;
  std::array<uint64_t, kept> last_use{};  // the one longest unused makes room
  uint64_t uses = 0;
  BlockEnvelope other;

  // `found` tells whether its steps are there already.
  BlockEnvelope& find(uint32_t key, bool& found) {
    found = false;
    if (key == 0) return other;
    ++uses;
    for (std::size_t k = 0; k < kept; ++k)
      if (full[k].key == key) {
        last_use[k] = uses;
        found = true;
        return full[k];
      }
    std::size_t k = static_cast<std::size_t>(std::min_element(last_use.begin(), last_use.end()) -
                                             last_use.begin());
    last_use[k] = uses;
    full[k].key = key;
    return full[k];
  }
};

// A block's view of the envelope clock: its samples are those from `offset` on of the span
// `envelope` was worked out for.
struct BlockClock {
  BlockEnvelope* envelope;
  std::size_t offset;
  const uint8_t* steps(std::size_t i) const { return envelope->steps[offset + i]; }
  const int16_t* climbs(int column) const { return envelope->climbs(column) + offset; }
};

// The tremolo through a block: its attenuation in each stretch between its steps, the first
// step before sample `first_step`, then every tremolo_period.
struct BlockTremolo {
  std::size_t first_step;
  std::array<int, max_block / tremolo_period + 2> attenuation;
  int at(std::size_t sample, uint32_t lfo_counter) const {
    return attenuation[static_cast<std::size_t>(tremolo_steps_within(lfo_counter, sample))];
  }
};

Opl2::Opl2() = default;
Opl2::~Opl2() = default;
Opl2::Opl2(Opl2&&) noexcept = default;
Opl2& Opl2::operator=(Opl2&&) noexcept = default;

namespace {

enum class Heard : uint8_t { never, always, sometimes };

// The envelope of one operator through samples [first, end) of a block: 8 x the attenuation
// of each sample, and -1 where it counts in the mix, 0 where not. `event` tells whether a
// key-on event fell on the first of them. Where the envelope rests (held, or off) the values
// are filled in; where it only climbs (decay, sustain or release, with the key as they need
// it) the level follows the block's climb sums for its rate, as long as no sample reaches a
// level at which the rule does something else (the snap to silence at off_level, the end of
// decay); everything else goes through envelope() sample by sample.
Heard envelope_block(Operator& op, bool key, int base, const BlockClock& clock, std::size_t first,
                     std::size_t end, int16_t* attenuation8, int* audible, bool& event) {
  const std::size_t n = end;
  event = false;
  // At rest and heard: held at sustain, or an attack that cannot move.
  bool held =
      key &&
      ((op.state == EnvelopeState::sustain && op.level < off_level &&
        op.rate_column[static_cast<int>(EnvelopeState::sustain)] == no_rate) ||
       (op.state == EnvelopeState::attack && op.level != 0 &&
        (op.rate_column[static_cast<int>(EnvelopeState::attack)] == no_rate || op.attack_instant)));
  // The mix reads `audible` only where it changes within the block, so a run that fills
  // the block's rest writes it only after samples of the other kind.
  bool heard = false, unheard = false;
  std::size_t i = first;
  while (i < n) {
    const int level = op.level;
    // At rest and silent: at max_level outside attack, with the key as the state has it (a
    // released key in release; a held one in decay or sustain, unless decay is about to
    // end there).
    bool off = level == max_level && op.state != EnvelopeState::attack &&
               key == (op.state != EnvelopeState::release) &&
               !(op.state == EnvelopeState::decay && op.sustain_target == 31);
    if (held || off) {
      std::fill(attenuation8 + i, attenuation8 + n,
                static_cast<int16_t>(8 * attenuation_of(level, base)));
      if (held ? unheard : heard) std::fill(audible + i, audible + n, held ? -1 : 0);
      (held ? heard : unheard) = true;
      break;
    }
    bool climbing = key ? op.state == EnvelopeState::decay || op.state == EnvelopeState::sustain
                        : op.state == EnvelopeState::release;
    int limit = off_level;
    if (op.state == EnvelopeState::decay) {
      if ((level >> 4) == op.sustain_target)
        climbing = false;  // decay ends in this sample
      else if (level < 16 * op.sustain_target)
        limit = 16 * op.sustain_target;
    }
    if (climbing && level < limit) {
      const int16_t* climb = clock.climbs(op.rate_column[static_cast<int>(op.state)]);
      const int from = climb[i];
      if (level + climb[n - 1] - from < limit) {
        // 16 bits wide, eight samples to a vector: every value here is below 2^13.
        const int16_t offset = static_cast<int16_t>(level - from + base);
        for (std::size_t j = i; j < n; ++j)
          attenuation8[j] = static_cast<int16_t>(
              std::min<int16_t>(max_level, static_cast<int16_t>(climb[j] + offset)) << 3);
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
        attenuation8[i] = static_cast<int16_t>(8 * attenuation_of(l, base));
        audible[i] = -1;
        l += attack_climb(l, clock.steps(i)[column]);
      }
      op.level = static_cast<uint16_t>(l);
      heard = true;
      continue;
    }
    EnvelopeStep e = envelope(op, key, clock.steps(i), base);
    attenuation8[i] = static_cast<int16_t>(8 * e.attenuation);
    audible[i] = e.audible ? -1 : 0;
    event |= e.event;
    (e.audible ? heard : unheard) = true;
    ++i;
  }
  return !heard ? Heard::never : unheard ? Heard::sometimes : Heard::always;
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

// A modulator's samples through a block: its phases, 8 x its attenuations, its outputs; and
// its carrier's attenuations, which the carrier loop reads beside the outputs, from the same
// base (one register fewer there). The block keeps those of all its channels side by side,
// the feedback chains' first, so that the chain loop finds each chain's at a fixed offset
// from one base.
struct ModulatorSamples {
  std::array<uint32_t, max_block> phase;
  std::array<int16_t, max_block> att;
  // Its outputs, after the last two before the block (the feedback of its first two samples).
  std::array<int, 2 + max_block> outputs;
  int* out() { return outputs.data() + 2; }
  const int* out() const { return outputs.data() + 2; }
  std::array<int16_t, max_block> k_att;  // the carrier's, 8 x attenuation
};

// A channel through a block: its two operators' audibility and phases, and its modulator's
// samples.
struct Voice {
  Heard modulator_heard, carrier_heard;
  ModulatorSamples* m;
  std::array<int, max_block> m_audible, k_audible;
  // The carrier's phases, made where they are used: a line from each of the samples at
  // which a register write split the block (most blocks have one).
  int k_segments = 0;
  std::array<PhaseLine, max_block> k_lines;
  std::array<std::size_t, max_block + 1> k_starts;
};

// A modulator with feedback through a block: each output is part of the next sample's phase.
struct FeedbackChain {
  int multiplier;  // never 0: a chain is only made with feedback on
  const WaveTable* wave;
};

// Chains side by side, so that the table loads of one overlap the others'. Each keeps only
// its newest output in a register and reads the one before it back from its outputs in the
// workspace (GCC is told not to carry that one in a register too: CMakeLists.txt). (With
// both kept among the loop's locals, nine chains overflow the registers, and the spilled
// values made the loop's speed hang on where the stack happened to lie against the
// workspace: up to 2.7 times slower from one build or call depth to another.)
template <std::size_t group>
void run_chains(const FeedbackChain* c, ModulatorSamples* s, std::size_t n) {
  std::array<int, group> newest;
  for (std::size_t g = 0; g < group; ++g) newest[g] = s[g].out()[-1];
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t g = 0; g < group; ++g) {
      int* out = s[g].out();
      const uint32_t phase = s[g].phase[i] + feedback(newest[g], out[i - 2], c[g].multiplier);
      newest[g] = output(*c[g].wave, phase, s[g].att[i]);
      out[i] = newest[g];
    }
}

// Out of line: the chain loop needs every register the compiler can give it.
[[gnu::noinline]] void run_all_chains(const FeedbackChain* chains, ModulatorSamples* s, int count,
                                      std::size_t n) {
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

// A muted sine modulator with feedback: its magnitude is 0 whatever the phase, so its output
// is its sign alone (silent_output), and the chain needs no table.
struct MutedChain {
  int multiplier;
  ModulatorSamples* samples;
};

// The feedback of two such outputs, 0 or -1 each, is 0 or -1 itself, whatever FB.
constexpr bool feedback_of_signs_is_a_sign() {
  for (int multiplier = 1; multiplier <= 64; multiplier *= 2)
    for (int newest : {0, -1})
      for (int older : {0, -1})
        if (int f = feedback(newest, older, multiplier); f != 0 && f != -1) return false;
  return true;
}
static_assert(feedback_of_signs_is_a_sign());

// A feedback of -1 moves a 10-bit phase onto the other half-wave only from 0 or 512, so an
// output depends on the outputs before it only at a phase on a half-wave's edge: the chain's
// outputs are their phases' signs, and then, in order, those on an edge by the rule.
void run_muted_chain(const MutedChain& c, std::size_t n) {
  const uint32_t* phase = c.samples->phase.data();
  int* out = c.samples->out();
  auto on_edge = [](uint32_t p) { return (p & 511) == 0; };
  bool edges = false;
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = silent_output(0, phase[i]);
    edges |= on_edge(phase[i]);
  }
  if (edges)
    for (std::size_t i = 0; i < n; ++i)
      if (on_edge(phase[i]))
        out[i] = silent_output(0, phase[i] + feedback(out[i - 1], out[i - 2], c.multiplier));
}

// An operator through a block that no write splits: its envelope in runs that end at the
// tremolo's steps (where it has tremolo), 8 x attenuation into `att8`; its phases' line.
// Whether it is heard at all, and where it is heard only sometimes, `audible`.
Heard operator_block(Operator& op, bool key, const BlockClock& clock, const BlockTremolo& tremolo,
                     uint32_t lfo_counter, std::size_t n, int16_t* att8, int* audible,
                     PhaseLine& line) {
  RunsHeard runs;
  bool event = false;
  std::size_t start = 0;
  auto run_piece = [&](std::size_t end) {
    bool run_event;
    runs.add(envelope_block(
                 op, key, op.base_attenuation + (tremolo.at(start, lfo_counter) & op.tremolo_mask),
                 clock, start, end, att8, audible, run_event),
             start);
    event |= run_event && start == 0;  // a key-on event can only fall on the block's first sample
    start = end;
  };
  if (op.tremolo_mask)
    for (std::size_t step = tremolo.first_step; step < n; step += tremolo_period) run_piece(step);
  run_piece(n);
  line = phase_line(op, event, n);
  return runs.verdict(n, audible);
}

// Each sample's phase of an operator through a block, from its line.
void write_phases(PhaseLine line, std::size_t n, uint32_t* phases) {
  phases[0] = line.first;
  for (std::size_t i = 1; i < n; ++i) phases[i] = line.next();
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
  return output(*c.wave, phase + (fm ? v.m->out()[i] : 0), v.m->k_att[i]);
}

// Two carriers into the same mix share a pass, one load and store of the mix for both. Out
// of line: inlined into channels_block(), the loop was left short of a register or two and
// reloaded its phase steps and a table's address from the stack every sample.
template <bool fm_a, bool fm_b>
[[gnu::noinline]] void mix_carrier_pair(const Carrier& a, const Carrier& b, std::size_t n) {
  PhaseLine pa = a.voice->k_lines[0], pb = b.voice->k_lines[0];
  a.mix[0] += carrier_sample<fm_a>(a, 0, pa.first) + carrier_sample<fm_b>(b, 0, pb.first);
  for (std::size_t i = 1; i < n; ++i)
    a.mix[i] += carrier_sample<fm_a>(a, i, pa.next()) + carrier_sample<fm_b>(b, i, pb.next());
}

// A carrier's samples [first, n) of a block, whose phases are the line from `first`.
template <bool fm>
void mix_carrier(const Carrier& c, PhaseLine p, std::size_t first, std::size_t n) {
  c.mix[first] += carrier_sample<fm>(c, first, p.first);
  for (std::size_t i = first + 1; i < n; ++i) c.mix[i] += carrier_sample<fm>(c, i, p.next());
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
    } else if (j + 1 < count && carriers[j + 1].mix == a.mix &&
               carriers[j + 1].voice->k_segments == 1) {
      const Carrier& b = carriers[j + 1];
      if (a.fm)
        b.fm ? mix_carrier_pair<true, true>(a, b, n) : mix_carrier_pair<true, false>(a, b, n);
      else
        b.fm ? mix_carrier_pair<false, true>(a, b, n) : mix_carrier_pair<false, false>(a, b, n);
      j += 2;
    } else {
      a.fm ? mix_carrier<true>(a, a.voice->k_lines[0], 0, n)
           : mix_carrier<false>(a, a.voice->k_lines[0], 0, n);
      j += 1;
    }
  }
}

}  // namespace

// What blocks are rendered in: the kept envelopes, and room for the channels' samples and the
// mix. The chip makes it with its first block and keeps it, so that it stays in one place.
// The drums' samples through a block: the attenuations and phases of the bass drum's carrier,
// hi-hat, tom, snare and cymbal, and the noise register at the start of each sample.
struct DrumSamples {
  std::array<std::array<int16_t, max_block>, 5> att;
  std::array<std::array<uint32_t, max_block>, 5> phase;
  std::array<int, max_block> audible;
  std::array<uint32_t, max_block> noise;
  const ModulatorSamples* bass_drum;  // the bass drum's modulator, with the melodic ones
};

struct BlockWorkspace {
  BlockEnvelopes envelopes;
  alignas(64) DrumSamples drums;
  alignas(64) std::array<ModulatorSamples, 9> modulators;
  alignas(64) std::array<Voice, 9> voices;
  alignas(
      64) std::array<int, max_block + 1> mix;  // mix[n]: channel 6-8 carriers for the next block
};

// The melodic channels through a block: envelopes and phases first, then the modulators
// (feedback chains side by side), then each carrier with its modulator's outputs, into the
// mix.
void Opl2::channels_block(int count, std::size_t n, const BlockClock& clock,
                          const BlockTremolo& tremolo, int* mix,
                          std::span<const TimedWrite> writes) {
  const bool pulse = csm_pulse_;
  std::array<Voice, 9>& voices = block_workspace_->voices;
  std::array<ModulatorSamples, 9>& modulators = block_workspace_->modulators;
  std::array<FeedbackChain, 9> chains{};
  std::array<int, 9> chain_channel, muted_channel;
  std::array<MutedChain, 9> muted_chains;
  int muted_count = 0;
  int chain_count = 0, others = 0;  // modulators from the front of `modulators`, from the back

  std::array<int8_t, max_block> write_channel;
  for (std::size_t w = 0; w < writes.size(); ++w)
    write_channel[w] = static_cast<int8_t>(channel_of_write(writes[w].reg));

  for (int ch = 0; ch < count; ++ch) {
    const Channel& c = channels_[ch];
    Operator& m = operators_[modulator_of(ch)];
    Operator& k = operators_[modulator_of(ch) + 3];
    Voice& v = voices[ch];
    v.k_segments = 0;
    // A modulator with feedback is rendered in the place of the next chain.
    v.m = c.feedback_multiplier ? &modulators[chain_count] : &modulators[8 - others++];
    // The channel's own register writes inside the block split its operators' envelopes and
    // phases into runs, each rendered as a block of its own.
    RunsHeard m_runs, k_runs;
    std::size_t start = 0;
    auto run_piece = [&](std::size_t end) {
      if (end <= start) return;
      const int t = tremolo.at(start, lfo_counter_);
      bool m_event, k_event;
      m_runs.add(envelope_block(m, m.key | pulse, m.base_attenuation + (t & m.tremolo_mask), clock,
                                start, end, v.m->att.data(), v.m_audible.data(), m_event),
                 start);
      k_runs.add(envelope_block(k, k.key | pulse, k.base_attenuation + (t & k.tremolo_mask), clock,
                                start, end, v.m->k_att.data(), v.k_audible.data(), k_event),
                 start);
      write_phases(phase_line(m, m_event, end - start), end - start, v.m->phase.data() + start);
      // The carrier's line goes on through a run that changes neither its step nor its
      // phase (a tremolo step splits only the envelopes).
      const PhaseLine k_line = phase_line(k, k_event, end - start);
      if (v.k_segments == 0 || k_event ||
          k_line.increment != v.k_lines[v.k_segments - 1].increment) {
        v.k_starts[v.k_segments] = start;
        v.k_lines[v.k_segments++] = k_line;
      }
      start = end;
    };
    // An operator with tremolo takes each of the tremolo's steps as the start of a run (with
    // the masks as the run finds them: a write may switch tremolo on in the block).
    auto run_to = [&](std::size_t end) {
      if (m.tremolo_mask | k.tremolo_mask)
        for (std::size_t step = tremolo.first_step; step < end; step += tremolo_period)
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
      if (modulator_view_pending_ & (1u << ch))
        late_view = at + 1;  // at n: end_of_samples() takes it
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
    if (c.feedback_multiplier && m_heard != Heard::never) {
      chain_channel[chain_count] = ch;
      v.m->out()[-1] = m.previous_output[0];
      v.m->out()[-2] = m.previous_output[1];
      chains[chain_count++] = {c.feedback_multiplier, &wave};
      continue;
    }
    if (c.feedback_multiplier) {  // a muted one: out of the chains' place
      ModulatorSamples& moved = modulators[8 - others++];
      moved.phase = v.m->phase;
      moved.att = v.m->att;
      moved.k_att = v.m->k_att;
      v.m = &moved;
      // A muted sine still goes negative (-1), and its feedback follows that.
      if (m.waveform == 0) {
        moved.out()[-1] = m.previous_output[0];
        moved.out()[-2] = m.previous_output[1];
        muted_channel[muted_count] = ch;
        muted_chains[muted_count++] = {c.feedback_multiplier, &moved};
        continue;
      }
    }
    // Without feedback each output stands alone; where nothing hears them only the last
    // two are kept, for feedback switched on later.
    bool needed =
        v.modulator_heard != Heard::never || (!c.additive && v.carrier_heard != Heard::never);
    std::size_t from = needed ? 0 : n - std::min<std::size_t>(n, 2);
    ModulatorSamples& samples = *v.m;
    int* out = samples.out();
    for (std::size_t i = from; i < n; ++i) out[i] = output(wave, samples.phase[i], samples.att[i]);
    if (n >= 2) remember_output(m, out[n - 2]);
    remember_output(m, out[n - 1]);
  }

  if (rhythm_ & 0x20) {
    // Rhythm mode: the bass drum's modulator, never heard, takes its place among the chains.
    Operator& m = operators_[12];
    const Channel& c = channels_[6];
    ModulatorSamples& samples = modulators[chain_count];  // a place no melodic channel takes
    PhaseLine line;
    const Heard heard =
        operator_block(m, m.key | pulse, clock, tremolo, lfo_counter_, n, samples.att.data(),
                       block_workspace_->drums.audible.data(), line);
    write_phases(line, n, samples.phase.data());
    int* out = samples.out();
    out[-1] = m.previous_output[0];
    out[-2] = m.previous_output[1];
    if (c.feedback_multiplier && heard != Heard::never) {
      chain_channel[chain_count] = 6;
      chains[chain_count++] = {c.feedback_multiplier, &tables.wave[m.waveform]};
    } else if (c.feedback_multiplier && m.waveform == 0) {
      muted_channel[muted_count] = 6;
      muted_chains[muted_count++] = {c.feedback_multiplier, &samples};
    } else {
      const WaveTable& wave = tables.wave[m.waveform];
      for (std::size_t i = 0; i < n; ++i) out[i] = output(wave, samples.phase[i], samples.att[i]);
      if (n >= 2) remember_output(m, out[n - 2]);
      remember_output(m, out[n - 1]);
    }
    block_workspace_->drums.bass_drum = &samples;
  }
  run_all_chains(chains.data(), modulators.data(), chain_count, n);
  for (int j = 0; j < muted_count; ++j) run_muted_chain(muted_chains[j], n);
  auto keep_last_outputs = [&](int ch, const ModulatorSamples& samples) {
    Operator& m = operators_[modulator_of(ch)];
    m.previous_output[0] = static_cast<int16_t>(samples.out()[n - 1]);
    m.previous_output[1] = static_cast<int16_t>(samples.out()[static_cast<std::ptrdiff_t>(n) - 2]);
  };
  for (int j = 0; j < chain_count; ++j) keep_last_outputs(chain_channel[j], modulators[j]);
  for (int j = 0; j < muted_count; ++j)
    keep_last_outputs(muted_channel[j], *muted_chains[j].samples);

  std::array<Carrier, 9> carriers;
  int carrier_count = 0;
  for (int ch = 0; ch < count; ++ch) {
    Voice& v = voices[ch];
    const int* m_out = v.m->out();  // held apart, so that the mix's stores do not reload it
    if (v.modulator_heard == Heard::always)
      for (std::size_t i = 0; i < n; ++i) mix[i] += m_out[i];
    else if (v.modulator_heard == Heard::sometimes)
      for (std::size_t i = 0; i < n; ++i) mix[i] += m_out[i] & v.m_audible[i];
    if (v.carrier_heard == Heard::never) continue;
    if (v.carrier_heard == Heard::sometimes)
      for (std::size_t i = 0; i < n; ++i)
        if (!v.k_audible[i]) v.m->k_att[i] = muted;
    carriers[carrier_count++] = {&tables.wave[operators_[modulator_of(ch) + 3].waveform], &v,
                                 ch < 6 ? mix : mix + 1,  // channel 6-8 carriers reach the mix late
                                 !channels_[ch].additive};
  }
  mix_carriers(carriers.data(), carrier_count, n);
}

std::size_t Opl2::block_length(std::size_t wanted) const {
  // A block ends at the vibrato's step; the tremolo steps within a block, its operators' runs
  // split there.
  std::size_t n = std::min<std::size_t>(wanted, max_block - (sample_count_ & (max_block - 1)));
  n = std::min<std::size_t>(n, samples_through_vibrato_step(lfo_counter_));
  // One sample at a time where the next sample differs from this one in more than that:
  // a channel 0-2 modulator still to see a write, CSM pulses.
  if (modulator_view_pending_ || (csm_ && (timer_running_[0] || csm_pulse_)) ||
      (test_register_ & test_bits) || lfo_held_ || operator0_vibrato_pending_)
    n = 1;
  // Queued writes (all after this sample): the block ends before the first that ends
  // blocks, and takes at most max_block of the others.
  std::size_t inside = 0;
  for (std::size_t q = queue_head_; q < queue_.size() && queue_[q].sample <= sample_count_ + n;
       ++q) {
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

// The envelope clock through a block: the steps of the aligned span of max_block samples it
// lies in (a block ends where such a span does), from the block's first sample on. Away from
// the counter's wrap a span takes the max_block / 2 counts after the one before it, so its
// steps follow from the first count's low five bits and the ranks of the counts among them
// that are multiples of 32: the key under which they are kept.
BlockClock Opl2::envelope_through_block(std::size_t n) {
  constexpr uint32_t counts = max_block / 2;
  const std::size_t offset = static_cast<std::size_t>(sample_count_ % max_block);
  // The counter before the span: the advances its even samples so far made taken back. None
  // of those wrapped it (after a wrap it stands at most one above the advances since), and
  // none of the span's does.
  const uint32_t advanced = static_cast<uint32_t>((offset + 1) / 2);
  uint32_t key = 0, before = 0;
  if (sample_count_ >= max_block && !envelope_carry_ && envelope_counter_ >= advanced + 2) {
    before = envelope_counter_ - advanced;
    if (before + counts <= envelope_counter_mask) {
      const uint32_t first = before + 1;
      key = first & 31;
      for (uint32_t multiple = (first + 31) & ~31u; multiple < first + counts; multiple += 32)
        key = key << 4 | envelope_rank(multiple);
      key += 1;
    }
  }
  bool found;
  BlockEnvelope& env = block_workspace_->envelopes.find(key, found);
  if (key == 0) {
    // The counter advances at even samples only: an odd sample takes the counter of the
    // even one before it.
    std::size_t i = 0;
    if (sample_count_ & 1) env.steps[i++] = envelope_steps(sample_count_);
    for (; i + 1 < n; i += 2) {
      env.steps[i] = envelope_steps(sample_count_ + i);
      env.steps[i + 1] = env.steps[i] + odd_sample_steps;
    }
    if (i < n) env.steps[i] = envelope_steps(sample_count_ + i);
    env.n = n;
    env.built.fill(false);
    return {&env, 0};
  }
  if (!found) {
    for (std::size_t i = 0; i < max_block; i += 2) {
      env.steps[i] = steps_for_counter(before + 1 + static_cast<uint32_t>(i / 2), 0);
      env.steps[i + 1] = env.steps[i] + odd_sample_steps;
    }
    env.n = max_block;
    env.built.fill(false);
  }
  envelope_counter_ = before + 1 + static_cast<uint32_t>((offset + n - 1) / 2);
  return {&env, offset};
}

// Rhythm mode through a block: the bass drum (the voice of channel 6), hi-hat, tom, snare and
// cymbal, as drums_sample() has them, a stage at a time. A block holds no write to them.
void Opl2::drums_block(std::size_t n, const BlockClock& clock, const BlockTremolo& tremolo,
                       int* mix) {
  DrumSamples& d = block_workspace_->drums;
  const bool pulse = csm_pulse_;
  auto run = [&](int op, int k) {
    Operator& o = operators_[op];
    PhaseLine line;
    const Heard heard = operator_block(o, o.key | pulse, clock, tremolo, lfo_counter_, n,
                                       d.att[k].data(), d.audible.data(), line);
    write_phases(line, n, d.phase[k].data());
    if (heard == Heard::sometimes)  // the mix leaves it out where it is not heard
      for (std::size_t i = 0; i < n; ++i)
        if (!d.audible[i]) d.att[k][i] = muted;
    return heard;
  };
  // The bass drum's modulator went with the melodic channels' feedback chains.
  const Channel& c = channels_[6];
  const int* bd_out = d.bass_drum->out();

  // Operators 13 and 17 read each other's phases as those were last used, and slot k the
  // noise's bit k as the register stood at the start of the sample.
  enum { bass = 0, hihat, tom, snare, cymbal };
  const std::array<Heard, 5> heard = {run(15, bass), run(13, hihat), run(14, tom), run(16, snare),
                                      run(17, cymbal)};
  for (std::size_t i = 0; i < n; ++i) {
    d.noise[i] = noise_;
    noise_ = step_noise(noise_, noise_steps_per_sample);
  }
  const uint32_t* h = d.phase[hihat].data();
  const uint32_t* t = d.phase[cymbal].data();
  int* late = mix + 1;  // the carriers of channels 6-8, SD and TC among them, reach the mix late
  auto wave_of = [&](int op) -> const WaveTable& { return tables.wave[operators_[op].waveform]; };
  if (heard[bass] != Heard::never) {
    const WaveTable& wave = wave_of(15);
    for (std::size_t i = 0; i < n; ++i) {
      const uint32_t phase = d.phase[bass][i] + (c.additive ? 0 : bd_out[i]);
      late[i] += drum_in_mix(output(wave, phase, d.att[bass][i]));
    }
  }
  if (heard[hihat] != Heard::never) {
    const WaveTable& wave = wave_of(13);
    uint32_t cymbal_before = cymbal_phase_used_;
    for (std::size_t i = 0; i < n; ++i) {
      const int phase = hihat_phase(h[i], cymbal_before, bit(d.noise[i], 13));
      mix[i] += drum_in_mix(output(wave, phase, d.att[hihat][i]));
      cymbal_before = t[i];
    }
  }
  if (heard[tom] != Heard::never) {
    const WaveTable& wave = wave_of(14);
    for (std::size_t i = 0; i < n; ++i)
      mix[i] += drum_in_mix(output(wave, d.phase[tom][i], d.att[tom][i]));
  }
  if (heard[snare] != Heard::never) {
    const WaveTable& wave = wave_of(16);
    for (std::size_t i = 0; i < n; ++i)
      late[i] += drum_in_mix(output(wave, snare_phase(h[i], bit(d.noise[i], 16)), d.att[snare][i]));
  }
  if (heard[cymbal] != Heard::never) {
    const WaveTable& wave = wave_of(17);
    for (std::size_t i = 0; i < n; ++i)
      late[i] += drum_in_mix(output(wave, cymbal_phase(h[i], t[i]), d.att[cymbal][i]));
  }
  cymbal_phase_used_ = t[n - 1];
}

void Opl2::render_block(int16_t* out, std::size_t n) {
  if (!block_workspace_) block_workspace_ = std::make_unique<BlockWorkspace>();
  const BlockClock clock = envelope_through_block(n);
  std::array<int, max_block + 1>& mix = block_workspace_->mix;
  std::fill_n(mix.begin(), n + 1, 0);
  mix[0] = delayed_carriers_;
  bool rhythm = rhythm_ & 0x20;
  std::size_t inside = 0;
  while (queue_head_ + inside < queue_.size() &&
         queue_[queue_head_ + inside].sample < sample_count_ + n)
    ++inside;
  BlockTremolo tremolo;
  tremolo.first_step = static_cast<std::size_t>(samples_through_tremolo_step(lfo_counter_));
  for (std::size_t s = 0; s < tremolo.attenuation.size(); ++s)
    tremolo.attenuation[s] = tremolo_attenuation(static_cast<int>(s));
  channels_block(rhythm ? 6 : 9, n, clock, tremolo, mix.data(),
                 {queue_.data() + queue_head_, inside});
  queue_head_ += inside;
  if (rhythm) {
    catch_up_noise();
    drums_block(n, clock, tremolo, mix.data());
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

}  // namespace opl2
