// The stored screen images: the logo, the two question screens and the closing screen, each a
// ScreenImage of whole 160-byte rows, with the number of rows it is shown with.
#pragma once

#include <array>
#include <cstdint>

#include "data/screen_image.hpp"

constexpr int logo_rows = 10;                // screen rows 0-9
constexpr int general_questions_rows = 7;    // screen rows 10-16
constexpr int artist_questions_rows = 11;    // screen rows 10-20
constexpr int closing_rows = 13;             // screen rows 10-22

extern const std::array<uint8_t, logo_rows * row_bytes> logo_image;
extern const std::array<uint8_t, general_questions_rows * row_bytes> general_questions_image;
extern const std::array<uint8_t, artist_questions_rows * row_bytes> artist_questions_image;
extern const std::array<uint8_t, closing_rows * row_bytes> closing_image;
