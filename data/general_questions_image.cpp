// The general question screen, shown at screen rows 10-16 below the logo: eleven labels in two
// columns, each with its row of placeholder dots. The abbreviation and the age stand in white
// brackets, followed by dots that belong to no field and only fill the column out.
#include "data/screen_art.hpp"
#include "data/screen_images.hpp"

namespace {

// clang-format off
constexpr std::array<std::string_view, general_questions_rows> characters = {
    "",
    "          handle ····················       board name ····················",
    "    abbreviation (···)···············     board number ····················",
    "       real name ····················      voice phone ····················",
    "             age (··)················   current groups ····················",
    "   country, city ····················  previous groups ····················",
    "   email address ··························································",
};
// clang-format on

// clang-format off
constexpr std::array<std::string_view, general_questions_rows> colours = {
    "",
    "          llllll pppppppppppppppppppp       llllllllll pppppppppppppppppppp",
    "    llllllllllll wpppwppppppppppppppp     llllllllllll pppppppppppppppppppp",
    "       lllllllll pppppppppppppppppppp      lllllllllll pppppppppppppppppppp",
    "             lll wppwpppppppppppppppp   llllllllllllll pppppppppppppppppppp",
    "   lllllllllllll pppppppppppppppppppp  lllllllllllllll pppppppppppppppppppp",
    "   lllllllllllll pppppppppppppppppppppppppppppppppppppppppppppppppppppppppp",
};
// clang-format on

// clang-format off
constexpr std::array<ColourKey, 4> legend = {{
    {' ', 0x07},  // blank
    {'l', 0x07},  // label, light grey
    {'p', 0x08},  // placeholder, dark grey
    {'w', 0x0F},  // bracket, white
}};
// clang-format on

}  // namespace

constexpr ScreenImageBytes<general_questions_rows> general_questions_image =
    pack_screen_art(characters, colours, legend);
