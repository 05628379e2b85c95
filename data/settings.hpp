// The three fixed settings: the group's headquarters board, its dial-in number and the
// address applications are mailed to. The closing screen and the file trailer show them
// exactly as they stand here; the trailer's size is worked out for 20, 17 and 17 characters.
#pragma once

#include <string_view>

constexpr std::string_view board_name_setting = "Twilight Foundry BBS";
constexpr std::string_view board_number_setting = "+1 (555) 555-0142";
constexpr std::string_view email_address_setting = "quarn@example.org";

static_assert(board_name_setting.size() == 20);
static_assert(board_number_setting.size() == 17);
static_assert(email_address_setting.size() == 17);
