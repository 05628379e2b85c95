// The trailer as it stands in the file, with the settings filled in and converted to code
// page 437 at compile time (░ is 0xB0, ▓ 0xB2, ▄ 0xDC, ▀ 0xDF; every newline becomes CR LF).
#include "appfile/file_trailer.hpp"

#include <string_view>

#include "appfile/cp437_text.hpp"

namespace {

constexpr std::u8string_view trailer_text =
    u8R"(
                   Zip Up The Application Form░And Your Latest
                         And Best Work And Upload It On

                 ░░     {board name} - Quarn WHQ
                                {board number}
                         ▄▓▄
                          ▀      Or░E-Mail It To       ░░
                                {e-mail address})";

// clang-format off
constexpr std::array<Cp437Field, 3> trailer_fields{{
    {u8"board name", board_name_setting},
    {u8"board number", board_number_setting},
    {u8"e-mail address", email_address_setting},
}};
// clang-format on

static_assert(cp437_size(trailer_text, trailer_fields) == file_trailer_size);

}  // namespace

constexpr std::array<uint8_t, file_trailer_size> file_trailer =
    to_cp437<file_trailer_size>(trailer_text, trailer_fields);
