// What the music costs the program apart from waking up: the embedded song as the program
// plays it (the player ticking from the timer interrupt, every port access of the machine,
// the chip rendering between register writes) on the virtual clock, next to the chip alone
// rendering the same writes at the same samples. "realtime" is seconds of music per second
// of CPU time; the gap between the two is the machine's and the player's share. The machine
// runs under a host that keeps nothing (no frame log, no key script): the front ends' own
// costs are measured apart, by bench-terminal-cpu and bench-window-cpu.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "data/song/embedded_song.hpp"
#include "platform/machine.hpp"
#include "platform/opl2/emulated_chip.hpp"
#include "platform/opl2/opl2.hpp"
#include "platform/pc.hpp"
#include "platform/recording_chip.hpp"
#include "player/player.hpp"
#include "player/player_state.hpp"

namespace {

constexpr pc::MachineTime music_seconds = 20;
constexpr pc::MachineTime music_end = music_seconds * pc::crystal_hz;

// Counts the samples and keeps nothing, as the audio output's ring buffer costs next to
// nothing on the machine's side.
class CountingSink : public pc::SampleSink {
 public:
  void take(std::span<const int16_t> samples) override {
    count += samples.size();
    if (!samples.empty()) last = samples.back();
  }
  uint64_t count = 0;
  int16_t last = 0;
};

// The virtual clock: every wait ends at its deadline at once; frames go nowhere.
class VirtualHost : public pc::Host {
 public:
  pc::MachineTime wait_until(pc::MachineTime deadline, bool) override { return deadline; }
  void present(const pc::Frame&) override {}
};

// The program's screens poll the retrace while the music plays; so does this.
void play_song() {
  restore_player_variables();  // each run as the first: not where the last one stopped
  player_start(embedded_song_module(), &system_player_state, 0);
  while (pc::current_machine().now() < music_end) pc::port_in(0x3DA);
  pc::dos_terminate(0);
}

void set_realtime(benchmark::State& state) {
  state.counters["realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations() * music_seconds), benchmark::Counter::kIsRate);
}

void BM_SongAsTheProgramPlaysIt(benchmark::State& state) {
  for (auto _ : state) {
    VirtualHost host;
    pc::Machine machine(host);
    CountingSink sink;
    pc::EmulatedChip chip(sink);
    machine.attach_sound_chip(&chip);
    machine.run(play_song);
    benchmark::DoNotOptimize(sink.last);
  }
  set_realtime(state);
}
BENCHMARK(BM_SongAsTheProgramPlaysIt)->Unit(benchmark::kMillisecond);

// The same register writes, recorded once, fed to the chip at the samples at which the
// machine would have made them take effect.
void BM_SameWritesToTheChipAlone(benchmark::State& state) {
  std::vector<pc::RecordingChip::Write> writes;
  {
    VirtualHost host;
    pc::Machine machine(host);
    pc::RecordingChip recorder;
    machine.attach_sound_chip(&recorder);
    machine.run(play_song);
    writes = recorder.writes();
  }
  const uint64_t end_sample = music_end / pc::ticks_per_chip_sample;
  std::vector<int16_t> out(end_sample);
  for (auto _ : state) {
    opl2::Opl2 chip;
    uint64_t done = 0;
    std::size_t next = 0;
    while (done < end_sample) {
      // 1,024 samples at a time, their writes told ahead, as the sound card does.
      const uint64_t until = std::min<uint64_t>(end_sample, done + 1024);
      for (; next < writes.size(); ++next) {
        // Sample k starts at k * 288; a write at t counts from the first that starts at or after t.
        const uint64_t at =
            (writes[next].when + pc::ticks_per_chip_sample - 1) / pc::ticks_per_chip_sample;
        if (at > until) break;  // the next piece's first sample too: feedback can act early
        chip.write_at(at, writes[next].reg, writes[next].value);
      }
      chip.generate(out.data() + done, until - done);
      done = until;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  set_realtime(state);
  state.counters["writes"] = static_cast<double>(writes.size());
}
BENCHMARK(BM_SameWritesToTheChipAlone)->Unit(benchmark::kMillisecond);

}  // namespace
