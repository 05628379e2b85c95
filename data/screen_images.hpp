// The stored screen images: the logo, the two question screens and the closing screen, each a
// ScreenImage of whole 160-byte rows, with the number of rows it is shown with.
#pragma once

#include <array>
#include <cstdint>

#include "data/screen_image.hpp"

constexpr int logo_rows = 10;              // screen rows 0-9
constexpr int general_questions_rows = 7;  // screen rows 10-16
constexpr int artist_questions_rows = 11;  // screen rows 10-20
constexpr int closing_rows = 13;           // screen rows 10-22

extern const ScreenImageBytes<logo_rows> logo_image;
extern const ScreenImageBytes<general_questions_rows> general_questions_image;
extern const ScreenImageBytes<artist_questions_rows> artist_questions_image;
extern const ScreenImageBytes<closing_rows> closing_image;
