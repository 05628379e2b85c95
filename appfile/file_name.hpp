// The application file's name: the applicant's abbreviation over the front of four fill
// characters (0xC4, the code-page-437 horizontal line) and "APP.TXT", NUL-terminated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::size_t abbreviation_max_length = 3;  // the abbreviation field's limit

// As stored: 0xC4 0xC4 0xC4 0xC4 "APP.TXT" 0x00. put_abbreviation_in_file_name overwrites
// its first bytes.
extern std::array<uint8_t, 12> application_file_name;

// Copies the abbreviation's characters over the front of the name; the rest stays.
void put_abbreviation_in_file_name(std::span<const uint8_t> abbreviation);
