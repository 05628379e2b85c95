// ScreenImage: whole text rows stored one after another, 80 Cells (160 bytes) a row, a Cell
// being a character byte and an attribute byte. There is no header: whoever shows an image
// passes its row count.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/pc.hpp"

using ScreenImage = std::span<const uint8_t>;

// A row of an image is a row of text memory.
constexpr int row_cells = pc::screen_columns;
constexpr std::size_t row_bytes = 2 * row_cells;

// The stored bytes of an image of `Rows` rows.
template <std::size_t Rows>
using ScreenImageBytes = std::array<uint8_t, Rows * row_bytes>;

// The byte offset in text memory of the Cell at (row, column).
constexpr std::size_t cell_offset(int row, int column) {
  return 2 * (static_cast<std::size_t>(row) * row_cells + static_cast<std::size_t>(column));
}
