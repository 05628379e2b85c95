// Speed of our YM3812 emulation. "realtime" is seconds of audio rendered per second of CPU
// time, one core, rendering alone (the register writes are prepared before timing).
//   BM_DenseMusic: ten seconds of nine-channel music as a song plays it: every 50 Hz tick
//     notes are struck again (key off, new pitch, key on), percussive envelopes attack, decay
//     and release, volumes slide; FM and additive voices, feedback, all four waveforms,
//     tremolo and vibrato.
//   BM_HeldChord: the same voices held at their sustain level (the steady case).
//   BM_SilentChip: every channel keyed off and faded out (the idle path).
//   BM_PlayerStream/NAME: a stream of our player's writes from the die reference set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/opl2/opl2.hpp"
#include "tools/common/register_stream.hpp"

namespace {

struct Write {
  uint64_t sample;
  uint8_t reg, value;
};
using Song = std::vector<Write>;

constexpr int operator_offset(int channel) { return (channel / 3) * 8 + channel % 3; }

// Nine voices; `percussive` carriers decay to silence while keyed, as struck notes do.
void nine_voices(Song& song, bool percussive) {
  auto w = [&song](int reg, int value) {
    song.push_back({0, static_cast<uint8_t>(reg), static_cast<uint8_t>(value)});
  };
  w(0x01, 0x20);
  w(0xBD, 0xC0);
  for (int c = 0; c < 9; ++c) {
    int m = operator_offset(c);
    bool struck = percussive && c % 3 != 1;
    w(0x20 + m, 0x21 | (c & 1 ? 0xC0 : 0));  // tremolo and vibrato on odd channels
    w(0x23 + m, (struck ? 0x01 : 0x21) | (c & 2 ? 0x40 : 0));
    w(0x40 + m, 0x18 + c);
    w(0x43 + m, 0x04);
    w(0x60 + m, 0xF4);
    w(0x63 + m, struck ? 0xD4 + c % 3 : 0xF3);
    w(0x80 + m, 0x25);
    w(0x83 + m, struck ? 0x36 : 0x35);
    w(0xE0 + m, c % 4);
    w(0xE3 + m, (c + 1) % 4);
    w(0xC0 + c, ((c % 8) << 1) | (c % 3 == 2 ? 1 : 0));
    w(0xA0 + c, 0x44 + 23 * c);
    w(0xB0 + c, 0x30 | (c % 2) | ((2 + c % 4) << 2));
  }
}

constexpr uint64_t dense_length = 10 * opl2::sample_rate;
constexpr uint64_t samples_per_tick = opl2::sample_rate / 50;

Song dense_music() {
  Song song;
  nine_voices(song, true);
  // A note pattern per channel: channel c is struck every 1 + c % 4 ticks, a step of its own
  // scale each time; writes of one tick come two samples apart, as a player sends them.
  static constexpr uint16_t scale[] = {0x158, 0x182, 0x1B0, 0x1CA, 0x202, 0x241, 0x287, 0x2AE};
  for (uint64_t tick = 1, t = samples_per_tick; t < dense_length; ++tick, t += samples_per_tick) {
    uint64_t at = t;
    auto w = [&song, &at](int reg, int value) {
      song.push_back({at, static_cast<uint8_t>(reg), static_cast<uint8_t>(value)});
      at += 2;
    };
    for (int c = 0; c < 9; ++c) {
      if (tick % (1 + c % 4) != 0) continue;
      uint16_t f = scale[(tick / (1 + c % 4) + c) % 8];
      int block = 2 + (c + static_cast<int>(tick / 16)) % 4;
      w(0xB0 + c, (block << 2) | (f >> 8));  // key off
      w(0xA0 + c, f & 0xFF);
      w(0xB0 + c, 0x20 | (block << 2) | (f >> 8));  // key on
    }
    w(0x43 + operator_offset(tick % 9), 0x04 + tick % 24);  // a volume slide
  }
  return song;
}

Song held_chord() {
  Song song;
  nine_voices(song, false);
  return song;
}

Song silent_chip() {
  Song song;
  nine_voices(song, false);
  for (int c = 0; c < 9; ++c) song.push_back({0, static_cast<uint8_t>(0xB0 + c), 0x10});
  return song;
}

// Renders the song's samples into `out` (its whole length), 1,024 at a time as the sound
// card does, each write told to the chip ahead with the sample it takes effect from (those
// of the sample after a piece too: a feedback change can act a sample early).
void play(opl2::Opl2& chip, const Song& song, std::vector<int16_t>& out) {
  std::size_t next = 0;
  uint64_t done = 0, end = out.size();
  while (done < end) {
    uint64_t until = std::min<uint64_t>(end, done + 1024);
    for (; next < song.size() && song[next].sample <= until; ++next)
      chip.write_at(song[next].sample, song[next].reg, song[next].value);
    chip.generate(out.data() + done, until - done);
    done = until;
  }
}

void report_realtime(benchmark::State& state, uint64_t samples_per_iteration) {
  double audio_seconds = static_cast<double>(samples_per_iteration) / opl2::sample_rate;
  state.counters["realtime"] = benchmark::Counter(
      audio_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DenseMusic(benchmark::State& state) {
  const Song song = dense_music();
  std::vector<int16_t> out(dense_length);
  for (auto _ : state) {
    opl2::Opl2 chip;
    play(chip, song, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  report_realtime(state, dense_length);
}
BENCHMARK(BM_DenseMusic)->Unit(benchmark::kMillisecond);

// One second at a time of a chip left running (past the attacks).
void steady(benchmark::State& state, const Song& song) {
  opl2::Opl2 chip;
  std::vector<int16_t> out(5 * opl2::sample_rate);
  play(chip, song, out);  // 5 s: every release has ended
  out.resize(opl2::sample_rate);
  for (auto _ : state) {
    chip.generate(out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  report_realtime(state, out.size());
}
void BM_HeldChord(benchmark::State& state) { steady(state, held_chord()); }
void BM_SilentChip(benchmark::State& state) { steady(state, silent_chip()); }
BENCHMARK(BM_HeldChord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SilentChip)->Unit(benchmark::kMillisecond);

void BM_PlayerStream(benchmark::State& state, const std::string& name) {
  std::string error;
  auto stream = tools::load_register_stream(
      std::string(QUARN_SOURCE_DIR) + "/tests/platform/opl2/reference-die/" + name + ".txt.gz",
      &error);
  if (!stream) {
    state.SkipWithError(error.c_str());
    return;
  }
  Song song;
  for (const tools::StampedWrite& w : stream->writes) song.push_back({w.sample, w.reg, w.value});
  std::vector<int16_t> out(stream->samples);
  for (auto _ : state) {
    opl2::Opl2 chip;
    play(chip, song, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  report_realtime(state, stream->samples);
}
BENCHMARK_CAPTURE(BM_PlayerStream, p_m01_basic, std::string("p_m01_basic"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlayerStream, p_r101_random, std::string("p_r101_random"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlayerStream, e_rhythm_kit, std::string("e_rhythm_kit"))
    ->Unit(benchmark::kMillisecond);

}  // namespace
