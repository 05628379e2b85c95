// Speed of our YM3812 emulation: nine channels sounding at once (FM and additive voices with
// feedback, tremolo and vibrato), held or struck again every tick as a song does, rendered
// one second of audio at a time. "realtime" is seconds of audio per second of CPU time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/opl2/opl2.hpp"

namespace {

void nine_sounding_channels(opl2::Opl2& chip) {
  chip.write(0x01, 0x20);
  chip.write(0xBD, 0xC0);
  for (int c = 0; c < 9; ++c) {
    int m = (c / 3) * 8 + c % 3;  // modulator register offset
    auto w = [&chip](int reg, int value) {
      chip.write(static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
    };
    w(0x20 + m, 0x21 | (c & 1 ? 0xC0 : 0));  // sustained, tremolo and vibrato on odd channels
    w(0x23 + m, 0x21 | (c & 2 ? 0x40 : 0));
    w(0x40 + m, 0x18 + c);
    w(0x43 + m, 0x04);
    w(0x60 + m, 0xF4);
    w(0x63 + m, 0xF3);
    w(0x80 + m, 0x25);
    w(0x83 + m, 0x35);
    w(0xE0 + m, c % 4);
    w(0xE3 + m, (c + 1) % 4);
    w(0xC0 + c, ((c % 8) << 1) | (c % 3 == 2 ? 1 : 0));
    w(0xA0 + c, 0x44 + 23 * c);
    w(0xB0 + c, 0x30 | (c % 2) | ((2 + c % 4) << 2));
  }
}

void BM_NineChannels(benchmark::State& state) {
  opl2::Opl2 chip;
  nine_sounding_channels(chip);
  std::vector<int16_t> out(opl2::sample_rate);
  chip.generate(out.data(), out.size());  // past the attacks
  for (auto _ : state) {
    chip.generate(out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_NineChannels)->Unit(benchmark::kMillisecond);

// As a song plays the chip: every 50 Hz tick three of the channels are struck again (key
// off, then key on two samples later), so envelopes attack, decay and release all the time.
void BM_NineChannelsRestruck(benchmark::State& state) {
  opl2::Opl2 chip;
  nine_sounding_channels(chip);
  for (int c = 0; c < 9; c += 2)  // percussive envelopes on every other channel
    chip.write(static_cast<uint8_t>(0x23 + (c / 3) * 8 + c % 3), 0x01);
  std::vector<int16_t> out(opl2::sample_rate);
  constexpr int ticks = 50;
  int next_channel = 0;
  for (auto _ : state) {
    std::size_t done = 0;
    for (int t = 0; t < ticks; ++t) {
      std::size_t end = out.size() * static_cast<std::size_t>(t + 1) / ticks;
      for (int j = 0; j < 3; ++j) {
        int c = (next_channel + j) % 9;
        chip.write(static_cast<uint8_t>(0xB0 + c), static_cast<uint8_t>((2 + c % 4) << 2));
        chip.generate(out.data() + done, 2);
        done += 2;
        chip.write(static_cast<uint8_t>(0xB0 + c), static_cast<uint8_t>(0x20 | ((2 + c % 4) << 2)));
      }
      next_channel = (next_channel + 3) % 9;
      chip.generate(out.data() + done, end - done);
      done = end;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NineChannelsRestruck)->Unit(benchmark::kMillisecond);

// The same chip with every channel keyed off and faded out: the idle path.
void BM_SilentChip(benchmark::State& state) {
  opl2::Opl2 chip;
  nine_sounding_channels(chip);
  for (int c = 0; c < 9; ++c) chip.write(static_cast<uint8_t>(0xB0 + c), 0x10);
  std::vector<int16_t> out(opl2::sample_rate);
  for (int i = 0; i < 5; ++i) chip.generate(out.data(), out.size());
  for (auto _ : state) {
    chip.generate(out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SilentChip)->Unit(benchmark::kMillisecond);

}  // namespace
