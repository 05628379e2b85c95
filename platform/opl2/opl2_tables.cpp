// The two ROMs of the YM3812, built once from the formulas that reproduce every entry of the
// chip's own ROMs (double precision is exact enough for all 512 entries), and the tables the
// rules read them through.
#include "platform/opl2/opl2_tables.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace opl2 {

const std::array<uint16_t, 256>& logsin_rom() {
  static const std::array<uint16_t, 256> rom = [] {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      // The half-step offset keeps the sine above 0, so the logarithm stays finite: entry 0 is
      // 2137, the largest.
      double s = std::sin((i + 0.5) * std::numbers::pi / 512.0);
      t[i] = static_cast<uint16_t>(std::lround(-std::log2(s) * 256.0));
    }
    return t;
  }();
  return rom;
}

const std::array<uint16_t, 256>& exp_rom() {
  static const std::array<uint16_t, 256> rom = [] {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i)
      t[i] = static_cast<uint16_t>(std::lround((std::exp2(i / 256.0) - 1.0) * 1024.0));
    return t;
  }();
  return rom;
}

int exp_of_attenuation(int a) {
  const auto& rom = exp_rom();
  // The low byte indexes the ROM backwards because output falls as attenuation rises; the rest
  // halves it per 256. So 0 gives (1024 + 1018) * 2 = 4084, and 256 gives 2042.
  return ((1024 + rom[255 - (a & 255)]) * 2) >> (a >> 8);
}

namespace {

Tables make_tables() {
  // Zeroed first: the output from `muted` on and the `no_rate` column are not written below and
  // must stay 0.
  Tables t{};
  const auto& logsin = logsin_rom();
  for (int p = 0; p < 1024; ++p) {
    int q = p & 255;
    bool quarter = p & 256, half = p & 512;
    uint16_t mirrored = logsin[quarter ? 255 - q : q];
    // At most 2137 + 8 * 511 = 6225, so adding attenuation never carries into the `negative_half`
    // bit.
    t.wave[0][p] = static_cast<uint16_t>(mirrored | (half ? negative_half : 0));
    t.wave[1][p] = half ? silent_logsin : mirrored;
    t.wave[2][p] = mirrored;
    t.wave[3][p] = quarter ? silent_logsin : logsin[q];
  }
  for (int a = 0; a < negative_half; ++a) {
    int magnitude = exp_of_attenuation(std::min(a, 3071 + 256));  // 0 from 3072 on
    t.output[a] = static_cast<int16_t>(magnitude);
    t.output[negative_half + a] = static_cast<int16_t>(~magnitude);
  }
  for (int parity = 0; parity < 2; ++parity)
    for (int rank = 0; rank < envelope_ranks; ++rank)
      for (int low = 0; low < 4; ++low)
        for (int column = 0; column < no_rate; ++column) {
          int rh = column >> 2, rl = column & 3, s = 0;
          if (rh <= 11) {
            int sum = rh + rank;
            // With RH 11, RL 0 steps at rank 1 only (4 counts in 8); RL 3 adds ranks 2 and 3 (7 in
            // 8).
            bool step = sum == 12 || (sum == 13 && (rl & 2)) || (sum == 14 && (rl & 1));
            s = (parity && step) ? 1 : 0;
          } else {
            s = std::min(3, rh - 12 + eg_extra_step_table[rl][low]);
            // RH 12 without an extra step moves by 1 on odd samples only.
            if (s == 0) s = parity;
          }
          t.steps[step_pattern(parity, rank, low) + column] = static_cast<uint8_t>(s);
        }
  return t;
}

}  // namespace

// Static initialisers in other source files may run before this one and would read zeros.
const Tables tables = make_tables();

}  // namespace opl2
