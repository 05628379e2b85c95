// The fixed header of the application file: an empty line, the group's banner, an empty line,
// the title rule line with the version field, and an empty line. 573 bytes, code page 437.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Not const: patch_version puts the version text into the version field once, at start.
extern std::array<uint8_t, 573> file_header;
constexpr std::size_t file_header_version_offset = 561;  // four bytes, stored as "xxxx"
