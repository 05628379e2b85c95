// The group's logo, shown at screen rows 0-9: "QUARN" in block letters shaded from yellow
// through brown into red, between two panels of grey stippling. The letter tops and bottoms
// are half blocks in rows 0 and 9, so the letters stand eight and a half rows tall.
#include "data/screen_art.hpp"
#include "data/screen_images.hpp"

namespace {

// clang-format off
constexpr std::array<std::string_view, logo_rows> characters = {
    "              ▄▄▄▄▄▄▄▄▄  ▄▄     ▄▄ ▄▄▄▄▄▄▄▄▄ ▄▄▄▄▄▄▄▄▄ ▄▄▄▄   ▄▄",
    "░░░▓▓▓▓▒▓▓▒░░ ▐▓▓▓▓▓▓▓▌  ▓▓     ▓▓ ▐▓▓▓▓▓▓▓▌ ▓▓▓▓▓▓▓▓▌ ▓▓▓▓   ▓▓ ░░░░▓▓▒▓▓▓▒▓░░░",
    "░░▒░▒▓▒▒▓▒░░░ ▒▒     ▒▒  ▒▒     ▒▒ ▒▒     ▒▒ ▒▒     ▒▒ ▒▒▐▒▌  ▒▒ ░░░▒▒▒▒▓▒▓░▒▒░░",
    "░░░▒▓▓▓▒▓▒▒▒░ ░░     ░░  ░░     ░░ ░░     ░░ ░░     ░░ ░░ ░░  ░░ ░░░▓▓░▒▓▓▓▒▒░░░",
    "░░░░▓▓▓▒▓▓▒░░ ░░     ░░  ░░     ░░ ░░░░░░░░░ ░░░░░░░░▌ ░░ ▐░▌ ░░ ░▒░▒▓▓▒▓▓▓▓░░░░",
    "░░░▓▓▒▓▓▓░▓░░ ▓▓     ▓▓  ▓▓     ▓▓ ▓▓     ▓▓ ▓▓   ▓▓   ▓▓  ▓▓ ▓▓ ░░░░▒▓▒▒▓▒▒▓░░░",
    "░░░▒▓▓▒▓▓▓░░░ ▒▒   ▐▒▒▒  ▒▒     ▒▒ ▒▒     ▒▒ ▒▒    ▒▒  ▒▒  ▐▒▌▒▒ ░░▒▒▒▓▒▓▒▓▒░░░░",
    "░░░▒▒▓▓▒▓▓▒░░ ▐░░░░░░░░  ░░     ░░ ░░     ░░ ░░     ░░ ░░   ░░░░ ░░░▒▓▓▒▓▓▓░▒░░░",
    "░░░▒▓▓▓▒▒▓▒▒░       ░▓░▌ ▐░░░▓░░░▌ ░░     ░░ ▓░     ░▓ ░░   ▐▓░░ ░░░▓▓▓▓▓▓▓▓▒░░░",
    "                    ▀▀▀▀ ▀▀▀▀▀▀▀▀▀ ▀▀     ▀▀ ▀▀     ▀▀ ▀▀   ▀▀▀▀",
};
// clang-format on

// clang-format off
constexpr std::array<std::string_view, logo_rows> colours = {
    "              WYYYYYYYY  WY     YY WYYYYYYYY WYYYYYYYY WYYY   YY",
    "SSSsssggGGGGg YBBBBBBBY  BB     BB YBBBBBBBY BBBBBBBBY BBBB   BB GgugGGgggsssSSS",
    "SSsussggGgggG BB     BB  BB     BB BB     BB BB     BB BBYBY  BB GggGGggggssssSS",
    "SSsssgsgGGGGG BB     BB  BB     BB BB     BB BB     BB BB BB  BB GGgGGuggsgsssSS",
    "sSssgsggGGGgG kk     kk  kk     kk kkkkkkkkk kkkkkkkkb kk bkb kk GGGGGGgggssssSs",
    "SSssssgGGuGGG PL     LL  PL     LL PL     LL PL   LL   PL  LL LL GggggGgggssssSS",
    "SSssssggGGggg LL   RLLL  LL     LL LL     LL LL    LL  LL  RLRLL GgGGGGgsgssusSS",
    "SusssgggGGGgG rLLLLLLLL  LL     LL LL     LL LL     LL LL   LLLL gGgGGGggggssssS",
    "sSssgssgGGGGG       dmdr rdddmdddr dd     dd md     dm dd   rmdd GgGGGGGgsssssSs",
    "                    rrrr rrrrrrrrr rr     rr rr     rr rr   rrrr",
};
// clang-format on

// clang-format off
constexpr std::array<ColourKey, 17> legend = {{
    {' ', 0x07},  // blank
    {'W', 0x0F},  // white glint on a letter's top
    {'Y', 0x0E},  // yellow
    {'B', 0x6E},  // yellow on brown
    {'b', 0x06},  // brown
    {'k', 0x60},  // black on brown: the dark band across the middle
    {'P', 0x7C},  // light red on grey: glint on a stem's edge
    {'L', 0x4C},  // light red on red
    {'R', 0x0C},  // light red
    {'r', 0x04},  // red
    {'d', 0x40},  // black on red
    {'m', 0x05},  // magenta
    {'g', 0x07},  // light grey
    {'G', 0x08},  // dark grey
    {'s', 0x78},  // dark grey on light grey
    {'S', 0x70},  // black on light grey
    {'u', 0x79},  // light blue on light grey
}};
// clang-format on

}  // namespace

constexpr ScreenImageBytes<logo_rows> logo_image = pack_screen_art(characters, colours, legend);
