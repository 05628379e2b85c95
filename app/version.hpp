// The program's version and the two exit lines it is shown in. The version text is stored
// once, here; patch_version puts it into the title and into the application file's header.
#pragma once

#include <array>
#include <cstdint>

constexpr std::array<char, 4> version_text = {'1', '.', '0', '6'};

// "Quarn Application Generator vxxxx" and its NUL, as stored; title_text is the copy that
// patch_version fills in at the start of each run.
constexpr std::size_t title_length = 33;
extern const std::array<char, title_length + 1> stored_title_text;
extern std::array<char, title_length + 1> title_text;

// Row 1 of the exit screen, filling columns 0 to 75, and its NUL.
constexpr std::size_t credits_length = 76;
extern const std::array<char, credits_length + 1> credits_text;

// Copies the stored header and title into file_header and title_text and puts the four
// version characters into the copies: the header's version field, then over the placeholder
// at the end of the title.
void patch_version();
