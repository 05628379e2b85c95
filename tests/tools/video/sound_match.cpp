// Normalised cross-correlation over the span both sounds cover, lags -max_lag to max_lag.
#include "tests/tools/video/sound_match.hpp"

#include <algorithm>
#include <cmath>

namespace video_test {

// Scores each lag by how alike the two sounds are whatever their loudness, and keeps the best; a
// silent or empty overlap scores 0.
SoundMatch best_lag(std::span<const float> decoded, std::span<const int16_t> reference,
                    int max_lag) {
  const auto correlation_at = [&](int lag) {
    double both = 0, decoded_energy = 0, reference_energy = 0;
    // Trimming max_lag at both ends also keeps i + lag inside decoded: at lag -40 with max_lag 40,
    // i starts at 80 and decoded at 40.
    const std::ptrdiff_t first = std::max(0, -lag) + max_lag;
    const std::ptrdiff_t last =
        std::min<std::ptrdiff_t>(reference.size(),
                                 static_cast<std::ptrdiff_t>(decoded.size()) - lag) -
        max_lag;
    for (std::ptrdiff_t i = first; i < last; ++i) {
      const double d = decoded[i + lag], r = reference[i] / 32768.0;
      both += d * r;
      decoded_energy += d * d;
      reference_energy += r * r;
    }
    return decoded_energy > 0 && reference_energy > 0
               ? both / std::sqrt(decoded_energy * reference_energy)
               : 0.0;
  };
  SoundMatch match{.lag = 0, .correlation = correlation_at(0), .at_zero = correlation_at(0)};
  for (int lag = -max_lag; lag <= max_lag; ++lag) {
    const double c = correlation_at(lag);
    // Strictly greater, so a tie keeps lag 0 or the lag found earlier.
    if (c > match.correlation) match = {.lag = lag, .correlation = c, .at_zero = match.at_zero};
  }
  return match;
}

}  // namespace video_test
