// The sound card adapter: a register write at machine time t takes effect from the first
// sample that starts at or after t (sample k starts at tick k * 288), checked at the sample
// boundaries directly and through a program on the headless machine's virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/headless.hpp"
#include "platform/opl2/emulated_chip.hpp"
#include "platform/pc.hpp"
#include "tools/common/register_stream.hpp"

namespace {

using pc::MachineTime;
constexpr MachineTime tick = pc::ticks_per_chip_sample;

// A full-level sine on channel 3 (no skew, no output delay), keyed on at time 0.
// clang-format off
const std::vector<std::pair<uint8_t, uint8_t>> sine_patch = {
    {0x01, 0x20}, {0x28, 0x01}, {0x48, 0x3F}, {0x2B, 0x01}, {0x4B, 0x00}, {0x6B, 0xF0},
    {0x8B, 0x00}, {0xC3, 0x01}, {0xA3, 0x44}, {0xB3, 0x32}};

std::vector<int16_t> reference(uint64_t total, uint64_t silence_at) {
  tools::RegisterStream s;
  for (auto [r, v] : sine_patch) s.writes.push_back({0, r, v});
  s.writes.push_back({silence_at, 0x4B, 0x3F});
  return tools::render_register_stream(s, total);
}

TEST(EmulatedChip, WriteLandsOnFirstSampleStartingAtOrAfterIt) {
  struct Case { MachineTime when; uint64_t sample; };
  const Case cases[] = {{100 * tick - 1, 100}, {100 * tick, 100}, {100 * tick + 1, 101},
                        {101 * tick - 1, 101}, {50 * tick + 287, 51}, {50 * tick + 288, 51}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "write at tick " << c.when);
    pc::VectorSink sink;
    pc::EmulatedChip chip(sink);
    for (auto [r, v] : sine_patch) chip.write(r, v, 0);
    chip.write(0x4B, 0x3F, c.when);  // carrier level down: shows on the sample it lands on
    chip.advance_to(200 * tick);
    ASSERT_EQ(sink.samples.size(), 200u);
    EXPECT_EQ(sink.samples, reference(200, c.sample));
    EXPECT_NE(sink.samples, reference(200, c.sample - 1));
    EXPECT_NE(sink.samples, reference(200, c.sample + 1));
  }
}

