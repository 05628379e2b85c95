// CP437 bytes to UTF-8 through the code page table.
#include "platform/cp437.hpp"

#include "platform/utf8.hpp"

namespace pc {

std::string cp437_to_utf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 3);
  for (char ch : cp437) append_utf8(out, cp437_unicode[static_cast<uint8_t>(ch)]);
  return out;
}

}  // namespace pc
