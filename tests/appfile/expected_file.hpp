// What the application file must hold, written out here from its description (prefix texts,
// trailer lines, header layout) rather than taken from the program's own tables, so the
// tests compare the program's bytes with an independent account of them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/settings.hpp"

namespace appfile_expected {

inline std::string bytes_of(const auto& container) {
  return std::string(reinterpret_cast<const char*>(container.data()), container.size());
}

inline std::string spaces(int n) { return std::string(n, ' '); }

// The 21 prefixes, exactly, in file order: 1 to 11 for the general screen, 12 to 21 for the
// artist screen.
// clang-format off
constexpr std::array<std::string_view, 21> prefixes{
    "    handle .................................... : ",
    "    abbreviation .............................. : ",
    "    real name ................................. : ",
    "    age ....................................... : ",
    "    country, city ............................. : ",
    "    email address ............................. : ",
    "    board name ................................ : ",
    "    board number .............................. : ",
    "    voice phone ............................... : ",
    "    current groups ............................ : ",
    "    previous groups ........................... : ",
    "    how many years have you been drawing ...... : ",
    "    how long does it take to complete a picture : ",
    "    how long does it take to complete a logo .. : ",
    "    how many pieces can you make in one month . : ",
    "    what is your favorite drawing program ..... : ",
    "    what is your best drawing mode ............ : ",
    "    what are you best at (logos, pics, etc) ... : ",
    "    which is your favorite group .............. : ",
    "    who are your favorite artists ............. : ",
    "    where do you usually hang out on irc ...... : ",
};
// clang-format on

// The trailer, line by line, with the program's three settings.
inline std::string trailer() {
  const std::string light = "\xB0";
  return "\r\n" + spaces(19) + "Zip Up The Application Form" + light + "And Your Latest\r\n" +
         spaces(25) + "And Best Work And Upload It On\r\n" + "\r\n" + spaces(17) + light + light +
         spaces(5) + std::string(board_name_setting) + " - Quarn WHQ\r\n" + spaces(32) +
         std::string(board_number_setting) + "\r\n" + spaces(25) + "\xDC\xB2\xDC\r\n" + spaces(26) +
         "\xDF" + spaces(6) + "Or" + light + "E-Mail It To" + spaces(7) + light + light + "\r\n" +
         spaces(32) + std::string(email_address_setting);
}

// Checks the header's fixed layout: every byte except the banner art, which is checked for
// its line lengths, indents and characters. `version` is what the version field must read.
inline void expect_header(std::string_view header, std::string_view version) {
  ASSERT_EQ(header.size(), 573u);
  EXPECT_EQ(header.substr(0, 2), "\r\n");

  constexpr std::array<int, 7> lengths{68, 68, 68, 68, 64, 68, 68};
  constexpr std::array<int, 7> indents{12, 13, 16, 12, 13, 12, 12};
  std::size_t at = 2;
  for (int line = 0; line < 7; ++line) {
    SCOPED_TRACE("banner line " + std::to_string(line + 1));
    const std::size_t end = header.find("\r\n", at);
    ASSERT_NE(end, std::string_view::npos);
    const std::string_view text = header.substr(at, end - at);
    EXPECT_EQ(text.size(), static_cast<std::size_t>(lengths[line]));
    EXPECT_EQ(text.find_first_not_of(' '), static_cast<std::size_t>(indents[line]));
    for (const char ch : text) {
      const auto byte = static_cast<uint8_t>(ch);
      EXPECT_TRUE((byte >= 0x20 && byte < 0x7F) || byte == 0xAB) << "byte " << int(byte);
    }
    at = end + 2;
  }
  EXPECT_EQ(at, 488u);  // the banner fills bytes 2 to 487

  const std::string rule = " " + std::string(26, '\xC4') + "[ Quarn Application Form ]" +
                           std::string(17, '\xC4') + "\xFE" + std::string(version) + "\xFE" +
                           std::string(3, '\xC4');
  EXPECT_EQ(header.substr(488), "\r\n" + rule + "\r\n\r\n");
}

}  // namespace appfile_expected
