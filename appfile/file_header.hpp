// The fixed header of the application file: an empty line, the group's banner, an empty line,
// the title rule line with the version field, and an empty line. 573 bytes, code page 437.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The header as stored, with the version field's placeholder.
extern const std::array<uint8_t, 573> stored_file_header;
// The header a run writes: patch_version copies the stored one here at start and puts the
// version text into the copy, so the stored header is never changed.
extern std::array<uint8_t, 573> file_header;
constexpr std::size_t file_header_version_offset = 561;  // four bytes, stored as "xxxx"
