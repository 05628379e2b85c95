// How well two sounds agree, and at which offset: the normalised cross-correlation of a
// decoded sound with the chip's samples over a range of lags.
#pragma once

#include <cstdint>
#include <span>

namespace video_test {

struct SoundMatch {
  int lag = 0;             // decoded[i + lag] matches reference[i] best
  double correlation = 0;  // at that lag, -1 to 1
  double at_zero = 0;      // at lag 0
};

SoundMatch best_lag(std::span<const float> decoded, std::span<const int16_t> reference,
                    int max_lag);

}  // namespace video_test
