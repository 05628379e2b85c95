// The five-Cell colour sweep of the exit lines.
#include "screen/sweep_attributes.hpp"

#include <array>

#include "platform/pc.hpp"
#include "screen/text_mode.hpp"

namespace {

// From the window's lowest Cell up: a Cell it passes goes dark grey, green, light green,
// light green and at last white.
constexpr std::array<uint8_t, 5> sweep_window = {0x0F, 0x0A, 0x0A, 0x02, 0x08};

}  // namespace

void sweep_attributes(uint16_t start_cell, uint16_t steps) {
  uint8_t* memory = pc::text_memory();
  constexpr long memory_cells = static_cast<long>(pc::text_memory_bytes / 2);
  long lowest = static_cast<long>(start_cell) - static_cast<long>(sweep_window.size());
  for (uint16_t step = 0; step < steps; ++step, ++lowest) {
    wait_retrace();
    for (std::size_t i = 0; i < sweep_window.size(); ++i) {
      // Cells are counted straight through memory; those before Cell 0 are not written.
      const long cell = lowest + static_cast<long>(i);
      if (cell >= 0 && cell < memory_cells) memory[cell * 2 + 1] = sweep_window[i];
    }
  }
}
