// The one code page 437 table both ways: the reverse lookup finds every upper-half glyph's
// byte, maps only printable characters, and works at compile time for the program's texts.
#include "platform/cp437.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(CodePage437, TypedCharactersFindTheirBytes) {
  // Every upper-half character typed as its glyph comes back as its byte.
  for (int byte = 0x80; byte <= 0xFE; ++byte)
    EXPECT_EQ(pc::unicode_to_cp437(pc::cp437_unicode[byte]), std::optional<uint8_t>(byte)) << byte;
  EXPECT_EQ(pc::unicode_to_cp437(U'\u263A'), std::nullopt);  // the glyph of 0x01 is no character
  EXPECT_EQ(pc::unicode_to_cp437(U'\u20AC'), std::nullopt);
}

TEST(CodePage437, PrintableAsciiIsItselfAndControlCodesAreNothing) {
  for (char32_t c = 0x20; c <= 0x7E; ++c) {
    EXPECT_EQ(pc::unicode_to_cp437(c), std::optional<uint8_t>(c));
  }
  for (const char32_t c : {U'\0', U'\t', U'\r', U'\x1B', U'\x7F'}) {
    EXPECT_EQ(pc::unicode_to_cp437(c), std::nullopt);
  }
}

// The file's and the screens' texts convert at compile time through the same lookup.
static_assert(pc::unicode_to_cp437(U'\u00BD') == 0xAB);
static_assert(pc::unicode_to_cp437(U'\u2593') == 0xB2);
static_assert(pc::unicode_to_cp437(U'\u03B2') == 0xE1);  // beta shares sharp s's byte
static_assert(pc::unicode_to_cp437(U'\u00DF') == 0xE1);
static_assert(!pc::unicode_to_cp437(U'\u263A'));

}  // namespace