TEST(EmulatedChip, StartedLateRendersAsIfRunningSinceTimeZero) {
  // Deep tremolo and vibrato, so the chip's LFO positions show in every sample.
  const std::vector<std::pair<uint8_t, uint8_t>> lfo_patch = {
      {0x01, 0x20}, {0xBD, 0xC0}, {0x28, 0x01}, {0x48, 0x3F}, {0x2B, 0xE1}, {0x4B, 0x00},
      {0x6B, 0xF0}, {0x8B, 0x00}, {0xC3, 0x00}, {0xA3, 0xFF}, {0xB3, 0x33}};
  // A slow decay (the envelope counter shows in every step) and the noise drums (the noise
  // register, running since time 0, shows in every hi-hat and snare sample).
  const std::vector<std::pair<uint8_t, uint8_t>> counter_and_noise_patch = {
      {0x01, 0x20}, {0x2B, 0x01}, {0x4B, 0x00}, {0x6B, 0xF3}, {0x8B, 0xF0}, {0xC3, 0x01},
      {0xA3, 0x44}, {0xB3, 0x32}, {0x31, 0x01}, {0x51, 0x00}, {0x71, 0xF0}, {0x91, 0x0F},
      {0x34, 0x01}, {0x54, 0x00}, {0x74, 0xF0}, {0x94, 0x0F}, {0xA7, 0x57}, {0xB7, 0x09},
      {0xA8, 0x03}, {0xB8, 0x0A}, {0xBD, 0x29}};
  struct Case {
    const char* what;
    uint64_t start_sample;  // the late chip starts 7 ticks after this sample starts
    const std::vector<std::pair<uint8_t, uint8_t>>* patch;
  };
  const Case cases[] = {
      {.what = "LFOs", .start_sample = 12345, .patch = &lfo_patch},
      {.what = "just before the envelope counter's first wrap", .start_sample = 507'000,
       .patch = &counter_and_noise_patch},
      {.what = "after two wraps", .start_sample = 1'100'001, .patch = &counter_and_noise_patch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t first = c.start_sample + 1;
    const MachineTime start = c.start_sample * tick + 7, written = (first + 2000) * tick,
                      end = (first + 30000) * tick;
    pc::VectorSink from_zero_sink, late_sink;
    pc::EmulatedChip from_zero(from_zero_sink), late(late_sink, start);
    EXPECT_EQ(late.next_sample(), first);
    for (auto [r, v] : *c.patch) {
      from_zero.write(r, v, written);
      late.write(r, v, written);
    }
    from_zero.advance_to(end);
    late.advance_to(end);
    ASSERT_EQ(late_sink.samples.size(), 30000u);
    std::vector<int16_t> tail(from_zero_sink.samples.begin() + static_cast<long>(first),
                              from_zero_sink.samples.end());
    EXPECT_EQ(late_sink.samples, tail);
    EXPECT_LT(std::count(tail.begin(), tail.end(), 0), 25000) << "the patch must sound";
  }
}

// The card's status answers at the time asked, while the chip renders only when the card is
// advanced or the answer could have changed since the last rendered sample.
TEST(EmulatedChip, StatusReadsSeeTheTimersAtTheirTime) {
  pc::VectorSink sink;
  pc::EmulatedChip chip(sink);
  for (auto [r, v] : sine_patch) chip.write(r, v, 10 * tick);
  EXPECT_EQ(chip.read_status(100 * tick), 0x06);
  EXPECT_EQ(chip.next_sample(), 0u) << "an idle card's status needs no samples";

  // Timer 1 from 0xFF overflows after one 4-sample step: its flag shows from then on.
  chip.write(0x02, 0xFF, 200 * tick);
  chip.write(0x04, 0x21, 200 * tick);
  EXPECT_EQ(chip.read_status(201 * tick), 0x06);
  EXPECT_EQ(chip.read_status(210 * tick), 0xC6);
  chip.write(0x04, 0x80, 220 * tick);  // IRQ reset
  EXPECT_EQ(chip.read_status(220 * tick), 0x06);
  EXPECT_EQ(chip.read_status(221 * tick), 0x06);

  // The samples are the chip's with every write at its sample, however the reads fell.
  chip.advance_to(2000 * tick);
  tools::RegisterStream expected;
  for (auto [r, v] : sine_patch) expected.writes.push_back({10, r, v});
  expected.writes.push_back({200, 0x02, 0xFF});
  expected.writes.push_back({200, 0x04, 0x21});
  expected.writes.push_back({220, 0x04, 0x80});
  EXPECT_EQ(sink.samples, tools::render_register_stream(expected, 2000));
}

// Passes every write on to the emulation and notes when it came.
class TimedChip : public pc::SoundChip {
 public:
  explicit TimedChip(pc::EmulatedChip& chip) : chip_(chip) {}
  void write(uint8_t reg, uint8_t value, MachineTime when) override {
    writes.push_back({when, reg, value});
    chip_.write(reg, value, when);
  }
  uint8_t read_status(MachineTime when) override { return chip_.read_status(when); }
  void advance_to(MachineTime when) override { chip_.advance_to(when); }

  struct Write { MachineTime when; uint8_t reg, value; };
  std::vector<Write> writes;

 private:
  pc::EmulatedChip& chip_;
};
// clang-format on

void opl_write(uint8_t reg, uint8_t value, int delay_reads) {
  pc::port_out(0x388, reg);
  for (int i = 0; i < 6; ++i) pc::port_in(0x388);
  pc::port_out(0x389, value);
  for (int i = 0; i < delay_reads; ++i) pc::port_in(0x388);
}

// A note whose writes are spaced unevenly, so they land at many phases within a sample.
void note_program() {
  for (auto [r, v] : sine_patch) opl_write(r, v, 22);
  for (int step = 0; step < 40; ++step) {
    opl_write(0x4B, static_cast<uint8_t>(step & 0x3F), step % 7);
    opl_write(0xA3, static_cast<uint8_t>(0x44 + step), 3 + step % 5);
  }
  opl_write(0xB3, 0x12, 50);
  pc::dos_terminate(0);
}

TEST(EmulatedChip, ProgramOnTheHeadlessMachine) {
  pc::HeadlessMachine machine;
  pc::VectorSink sink;
  pc::EmulatedChip emulation(sink);
  TimedChip chip(emulation);
  machine.attach_sound_chip(&chip);
  EXPECT_EQ(machine.run(note_program), 0);
  emulation.advance_to(machine.now());

  // The status reads answered as an idle OPL2 on the bus; every write reached the chip.
  ASSERT_EQ(chip.writes.size(), sine_patch.size() + 81);
  tools::RegisterStream expected;
  for (const auto& w : chip.writes)
    expected.writes.push_back({(w.when + tick - 1) / tick, w.reg, w.value});
  EXPECT_EQ(sink.samples, tools::render_register_stream(expected, sink.samples.size()));
  EXPECT_EQ(sink.samples.size(), (machine.now() + tick - 1) / tick);
  // Writes were spread over many sample phases, not all on a boundary.
  int off_boundary = 0;
  for (const auto& w : chip.writes) off_boundary += (w.when % tick) != 0;
  EXPECT_GT(off_boundary, 50);
}

}  // namespace
