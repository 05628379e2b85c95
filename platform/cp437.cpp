// CP437 bytes to UTF-8 through the code page table.
#include "platform/cp437.hpp"

namespace pc {

void append_utf8(std::string& out, char16_t code_point) {
  const uint32_t c = code_point;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string cp437_to_utf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 3);
  for (char ch : cp437) append_utf8(out, cp437_unicode[static_cast<uint8_t>(ch)]);
  return out;
}

}  // namespace pc
