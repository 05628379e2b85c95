// PLACEHOLDER until the real header is drawn: spaces with the version field in place.
#include "appfile/file_header.hpp"

std::array<uint8_t, 573> file_header = [] {
  std::array<uint8_t, 573> bytes{};
  bytes.fill(' ');
  for (std::size_t i = 0; i < 4; ++i) bytes[file_header_version_offset + i] = 'x';
  return bytes;
}();
