// Code page 437 on the terminal: the glyph drawn for each character byte of text memory, in
// the UTF-8 the terminal reads. Both rest on the platform's one code page table
// (platform/cp437.hpp) and its one UTF-8 coder (platform/utf8.hpp).
#pragma once

#include <cstdint>

#include "platform/cp437.hpp"
#include "platform/utf8.hpp"

namespace pc::terminal {

// The glyph of a text memory byte. 0x00 and 0xFF are blank cells in the VGA font and are
// drawn as spaces (a NUL or a no-break space would upset some terminals).
constexpr char16_t screen_glyph(uint8_t character) {
  return character == 0x00 || character == 0xFF ? u' ' : cp437_unicode[character];
}

}  // namespace pc::terminal
