// The fill-level control of the audio feed, run in the audio callback.
#include "platform/audio/audio_feed.hpp"

#include <time.h>

#include <algorithm>
#include <cmath>

namespace pc {

int64_t AudioFeed::monotonic_nanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void AudioFeed::take(std::span<const int16_t> samples) {
  overflowed_ += samples.size() - ring_.push(samples);
  last_burst_.store(clock_() + lead_, std::memory_order_release);
}

double AudioFeed::due() const {
  const int64_t since = clock_() - last_burst_.load(std::memory_order_acquire);
  const double due = static_cast<double>(since) * opl2::sample_rate / 1e9;
  return std::clamp(due, -static_cast<double>(most_due), static_cast<double>(most_due));
}

double AudioFeed::steady_level(std::size_t waiting) const {
  return static_cast<double>(waiting) + due();
}

std::size_t AudioFeed::samples_ahead() const {
  return static_cast<std::size_t>(std::max(-due(), 0.0));
}

void AudioFeed::fill(std::span<int16_t> out) {
  std::size_t waiting = ring_.size();
  const std::size_t ahead = std::min(waiting, samples_ahead());
  // Of the samples waiting, those that lie behind the machine's real time: the ones of the
  // last burst whose time has come, less what has fallen due since it (a burst that came a
  // while ago is that much further behind).
  const std::size_t late = static_cast<std::size_t>(std::max(due(), 0.0));
  const std::size_t behind = waiting - ahead + late;
  if (priming_) {
    if (behind < start_level) {
      std::fill(out.begin(), out.end(), int16_t{0});
      counts_.silent += out.size();
      return;
    }
    // Start from the start level exactly, whatever the last burst brought and however long
    // ago: the latency is then the same however the machine's bursts fall against the
    // callbacks. At the start this trims silence; after an underrun, at most one burst.
    counts_.trimmed += ring_.discard(behind - start_level);
    waiting = start_level + ahead - late;
    priming_ = false;
    average_fill_ = steady_level(waiting);
    settling_ = settling_callbacks;
  }
  if (behind > start_level + excess) {
    counts_.skipped += ring_.discard(behind - start_level);
    waiting = start_level + ahead - late;
    average_fill_ = steady_level(waiting);
    settling_ = settling_callbacks;
  }
  // The steady level's average over about a sixth of a second is the latency.
  average_fill_ += (steady_level(waiting) - average_fill_) / smoothing_callbacks;
  if (settling_ > 0 && --settling_ == 0) set_point_ = average_fill_;
  double off = settling_ > 0 ? 0.0 : average_fill_ - set_point_;
  if (std::abs(off) > band) correcting_ = true;
  if (std::abs(off) < band / 2.0) correcting_ = false;

  // The further off, the more samples a callback drops or repeats (one at the edge of the
  // band, at most 32 a callback, 3 %, for a device clock several percent off).
  std::size_t correction = 0;
  if (correcting_) {
    correction =
        static_cast<std::size_t>(std::clamp(1.0 + (std::abs(off) - band) / 32.0, 1.0, 32.0));
    correction = std::min(correction, out.size() / 2);
  }
  std::size_t got;
  if (correction && off > 0) {
    got = ring_.pop(out);
    if (got == out.size()) counts_.dropped += ring_.discard(correction);
  } else if (correction) {
    got = ring_.pop(out.first(out.size() - correction));
    if (got == out.size() - correction && got > 0) {
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), out[got - 1]);
      got = out.size();
      counts_.repeated += correction;
    }
  } else {
    got = ring_.pop(out);
  }
  counts_.played += got;
  if (got < out.size()) {
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), int16_t{0});
    counts_.silent += out.size() - got;
    ++counts_.underruns;
    priming_ = true;
    correcting_ = false;
  }
}

}  // namespace pc
