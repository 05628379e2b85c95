// The one UTF-8 decoder: every length of sequence at its bounds, and each kind of invalid
// input (overlong forms, surrogates, code points past U+10FFFF, stray and missing
// continuation bytes), fed one byte at a time and as a whole text; and the encoder back.
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using Step = pc::Utf8Decoder::Step;

constexpr char32_t dropped = U'\uFFFD';  // marks an invalid sequence in the expectations

// Bytes fed one at a time: each character, and `dropped` for each invalid sequence; a byte
// that cut a sequence short is fed again, as the terminal reads it afresh.
std::u32string bytewise(std::string_view bytes) {
  pc::Utf8Decoder decoder;
  std::u32string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    switch (decoder.feed(static_cast<uint8_t>(bytes[i]))) {
      case Step::more: break;
      case Step::character: out += decoder.code_point(); break;
      case Step::invalid: out += dropped; break;
      case Step::cut_short:
        out += dropped;
        EXPECT_FALSE(decoder.in_sequence());
        --i;
        break;
    }
  }
  if (decoder.in_sequence()) out += dropped;  // the bytes ended inside a sequence
  return out;
}

struct Case {
  const char* what;
  std::string bytes;
  std::u32string characters;  // as fed byte by byte
};

// clang-format off
const Case cases[] = {
    {.what = "ASCII, DEL included", .bytes = "Az~\x7f", .characters = U"Az~\x7f"},
    {.what = "two bytes, lowest and highest",
     .bytes = "\xC2\x80\xDF\xBF",
     .characters = U"\u0080\u07FF"},
    {.what = "three bytes, lowest and highest",
     .bytes = "\xE0\xA0\x80\xEF\xBF\xBF",
     .characters = U"\u0800\uFFFF"},
    {.what = "four bytes, lowest and highest",
     .bytes = "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
     .characters = U"\U00010000\U0010FFFF"},
    {.what = "text of the file and the screens",
     .bytes = "\xC2\xBD \xE2\x96\x93\xE2\x94\x80",
     .characters = U"\u00BD \u2593\u2500"},
    {.what = "0xC0 and 0xC1 start only overlong forms",
     .bytes = "\xC0\xAF\xC1\xBF",
     .characters = {dropped, dropped, dropped, dropped}},
    {.what = "overlong three-byte form",
     .bytes = "\xE0\x80\xAF" "a",
     .characters = {dropped, U'a'}},
    {.what = "overlong four-byte form", .bytes = "\xF0\x8F\xBF\xBF", .characters = {dropped}},
    {.what = "surrogates",
     .bytes = "\xED\xA0\x80\xED\xBF\xBF",
     .characters = {dropped, dropped}},
    {.what = "past U+10FFFF", .bytes = "\xF4\x90\x80\x80", .characters = {dropped}},
    {.what = "0xF5 and up start nothing",
     .bytes = "\xF5\xFE\xFF",
     .characters = {dropped, dropped, dropped}},
    {.what = "stray continuation byte", .bytes = "\x80" "a", .characters = {dropped, U'a'}},
    {.what = "a sequence broken off keeps the byte that broke it",
     .bytes = "\xC3(\xE2\x82" "a",
     .characters = {dropped, U'(', dropped, U'a'}},
    {.what = "a lead byte breaks off the sequence before it",
     .bytes = "\xE2\xC3\xA9",
     .characters = {dropped, U'\u00E9'}},
    {.what = "cut short by the end", .bytes = "a\xF0\x9F\x98", .characters = {U'a', dropped}},
};
// clang-format on

TEST(Utf8Decoder, ByteByByte) {
  for (const Case& c : cases) EXPECT_EQ(bytewise(c.bytes), c.characters) << c.what;
}

// A whole text is valid only without a dropped sequence; it gives the characters before the
// first invalid one.
TEST(Utf8Decoder, WholeTexts) {
  for (const Case& c : cases) {
    std::u32string got;
    const auto add = [&got](char32_t code) { got += code; };
    const bool valid = pc::decode_utf8(std::string_view(c.bytes), add);
    const std::size_t first_bad = c.characters.find(dropped);
    EXPECT_EQ(valid, first_bad == std::u32string::npos) << c.what;
    EXPECT_EQ(got, c.characters.substr(0, first_bad)) << c.what;
  }
}

TEST(Utf8Decoder, NextCodePointStopsAtTheByteThatBrokeASequence) {
  const std::string_view text = "\xC3\xA9\xC3(";
  std::size_t at = 0;
  EXPECT_EQ(pc::next_code_point(text, at), std::optional<char32_t>(U'\u00E9'));
  EXPECT_EQ(at, 2u);
  EXPECT_EQ(pc::next_code_point(text, at), std::nullopt);
  EXPECT_EQ(at, 3u);  // at '(', not past it
  EXPECT_EQ(pc::next_code_point(text, at), std::optional<char32_t>(U'('));
  EXPECT_EQ(at, 4u);
}

// The program's texts are converted while it is compiled.
constexpr char32_t first_character(std::u8string_view text) {
  std::size_t at = 0;
  return pc::next_code_point(text, at).value_or(0);
}
constexpr int characters_in(std::u8string_view text) {
  int count = 0;
  return pc::decode_utf8(text, [&count](char32_t) { ++count; }) ? count : -1;
}
static_assert(first_character(u8"\u2593") == U'\u2593');
static_assert(characters_in(u8"\u00BD \u2500\u2500") == 4);
static_assert(characters_in(std::u8string_view(u8"\xC0\xAF")) == -1);

TEST(Utf8Encoder, EveryLengthRoundTrips) {
  for (const char32_t code : {U'A', U'\u00E9', U'\u07FF', U'\u0800', U'\u2593', U'\uFFFF',
                              U'\U00010000', U'\U0001F600', U'\U0010FFFF'}) {
    std::string bytes;
    pc::append_utf8(bytes, code);
    std::u32string back;
    const auto add = [&back](char32_t c) { back += c; };
    EXPECT_TRUE(pc::decode_utf8(std::string_view(bytes), add)) << int(code);
    EXPECT_EQ(back, std::u32string(1, code));
  }
  std::string smiley;
  pc::append_utf8(smiley, U'\U0001F600');
  EXPECT_EQ(smiley, "\xF0\x9F\x98\x80");
}

}  // namespace
