// Between the machine and the audio device: the chip's samples go into a ring buffer on the
// machine thread and come out in the device's callback, a fixed latency behind. The buffer
// fills before playing starts and is then trimmed to the start level, counting the samples due
// since the last burst (so that the latency is the same however the bursts fall against the
// callbacks), and the smoothed fill level of the first third of a second of play becomes the
// set point. The machine delivers in bursts, one per timer tick, so the callback does not
// steer by the samples waiting alone but by those plus the samples due since the last burst
// (by the real clock, a tick's worth at most either way): a level that stays put between
// bursts, however they fall against the callbacks (at 1,024 samples a callback and 50 bursts
// a second they beat slowly). A machine that runs ahead of the real clock (a tick not slept while
// the program waits for a key) says by how much; "due" then counts from the real time its last
// sample falls at, and is negative until then, so that the level stays put whether the bursts come
// one or two ticks at a time, and samples delivered ahead count neither towards the target nor
// towards an excess. From then on the callback keeps the latency from drifting (the device's clock
// is not the machine's): when the smoothed fill level leaves its band around the set point it drops
// or repeats samples at the end of each callback (one at the band's edge, more the further off)
// until it is well inside again. After an underrun the callback plays silence and fills up
// again; a large excess (after a stall upstream) is skipped at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/audio/ring_buffer.hpp"
#include "platform/opl2/emulated_chip.hpp"

namespace pc {

class AudioFeed : public SampleSink {
 public:
  // The device takes 1,024 samples a callback (20.6 ms): its thread wakes about as often as
  // the machine's, not twice as often for 20 ms less latency. A callback's samples and a
  // tick's burst must both fit below the target with room for a late wake-up.
  static constexpr std::size_t callback_samples = 1024;
  static constexpr std::size_t target_fill = 3072;  // 62 ms
  static constexpr std::size_t band = 300;          // +-6 ms before corrections start
  static constexpr int settling_callbacks = 16;     // a third of a second
  static constexpr int smoothing_callbacks = 8;     // the average level: a sixth of a second
  static constexpr std::size_t excess = 4096;       // +82 ms: skip back to the target at once
  static constexpr std::size_t most_due = 1100;     // a tick's samples and a little
  // The level playing starts from: the target and half a tick, 73 ms, as far from running dry
  // as from a tick more latency whatever the phase of the last burst.
  static constexpr std::size_t start_level = target_fill + most_due / 2;

  // The real clock in nanoseconds, both threads' (CLOCK_MONOTONIC unless a test gives one).
  using Clock = int64_t (*)();
  explicit AudioFeed(Clock clock = monotonic_nanoseconds) : clock_(clock) {}
  static int64_t monotonic_nanoseconds();

  // Machine thread. `set_lead`: how far the machine runs ahead of the real clock from now
  // on, 0 when it keeps to it; the bursts taken after it end that much in the future.
  void take(std::span<const int16_t> samples) override;
  void set_lead(int64_t nanoseconds) { lead_ = nanoseconds; }

  // Audio callback: fills `out` completely (with silence where no samples are waiting).
  void fill(std::span<int16_t> out);

  // Counts since the start, for tests and diagnostics; read them from the callback's side
  // or once the device has stopped.
  struct Counts {
    uint64_t played = 0, silent = 0, dropped = 0, repeated = 0, skipped = 0, trimmed = 0;
    uint64_t underruns = 0;
  };
  const Counts& counts() const { return counts_; }
  uint64_t overflowed() const { return overflowed_; }  // machine side: samples with no room
  std::size_t waiting() const { return ring_.size(); }
  // Samples waiting plus those due since the last burst: how far the device's next sample
  // lies behind the machine's real time, in samples (what the latency control steers by).
  double level() const { return steady_level(ring_.size()); }

 private:
  // Samples due since the last burst: negative while it is still ahead of the real clock.
  double due() const;
  // Samples waiting plus those due since the last burst.
  double steady_level(std::size_t waiting) const;
  // The samples of the last burst whose time has not come yet by the real clock.
  std::size_t samples_ahead() const;

  Clock clock_;
  RingBuffer<int16_t, 16384> ring_;
  uint64_t overflowed_ = 0;
  int64_t lead_ = 0;
  std::atomic<int64_t> last_burst_{0};  // when the last burst's last sample falls, by clock_
  // Callback side.
  bool priming_ = true;
  bool correcting_ = false;
  int settling_ = 0;  // callbacks until the set point is taken
  double average_fill_ = 0;
  double set_point_ = 0;
  Counts counts_;
};

}  // namespace pc
