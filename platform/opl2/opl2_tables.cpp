// The two ROMs of the YM3812, built once from the formulas that reproduce every entry of the
// chip's own ROMs (double precision is exact enough for all 512 entries).
#include "platform/opl2/opl2_tables.hpp"

#include <cmath>
#include <numbers>

namespace opl2 {

const std::array<uint16_t, 256>& logsin_rom() {
  static const std::array<uint16_t, 256> rom = [] {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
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
  return ((1024 + rom[255 - (a & 255)]) * 2) >> (a >> 8);
}

}  // namespace opl2
