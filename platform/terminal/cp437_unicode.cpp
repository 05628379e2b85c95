// Reverse lookup of the code page 437 table for typed characters.
#include "platform/terminal/cp437_unicode.hpp"

namespace pc::terminal {

std::optional<uint8_t> unicode_to_cp437(char32_t code_point) {
  if (code_point >= 0x20 && code_point <= 0x7E) return static_cast<uint8_t>(code_point);
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    if (cp437_unicode[byte] == code_point) return static_cast<uint8_t>(byte);
  }
  if (code_point == U'\u03B2') return 0xE1;  // the font's 0xE1 serves as sharp s and as beta
  return std::nullopt;
}

}  // namespace pc::terminal
