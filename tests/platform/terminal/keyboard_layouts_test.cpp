// Non-US keyboards: German (QWERTZ) and French (AZERTY) keys as kitty sends them with flags
// 1|2|4|8|16 (key code:shifted key:base layout key ; modifiers:event ; text), and the same
// characters as a legacy terminal sends them (UTF-8 text), must give the same BIOS words,
// with port 0x60 showing the physical key. Then whole runs on the virtual clock: what each
// layout types reaches the application file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/loaded_data.hpp"
#include "app/run_application.hpp"
#include "platform/terminal/input_decoder.hpp"
#include "tests/platform/terminal/virtual_terminal.hpp"
#include "tests/support/read_file.hpp"

namespace pc::terminal {
namespace {

std::vector<InputEvent> decode(const std::string& bytes) {
  InputDecoder decoder;
  std::vector<InputEvent> out;
  decoder.feed({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, out);
  decoder.expire(out);
  return out;
}

struct LayoutKey {
  const char* name;
  std::string press;  // as kitty sends it
  std::string release;
  std::string legacy;  // the character as a legacy terminal sends it
  uint16_t word;       // the BIOS word both must give
  uint8_t scan;        // port 0x60: the physical key's make code
};

// clang-format off
const LayoutKey layout_keys[] = {
    // German: Shift+7 8 0 2 types / ( = ", Shift+ß types ?; Z and Y change places; ä and ß
    // sit where the US layout has ' and -; AltGr+Q types @.
    {.name = "de Shift+7 /", .press = "\x1b[55:47;2;47u", .release = "\x1b[55:47;2:3u", .legacy = "/",
     .word = 0x352F, .scan = 0x08},
    {.name = "de Shift+2 \"", .press = "\x1b[50:34;2;34u", .release = "\x1b[50:34;2:3u", .legacy = "\"",
     .word = 0x2822, .scan = 0x03},
    {.name = "de Shift+8 (", .press = "\x1b[56:40;2;40u", .release = "\x1b[56:40;2:3u", .legacy = "(",
     .word = 0x0A28, .scan = 0x09},
    {.name = "de Shift+0 =", .press = "\x1b[48:61;2;61u", .release = "\x1b[48:61;2:3u", .legacy = "=",
     .word = 0x0D3D, .scan = 0x0B},
    {.name = "de Shift+sharp s ?", .press = "\x1b[223:63:45;2;63u", .release = "\x1b[223:63:45;2:3u",
     .legacy = "?", .word = 0x353F, .scan = 0x0C},
    {.name = "de sharp s", .press = "\x1b[223::45;;223u", .release = "\x1b[223::45;1:3u",
     .legacy = "\xC3\x9F", .word = 0x00E1, .scan = 0x0C},
    {.name = "de a umlaut", .press = "\x1b[228::39;;228u", .release = "\x1b[228::39;1:3u",
     .legacy = "\xC3\xA4", .word = 0x0084, .scan = 0x28},
    {.name = "de z on the US y key", .press = "\x1b[122::121;;122u", .release = "\x1b[122::121;1:3u",
     .legacy = "z", .word = 0x2C7A, .scan = 0x15},
    {.name = "de Shift+Z", .press = "\x1b[122:90:121;2;90u", .release = "\x1b[122:90:121;2:3u",
     .legacy = "Z", .word = 0x2C5A, .scan = 0x15},
    {.name = "de AltGr+Q @", .press = "\x1b[113;;64u", .release = "\x1b[113;1:3u", .legacy = "@",
     .word = 0x0340, .scan = 0x10},
    // French: the digits are the shifted forms of & é " ' ( - è _ ç à; A and Q, Z and W
    // change places; M sits where the US layout has ;.
    {.name = "fr Shift+e acute 2", .press = "\x1b[233:50:50;2;50u", .release = "\x1b[233:50:50;2:3u",
     .legacy = "2", .word = 0x0332, .scan = 0x03},
    {.name = "fr Shift+e grave 7", .press = "\x1b[232:55:55;2;55u", .release = "\x1b[232:55:55;2:3u",
     .legacy = "7", .word = 0x0837, .scan = 0x08},
    {.name = "fr e acute", .press = "\x1b[233::50;;233u", .release = "\x1b[233::50;1:3u",
     .legacy = "\xC3\xA9", .word = 0x0082, .scan = 0x03},
    {.name = "fr ampersand", .press = "\x1b[38::49;;38u", .release = "\x1b[38::49;1:3u", .legacy = "&",
     .word = 0x0826, .scan = 0x02},
    {.name = "fr a on the US q key", .press = "\x1b[97::113;;97u", .release = "\x1b[97::113;1:3u",
     .legacy = "a", .word = 0x1E61, .scan = 0x10},
    {.name = "fr Shift+M", .press = "\x1b[109:77:59;2;77u", .release = "\x1b[109:77:59;2:3u",
     .legacy = "M", .word = 0x324D, .scan = 0x27},
    {.name = "fr c cedilla", .press = "\x1b[231::57;;231u", .release = "\x1b[231::57;1:3u",
     .legacy = "\xC3\xA7", .word = 0x0087, .scan = 0x0A},
    // A terminal that offers the shifted key (flag 4) but no text.
    {.name = "de Shift+7 without text", .press = "\x1b[55:47;2u", .release = "\x1b[55:47;2:3u", .legacy = "/",
     .word = 0x352F, .scan = 0x08},
    // Keys that type no text keep their own words, whatever the layout.
    {.name = "Esc", .press = "\x1b[27u", .release = "\x1b[27;1:3u", .legacy = "\x1b", .word = 0x011B, .scan = 0x01},
    {.name = "Enter", .press = "\x1b[13u", .release = "\x1b[13;1:3u", .legacy = "\r", .word = 0x1C0D, .scan = 0x1C},
    {.name = "Backspace", .press = "\x1b[127u", .release = "\x1b[127;1:3u", .legacy = "\x7f", .word = 0x0E08,
     .scan = 0x0E},
    {.name = "Ctrl+J", .press = "\x1b[106;5u", .release = "\x1b[106;5:3u", .legacy = "\n", .word = 0x240A,
     .scan = 0x24},
    {.name = "left arrow", .press = "\x1b[D", .release = "\x1b[1;1:3D", .legacy = "\x1b[D", .word = 0x4B00,
     .scan = 0x4B},
    {.name = "F1", .press = "\x1b[P", .release = "\x1b[1;1:3P", .legacy = "\x1bOP", .word = 0x3B00, .scan = 0x3B},
};
// clang-format on

TEST(KeyboardLayouts, KittyKeysGiveTheWordsOfTheCharactersTheLayoutTypes) {
  for (const LayoutKey& k : layout_keys) {
    SCOPED_TRACE(k.name);
    const std::vector<InputEvent> kitty = decode(k.press + k.release);
    ASSERT_EQ(kitty.size(), 2u);
    EXPECT_EQ(kitty[0].kind, InputEvent::Kind::key);
    EXPECT_EQ(kitty[0].word, k.word);
    EXPECT_EQ(kitty[0].scan, k.scan);
    EXPECT_EQ(kitty[1].kind, InputEvent::Kind::key_release);
    EXPECT_EQ(kitty[1].scan, k.scan);  // released on port 0x60 as it went down

    const std::vector<InputEvent> legacy = decode(k.legacy);
    ASSERT_EQ(legacy.size(), 1u);
    EXPECT_EQ(legacy[0].word, k.word);
  }
}

// How each layout types the characters of the answers, as kitty sends them (press and
// release in one read, as a slow link may hand them over).
std::string kitty_typed(const std::string& utf8_text) {
  std::string out;
  for (std::size_t at = 0; at < utf8_text.size();) {
    bool found = false;
    for (const LayoutKey& k : layout_keys) {
      if (k.legacy.size() > 0 && k.legacy[0] != '\x1b' &&
          utf8_text.compare(at, k.legacy.size(), k.legacy) == 0) {
        out += k.press + k.release;
        at += k.legacy.size();
        found = true;
        break;
      }
    }
    if (!found) {
      ADD_FAILURE() << "no key in the table types " << utf8_text.substr(at);
      return out;
    }
  }
  return out;
}

std::string read_only_file(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    files.push_back(entry.path());
  return files.size() == 1 ? test_support::read_file(files[0]) : "";
}

TEST(KeyboardLayouts, WhatEachLayoutTypesReachesTheFile) {
  struct Applicant {
    const char* layout;
    std::string handle, abbreviation, age;                          // as typed (UTF-8)
    std::string handle_in_file, abbreviation_in_file, age_in_file;  // code page 437
  };
  // clang-format off
  const Applicant applicants[] = {
      {.layout = "German", .handle = "/\"(=?\xC3\x9F\xC3\xA4", .abbreviation = "zZ", .age = "",
       .handle_in_file = "/\"(=?\xE1\x84", .abbreviation_in_file = "zZ", .age_in_file = ""},
      {.layout = "French", .handle = "&\xC3\xA9\xC3\xA7M", .abbreviation = "aM", .age = "27",
       .handle_in_file = "&\x82\x87M", .abbreviation_in_file = "aM", .age_in_file = "27"},
  };
  // clang-format on
  const std::string enter = "\x1b[13u\x1b[13;1:3u";
  for (const Applicant& a : applicants) {
    SCOPED_TRACE(a.layout);
    std::string files[2];
    for (int legacy = 0; legacy < 2; ++legacy) {
      VirtualTerminal terminal(!legacy);
      const std::vector<std::string> answers = {a.handle, a.abbreviation, "", a.age};
      for (const std::string& answer : answers) {
        if (legacy) {
          for (char c : answer) terminal.read_when_waiting(std::string(1, c));
          terminal.read_when_waiting("\r");
        } else {
          if (!answer.empty()) terminal.read_when_waiting(kitty_typed(answer));
          terminal.read_when_waiting(enter);
        }
      }
      for (int i = 4; i < 21; ++i) terminal.read_when_waiting(legacy ? "\r" : enter);
      terminal.read_when_waiting(legacy ? "x"
                                        : "\x1b[120u\x1b[120;1:3u");  // the closing screen's key
      restore_loaded_data();
      ASSERT_EQ(terminal.run(run_application), 0);
      files[legacy] = read_only_file(terminal.directory());
    }
    ASSERT_FALSE(files[0].empty());
    EXPECT_EQ(files[0], files[1]) << "kitty and legacy typing wrote different files";
    // Each answer on its question's line, from column 50, up to the line end.
    auto answer_line = [&](int question) {
      std::size_t at = 573;  // the header
      for (int i = 0; i < question; ++i) at = files[0].find("\r\n", at) + 2;
      const std::size_t end = files[0].find("\r\n", at);
      return files[0].substr(at + 50, end - at - 50);
    };
    EXPECT_EQ(answer_line(0), a.handle_in_file);
    EXPECT_EQ(answer_line(1), a.abbreviation_in_file);
    EXPECT_EQ(answer_line(3), a.age_in_file);
  }
}

}  // namespace
}  // namespace pc::terminal
