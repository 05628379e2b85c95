// Code page 437 on the terminal, both ways: the glyph drawn for each character byte of text
// memory, and the character byte a typed Unicode character becomes. Both rest on the
// platform's one code page table (platform/cp437.hpp).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/cp437.hpp"

namespace pc::terminal {

// The glyph of a text memory byte. 0x00 and 0xFF are blank cells in the VGA font and are
// drawn as spaces (a NUL or a no-break space would upset some terminals).
constexpr char16_t screen_glyph(uint8_t character) {
  return character == 0x00 || character == 0xFF ? u' ' : cp437_unicode[character];
}

// The code page 437 byte a typed character stands for, or nothing when it has none. Only
// printable characters are mapped: the graphic forms of the control codes (a typed smiley,
// say) would otherwise arrive as Ctrl+A and the like, so they are not characters here.
std::optional<uint8_t> unicode_to_cp437(char32_t code_point);

}  // namespace pc::terminal
