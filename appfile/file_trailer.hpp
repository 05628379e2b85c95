// The fixed trailer of the application file: where to upload or mail it, with the three
// settings. It begins with an empty line and ends with the e-mail address, no line end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "data/settings.hpp"

// 318 bytes of its own plus the three settings.
constexpr std::size_t file_trailer_size =
    318 + board_name_setting.size() + board_number_setting.size() + email_address_setting.size();
extern const std::array<uint8_t, file_trailer_size> file_trailer;
