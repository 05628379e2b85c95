// Packs screen art kept as text into ScreenImage bytes. An image is written as two grids of
// the same shape: its characters, drawn with the Unicode forms of the code-page-437 glyphs
// they show, and a colour map whose keys a legend turns into attributes. Packing runs at
// compile time, so a grid that is too wide or uses an unknown glyph or key stops the build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "data/screen_image.hpp"
#include "platform/pc.hpp"

struct ColourKey {
  char key;
  uint8_t attribute;
};

// The code-page-437 byte of a glyph drawn in a grid.
constexpr uint8_t art_glyph_byte(char32_t code_point) {
  const std::optional<uint8_t> byte = pc::unicode_to_cp437(code_point);
  if (!byte) throw "a screen grid uses a glyph that code page 437 does not have";
  return *byte;
}

// The next glyph of a grid row, with `at` moved past it.
constexpr char32_t next_glyph(std::string_view text, std::size_t& at) {
  const std::optional<char32_t> code_point = pc::next_code_point(text, at);
  if (!code_point) throw "a screen grid holds invalid or cut UTF-8";
  return *code_point;
}

template <std::size_t KeyCount>
constexpr uint8_t colour_of(char key, const std::array<ColourKey, KeyCount>& legend) {
  for (const ColourKey& entry : legend) {
    if (entry.key == key) return entry.attribute;
  }
  throw "a colour map uses a key that its legend does not give";
}

// Rows shorter than 80 columns are blank to their end: spaces in the colour of key ' '.
template <std::size_t Rows, std::size_t KeyCount>
constexpr ScreenImageBytes<Rows> pack_screen_art(
    const std::array<std::string_view, Rows>& characters,
    const std::array<std::string_view, Rows>& colours,
    const std::array<ColourKey, KeyCount>& legend) {
  ScreenImageBytes<Rows> image{};
  for (std::size_t row = 0; row < Rows; ++row) {
    if (colours[row].size() > row_cells) throw "a colour map row is wider than 80 columns";
    std::size_t at = 0;
    for (int column = 0; column < row_cells; ++column) {
      const std::string_view glyphs = characters[row], keys = colours[row];
      const char32_t glyph = at < glyphs.size() ? next_glyph(glyphs, at) : U' ';
      const char key = static_cast<std::size_t>(column) < keys.size() ? keys[column] : ' ';
      image[row * row_bytes + 2 * column] = art_glyph_byte(glyph);
      image[row * row_bytes + 2 * column + 1] = colour_of(key, legend);
    }
    if (at < characters[row].size()) throw "a screen grid row is wider than 80 columns";
  }
  return image;
}

// Writes plain text into a packed image, one Cell per byte, from (row, column) on.
template <std::size_t Bytes>
constexpr void put_art_text(std::array<uint8_t, Bytes>& image, int row, int column,
                            std::string_view text, uint8_t attribute) {
  for (char c : text) {
    if (column >= row_cells) throw "text runs past the end of its row";
    image[cell_offset(row, column)] = static_cast<uint8_t>(c);
    image[cell_offset(row, column) + 1] = attribute;
    ++column;
  }
}
