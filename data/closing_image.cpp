// The closing screen, shown at screen rows 10-22 under the logo: where to send the application,
// inside a frame of grey blocks. The three settings are not in the grid: their rows (16, 17
// and 20 on the screen) are left open and closing_image writes them in, centred as the text
// lines around them are.
#include "data/screen_art.hpp"
#include "data/screen_images.hpp"
#include "data/settings.hpp"

namespace {

// clang-format off
constexpr std::array<std::string_view, closing_rows> characters = {
    "",
    "              ▄▄▄▄▄▄▄▄▄▄▄▄■                       ■▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄",
    "              █▓▒░     ▀▀▀▀                        ▀▀▀▀▀▀▀     ░▒▓█",
    "              █▓▒  Zip Up The Application Form░And Your Latest  ▒▓█",
    "              █▒ ■       And Best Work And Upload It On        ■ ▒█",
    "              █▓▒▒░░ ■                                     ■ ░░▒▒▓█",
    "              █▒                                                 ▒█",
    "              █▓ ■                                             ■ ▓█",
    "              █▓▒▒░░░  ■                                 ■  ░░░▒▒▓█",
    "              █▒                 Or E-Mail It To                 ▒█",
    "              █░                                                 ░█",
    "              █▓▒░     ▄▄▄▄                        ▄▄▄▄▄▄▄     ░▒▓█",
    "              ▀▀▀▀▀▀▀▀▀▀▀▀▀■                     ■▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀",
};
// clang-format on

// clang-format off
constexpr std::array<std::string_view, closing_rows> colours = {
    "",
    "              GGGGGGGGGGGGg                       gGGGGGGGGGGGGGGGG",
    "              gsGG     GGGG                        GGGGGGG     GGsg",
    "              gsG  ggggggggggggggggggggggggggggggggggggggggggg  Gsg",
    "              gG g       gggggggggggggggggggggggggggggg        g Gg",
    "              gsGGGG g                                     g GGGGsg",
    "              gG                                                 Gg",
    "              gG G                                             G Gg",
    "              GsGGGGG  G                                 G  GGGGGsG",
    "              GG                 ggggggggggggggg                 GG",
    "              GG                                                 GG",
    "              GsGG     GGGG                        GGGGGGG     GGsG",
    "              GGGGGGGGGGGGGg                     gGGGGGGGGGGGGGGGGG",
};
// clang-format on

// clang-format off
constexpr std::array<ColourKey, 4> legend = {{
    {' ', 0x07},  // blank, and the text lines
    {'g', 0x07},  // light grey
    {'G', 0x08},  // dark grey
    {'s', 0x78},  // dark grey on light grey
}};
// clang-format on

constexpr uint8_t text_attribute = 0x07;
constexpr uint8_t light_shade = 0xB0;

// A line of the given length centred about columns 39-40, as the fixed lines are: a
// 20-character board name with " - Quarn WHQ" starts at column 24, a 17-character number or
// address at column 32.
constexpr int centred_column(std::size_t length) { return 40 - static_cast<int>(length / 2); }

constexpr ScreenImageBytes<closing_rows> build_closing_image() {
  auto image = pack_screen_art(characters, colours, legend);
  constexpr std::string_view headquarters = " - Quarn WHQ";
  const int board_column = centred_column(board_name_setting.size() + headquarters.size());
  put_art_text(image, 6, board_column, board_name_setting, text_attribute);
  put_art_text(image, 6, board_column + static_cast<int>(board_name_setting.size()), headquarters,
               text_attribute);
  put_art_text(image, 7, centred_column(board_number_setting.size()), board_number_setting,
               text_attribute);
  const int email_column = centred_column(email_address_setting.size());
  put_art_text(image, 10, email_column, email_address_setting, text_attribute);
  // A light shade just after the address, in dark grey, as on the line above the settings.
  const int shade_column = email_column + static_cast<int>(email_address_setting.size());
  image[cell_offset(10, shade_column)] = light_shade;
  image[cell_offset(10, shade_column) + 1] = 0x08;
  return image;
}

}  // namespace

constexpr ScreenImageBytes<closing_rows> closing_image = build_closing_image();
