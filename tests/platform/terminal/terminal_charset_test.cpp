// The terminal's character set: what a terminal in each set shows for the program's glyphs
// (its own characters, the VT100 line-drawing set, ASCII look-alikes), the line after the run
// that names the look-alikes, the keys typed in that set, and the set the locale names.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cp437.hpp"
#include "platform/terminal/input_decoder.hpp"
#include "platform/terminal/terminal_charset.hpp"
#include "platform/utf8.hpp"
#include "tests/platform/terminal/terminal_model.hpp"

namespace pc::terminal {
namespace {

// Code page 437 bytes of a text written as UTF-8.
std::string cp437_of(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();)
    out += static_cast<char>(*unicode_to_cp437(*next_code_point(text, i)));
  return out;
}

// One byte of `codeset` as UTF-8, by iconv; empty where the set has no such character.
std::string test_iconv(const std::string& bytes, const std::string& codeset) {
  const iconv_t cd = iconv_open("UTF-8", codeset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  char out[16];
  char* in = const_cast<char*>(bytes.data());
  char* to = out;
  std::size_t in_left = bytes.size(), out_left = sizeof out;
  const bool ok = iconv(cd, &in, &in_left, &to, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  return ok ? std::string(out, sizeof out - out_left) : std::string();
}

// What a terminal shows for `bytes`: UTF-8 decoded, or each byte of `codeset` through iconv
// (by the test's own reading) with the line-drawing set switched in and out.
std::u32string shown(const std::string& bytes, const std::string& codeset) {
  std::u32string out;
  bool line_drawing = false;
  for (std::size_t i = 0; i < bytes.size();) {
    if (bytes.compare(i, 3, "\x1b(0") == 0 || bytes.compare(i, 3, "\x1b(B") == 0) {
      line_drawing = bytes[i + 2] == '0';
      i += 3;
    } else if (codeset == "UTF-8") {
      out += *next_code_point(std::string_view(bytes), i);
    } else if (line_drawing || static_cast<uint8_t>(bytes[i]) < 0x80) {
      const uint8_t b = static_cast<uint8_t>(bytes[i++]);
      out += line_drawing ? TerminalModel::line_drawing_glyph(b) : b;
    } else {
      const std::string one = bytes.substr(i++, 1);
      const std::string utf8 = test_iconv(one, codeset);
      std::size_t at = 0;
      out += utf8.empty() ? U'\uFFFD' : *next_code_point(std::string_view(utf8), at);
    }
  }
  EXPECT_FALSE(line_drawing) << "left in the line-drawing set";
  return out;
}

std::u32string utf32(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) out += *next_code_point(utf8, i);
  return out;
}

std::string draw(const TerminalCharset& charset, const std::string& cp437) {
  std::string out;
  bool in_line_drawing = false;
  for (char c : cp437) charset.append_glyph(out, static_cast<uint8_t>(c), in_line_drawing);
  TerminalCharset::end_glyphs(out, in_line_drawing);
  return out;
}

TEST(TerminalCharset, EachSetShowsItsOwnCharactersTheLineDrawingSetAndLookAlikes) {
  const std::string logo = "é½·°─═│╔░▒▓█▄▀▌▐■";
  const struct {
    const char* codeset;
    bool line_drawing;
    const char* expected;  // what the terminal shows
  } cases[] = {
      {.codeset = "UTF-8", .line_drawing = true, .expected = "é½·°─═│╔░▒▓█▄▀▌▐■"},
      {.codeset = "ISO-8859-1", .line_drawing = true, .expected = "é½·°──│┌▒▒▒▒⎽⎺││◆"},
      {.codeset = "ISO-8859-15", .line_drawing = true, .expected = "é%·°──│┌▒▒▒▒⎽⎺││◆"},
      {.codeset = "ANSI_X3.4-1968", .line_drawing = true, .expected = "e%·°──│┌▒▒▒▒⎽⎺││◆"},
      {.codeset = "ANSI_X3.4-1968", .line_drawing = false, .expected = "e%.o-=|+:%##_\"][#"},
      {.codeset = "KOI8-R", .line_drawing = true, .expected = "e%·°─═│╔░▒▓█▄▀▌▐■"},
      {.codeset = "IBM437", .line_drawing = true, .expected = "é½·°─═│╔░▒▓█▄▀▌▐■"},
      {.codeset = "NO-SUCH-SET", .line_drawing = false, .expected = "e%.o-=|+:%##_\"][#"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.codeset) + (c.line_drawing ? "" : ", no line drawing"));
    TerminalCharset charset(c.codeset);
    charset.set_line_drawing(c.line_drawing);
    EXPECT_EQ(charset.utf8(), std::string(c.codeset) == "UTF-8");
    const std::string bytes = draw(charset, cp437_of(logo));
    EXPECT_EQ(shown(bytes, c.codeset == std::string("NO-SUCH-SET") ? "ANSI_X3.4-1968" : c.codeset),
              utf32(c.expected));
  }
}

TEST(TerminalCharset, TheLineAfterTheRunNamesTheLookAlikesDrawn) {
  TerminalCharset latin1("ISO-8859-1");
  EXPECT_EQ(latin1.approximation_notice(), "");
  draw(latin1, cp437_of("é─▒·"));  // all shown as they are
  EXPECT_EQ(latin1.approximation_notice(), "");
  draw(latin1, cp437_of("═░▄═"));
  EXPECT_EQ(latin1.approximation_notice(),
            "the terminal's character set, ISO-8859-1, cannot show U+2591 U+2550 U+2584: they were "
            "drawn as look-alikes (a UTF-8 locale shows them)");
  TerminalCharset utf8("UTF-8");
  draw(utf8, cp437_of("═░▄"));
  EXPECT_EQ(utf8.approximation_notice(), "");
}

TEST(TerminalCharset, KeysAreReadInTheTerminalsSet) {
  // ä and é as a Latin-1 terminal sends them (0xE4, 0xE9), as KOI8-R's Cyrillic (no code
  // page 437 form) and as a UTF-8 terminal sends them.
  const struct {
    const char* codeset;
    std::string bytes;
    std::vector<uint16_t> words;
  } cases[] = {
      {.codeset = "ISO-8859-1",
       .bytes = "\xE4\xE9\xDF\xA3",
       .words = {0x0084, 0x0082, 0x00E1, 0x009C}},
      {.codeset = "ISO-8859-15", .bytes = "\xE4\xA4", .words = {0x0084}},  // 0xA4 is the euro
      {.codeset = "KOI8-R",
       .bytes = "\xC1\x80"
                "a",
       .words = {0x00C4, 0x1E61}},
      {.codeset = "ANSI_X3.4-1968",
       .bytes = "\xE4"
                "a",
       .words = {0x1E61}},
      {.codeset = "UTF-8", .bytes = "\xC3\xA4", .words = {0x0084}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codeset);
    const TerminalCharset charset(c.codeset);
    InputDecoder decoder;
    decoder.set_high_bytes(charset.high_bytes());
    std::vector<InputEvent> events;
    decoder.feed({reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()}, events);
    // The same bytes inside a bracketed paste.
    const std::string pasted = "\x1b[200~" + c.bytes + "\x1b[201~";
    decoder.feed({reinterpret_cast<const uint8_t*>(pasted.data()), pasted.size()}, events);
    std::vector<uint16_t> words;
    for (const InputEvent& e : events) words.push_back(e.word);
    std::vector<uint16_t> twice = c.words;
    twice.insert(twice.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(words, twice);
  }
}

TEST(TerminalCharset, TheLocaleNamesTheSet) {
  // The locale's variables in their order of precedence; a locale that is not installed
  // still names its set.
  const char* saved[3];
  const char* names[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string keep[3];
  for (int i = 0; i < 3; ++i) {
    saved[i] = std::getenv(names[i]);
    if (saved[i] != nullptr) keep[i] = saved[i];
  }
  const struct {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    const char* codeset;
  } cases[] = {
      {.lc_all = "", .lc_ctype = "", .lang = "C", .codeset = "ANSI_X3.4-1968"},
      {.lc_all = "", .lc_ctype = "", .lang = "", .codeset = "ANSI_X3.4-1968"},
      {.lc_all = "", .lc_ctype = "", .lang = "C.UTF-8", .codeset = "UTF-8"},
      {.lc_all = "C", .lc_ctype = "", .lang = "C.UTF-8", .codeset = "ANSI_X3.4-1968"},
      {.lc_all = "", .lc_ctype = "C", .lang = "C.UTF-8", .codeset = "ANSI_X3.4-1968"},
      {.lc_all = "", .lc_ctype = "", .lang = "xx_NOWHERE.UTF-8", .codeset = "UTF-8"},
      {.lc_all = "",
       .lc_ctype = "",
       .lang = "xx_NOWHERE.ISO-8859-15@euro",
       .codeset = "ISO-8859-15"},
      {.lc_all = "", .lc_ctype = "", .lang = "xx_NOWHERE", .codeset = "ANSI_X3.4-1968"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lc_all) + "/" + c.lc_ctype + "/" + c.lang);
    const char* values[3] = {c.lc_all, c.lc_ctype, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (*values[i] == '\0')
        unsetenv(names[i]);
      else
        setenv(names[i], values[i], 1);
    }
    EXPECT_EQ(locale_codeset(), c.codeset);
  }
  for (int i = 0; i < 3; ++i) {
    if (saved[i] == nullptr)
      unsetenv(names[i]);
    else
      setenv(names[i], keep[i].c_str(), 1);
  }
}

}  // namespace
}  // namespace pc::terminal
