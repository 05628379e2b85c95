// The machine's sound card with our YM3812 behind it: register writes and status reads arrive
// with their machine time. A write at time t takes effect from the first sample that starts
// at or after t (sample k starts at crystal tick k * 288); the chip is told it with that
// sample and renders up to the present when the card is advanced or its status is read.
// Finished samples go to a sink.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/machine.hpp"
#include "platform/opl2/opl2.hpp"

namespace pc {

// Where rendered samples go: a buffer for tools and tests, the ring buffer for audio.
class SampleSink {
 public:
  virtual ~SampleSink() = default;
  virtual void take(std::span<const int16_t> samples) = 0;
};

class VectorSink : public SampleSink {
 public:
  void take(std::span<const int16_t> s) override {
    samples.insert(samples.end(), s.begin(), s.end());
  }
  std::vector<int16_t> samples;
};

class EmulatedChip : public SoundChip {
 public:
  // The first sample rendered is the first that starts at or after `start`.
  explicit EmulatedChip(SampleSink& sink, MachineTime start = 0);

  void write(uint8_t reg, uint8_t value, MachineTime when) override;
  uint8_t read_status(MachineTime when) override;
  void advance_to(MachineTime when) override;

  // Index of the next sample to be rendered (it starts at next_sample() * 288).
  uint64_t next_sample() const { return next_sample_; }
  const opl2::Opl2& chip() const { return chip_; }

 private:
  void render_before(MachineTime when);

  opl2::Opl2 chip_;
  SampleSink& sink_;
  uint64_t next_sample_;
};

}  // namespace pc
