// The graphics artist question screen, shown at screen rows 10-20 below the logo: ten
// questions ending at column 44, each followed by a 29-Cell field from column 46.
#include "data/screen_art.hpp"
#include "data/screen_images.hpp"

namespace {

// clang-format off
constexpr std::array<std::string_view, artist_questions_rows> characters = {
    "",
    "         how many years have you been drawing ·····························",
    "  how long does it take to complete a picture ·····························",
    "     how long does it take to complete a logo ·····························",
    "    how many pieces can you make in one month ·····························",
    "        what is your favorite drawing program ·····························",
    "               what is your best drawing mode ·····························",
    "      what are you best at (logos, pics, etc) ·····························",
    "                 which is your favorite group ·····························",
    "                who are your favorite artists ·····························",
    "         where do you usually hang out on irc ·····························",
};
// clang-format on

// clang-format off
constexpr std::array<std::string_view, artist_questions_rows> colours = {
    "",
    "         llllllllllllllllllllllllllllllllllll ppppppppppppppppppppppppppppp",
    "  lllllllllllllllllllllllllllllllllllllllllll ppppppppppppppppppppppppppppp",
    "     llllllllllllllllllllllllllllllllllllllll ppppppppppppppppppppppppppppp",
    "    lllllllllllllllllllllllllllllllllllllllll ppppppppppppppppppppppppppppp",
    "        lllllllllllllllllllllllllllllllllllll ppppppppppppppppppppppppppppp",
    "               llllllllllllllllllllllllllllll ppppppppppppppppppppppppppppp",
    "      lllllllllllllllllllllllllllllllllllllll ppppppppppppppppppppppppppppp",
    "                 llllllllllllllllllllllllllll ppppppppppppppppppppppppppppp",
    "                lllllllllllllllllllllllllllll ppppppppppppppppppppppppppppp",
    "         llllllllllllllllllllllllllllllllllll ppppppppppppppppppppppppppppp",
};
// clang-format on

// clang-format off
constexpr std::array<ColourKey, 3> legend = {{
    {' ', 0x07},  // blank
    {'l', 0x07},  // question, light grey
    {'p', 0x08},  // placeholder, dark grey
}};
// clang-format on

}  // namespace

constexpr ScreenImageBytes<artist_questions_rows> artist_questions_image =
    pack_screen_art(characters, colours, legend);
