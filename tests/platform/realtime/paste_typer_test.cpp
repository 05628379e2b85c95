// Pasted text typed in as keys, fed whole or in pieces as a terminal's reads cut it: line
// ends, Tab and the other control codes, UTF-8 into code page 437, and an interruption (an Esc
// between the bytes) cutting a character short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_words.hpp"
#include "platform/realtime/paste_typer.hpp"

namespace pc::realtime {
namespace {

std::vector<uint16_t> words(const std::vector<InputEvent>& events) {
  std::vector<uint16_t> out;
  for (const InputEvent& e : events) {
    EXPECT_TRUE(e.pasted);
    EXPECT_EQ(e.scan, e.word >> 8);
    out.push_back(e.word);
  }
  return out;
}

TEST(PasteTyper, TypesTextAsKeysWholeOrInPieces) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // "" stands for an interruption between two pieces
    std::vector<uint16_t> expected;
  };
  const uint16_t a = character_key('a'), e_acute = character_key(0x82);
  // clang-format off
  const Case cases[] = {
      {.name = "CR, LF and CR LF are each one Enter", .pieces = {"a\rb\nc\r\nd"},
       .expected = {a, enter_key, character_key('b'), enter_key, character_key('c'), enter_key,
                    character_key('d')}},
      {.name = "CR LF split between two reads", .pieces = {"a\r", "\na"},
       .expected = {a, enter_key, a}},
      {.name = "an interruption between CR and LF", .pieces = {"\r", "", "\n"},
       .expected = {enter_key, enter_key}},
      {.name = "Tab, and other controls and DEL left out", .pieces = {"\ta\b\x7f\x01"},
       .expected = {tab_key, a}},
      {.name = "UTF-8 split between two reads", .pieces = {"\xC3", "\xA9"},
       .expected = {e_acute}},
      {.name = "a character cut short by an interruption", .pieces = {"\xC3", "", "\xA9" "a"},
       .expected = {a}},
      {.name = "a character cut short by the next one", .pieces = {"\xC3" "a"}, .expected = {a}},
      {.name = "no code page 437 form, and a stray continuation byte",
       .pieces = {"\xE2\x82\xAC\x80" "a"}, .expected = {a}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PasteTyper typer;
    std::vector<InputEvent> out;
    for (const std::string& piece : c.pieces) {
      if (piece.empty())
        typer.interrupt();
      else
        typer.feed(piece, out);
    }
    EXPECT_EQ(words(out), c.expected);
  }
}

}  // namespace
}  // namespace pc::realtime
