// The browser's key events as the PC keyboard: make and break codes by KeyboardEvent.code,
// BIOS words by KeyboardEvent.key in the person's layout, what the page keeps from the
// browser, composed text, and the keys let go when the page loses the focus.
#include "platform/web/web_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_words.hpp"

namespace pc::web {
namespace {

using Kind = InputEvent::Kind;

struct Stroke {
  const char* name;
  const char* code;
  const char* key;
  KeyModifiers modifiers = {};
  // What the program gets: its key word (0: only the make code on port 0x60), and the use.
  uint16_t word = 0;
  uint8_t make = 0;
  KeyUse use = KeyUse::program;
};

TEST(WebKeys, EachKeyGivesItsWordByItsKeyAndItsMakeCodeByItsPlace) {
  // clang-format off
  const Stroke strokes[] = {
      {.name = "a", .code = "KeyA", .key = "a", .word = 0x1E61, .make = 0x1E},
      {.name = "Shift+a", .code = "KeyA", .key = "A", .modifiers = {.shift = true}, .word = 0x1E41, .make = 0x1E},
      // A German keyboard: its keys' codes are the places, its keys' key what they type.
      {.name = "German Shift+7 types /", .code = "Digit7", .key = "/", .modifiers = {.shift = true},
       .word = 0x082F, .make = 0x08},
      {.name = "German o-umlaut", .code = "Semicolon", .key = "\xC3\xB6", .word = 0x2794, .make = 0x27},
      {.name = "German z on the Y key", .code = "KeyY", .key = "z", .word = 0x157A, .make = 0x15},
      {.name = "German sharp s", .code = "Minus", .key = "\xC3\x9F", .word = 0x0CE1, .make = 0x0C},
      {.name = "AltGr+q types @", .code = "KeyQ", .key = "@", .modifiers = {.ctrl = true, .alt = true, .alt_graph = true},
       .word = 0x1040, .make = 0x10},
      {.name = "AltGr+q reported as Ctrl+Alt", .code = "KeyQ", .key = "@", .modifiers = {.ctrl = true, .alt = true},
       .word = 0x1040, .make = 0x10},
      {.name = "euro sign, no CP437 form", .code = "KeyE", .key = "\xE2\x82\xAC", .modifiers = {.alt_graph = true},
       .word = 0, .make = 0x12},
      {.name = "Esc", .code = "Escape", .key = "Escape", .word = escape_key, .make = 0x01},
      {.name = "Backspace", .code = "Backspace", .key = "Backspace", .word = backspace_key, .make = 0x0E},
      {.name = "Tab", .code = "Tab", .key = "Tab", .word = tab_key, .make = 0x0F},
      {.name = "Enter on the keypad", .code = "NumpadEnter", .key = "Enter", .word = enter_key, .make = 0x1C},
      {.name = "left arrow", .code = "ArrowLeft", .key = "ArrowLeft", .word = 0x4B00, .make = 0x4B},
      {.name = "keypad 4 without Num Lock", .code = "Numpad4", .key = "ArrowLeft", .word = 0x4B00, .make = 0x4B},
      {.name = "keypad 4 with Num Lock", .code = "Numpad4", .key = "4", .word = 0x4B34, .make = 0x4B},
      // The browser's own shortcuts stay the browser's; the program still hears the key.
      {.name = "F5", .code = "F5", .key = "F5", .word = 0x3F00, .make = 0x3F, .use = KeyUse::browser},
      {.name = "Ctrl+c", .code = "KeyC", .key = "c", .modifiers = {.ctrl = true}, .word = 0x2E03, .make = 0x2E,
       .use = KeyUse::browser},
      {.name = "Ctrl+1", .code = "Digit1", .key = "1", .modifiers = {.ctrl = true}, .word = 0, .make = 0x02,
       .use = KeyUse::browser},
      {.name = "Meta+v", .code = "KeyV", .key = "v", .modifiers = {.meta = true}, .word = 0, .make = 0x2F,
       .use = KeyUse::browser},
      {.name = "Shift alone", .code = "ShiftLeft", .key = "Shift", .modifiers = {.shift = true}, .word = 0,
       .make = 0x2A, .use = KeyUse::browser},
      // A dead key's text comes when its composition ends.
      {.name = "dead acute", .code = "Equal", .key = "Dead", .word = 0, .make = 0x0D, .use = KeyUse::composition},
  };
  // clang-format on
  for (const Stroke& s : strokes) {
    SCOPED_TRACE(s.name);
    WebKeyTranslator keys;
    std::vector<InputEvent> events;
    EXPECT_EQ(keys.key_down(s.code, s.key, s.modifiers, events), s.use);
    ASSERT_EQ(events.size(), 1u);
    if (s.word != 0) {
      EXPECT_EQ(events[0].kind, Kind::key);
      EXPECT_EQ(events[0].word, s.word);
      EXPECT_TRUE(events[0].from_sequence);  // its release comes with its keyup
    } else {
      EXPECT_EQ(events[0].kind, Kind::key_down);
    }
    EXPECT_EQ(events[0].scan, s.make);
    events.clear();
    keys.key_up(s.code, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (InputEvent{.kind = Kind::key_release, .scan = s.make}));
  }
}

TEST(WebKeys, ComposedTextIsTypedWithTheMakeCodeOfTheKeyThatFinishedIt) {
  WebKeyTranslator keys;
  std::vector<InputEvent> events;
  keys.key_down("Equal", "Dead", {}, events);
  keys.key_down("KeyE", "Process", {}, events);  // inside the composition
  events.clear();
  keys.composed_text("\xC3\xA9\xE2\x82\xAC",
                     events);  // e-acute, then a euro sign that has no CP437 form
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::key);
  EXPECT_EQ(events[0].word, key_word(0x12, 0x82));
  EXPECT_EQ(events[0].scan, 0);  // port 0x60 shows the key from its key-down already
}

TEST(WebKeys, LosingTheFocusLetsGoOfEveryKeyStillHeldOnce) {
  WebKeyTranslator keys;
  std::vector<InputEvent> events;
  keys.key_down("Escape", "Escape", {}, events);
  keys.key_down("Escape", "Escape", {}, events);  // the keyboard's repeat
  keys.key_down("ShiftLeft", "Shift", {.shift = true}, events);
  keys.key_down("KeyA", "A", {.shift = true}, events);
  keys.key_up("KeyA", events);
  events.clear();
  keys.release_all(events);
  const std::vector<InputEvent> released = {{.kind = Kind::key_release, .scan = 0x01},
                                            {.kind = Kind::key_release, .scan = 0x2A}};
  EXPECT_EQ(events, released);
  events.clear();
  keys.release_all(events);
  EXPECT_TRUE(events.empty());
}

TEST(WebKeys, APasteIsTypedAsKeysWithNothingLost) {
  std::vector<InputEvent> events;
  paste_events("J\xC3\xB6rg\r\nx\ty", events);
  std::vector<uint16_t> words;
  for (const InputEvent& e : events) words.push_back(e.word);
  EXPECT_EQ(words, (std::vector<uint16_t>{0x244A, 0x0094, 0x1372, 0x2267, enter_key, 0x2D78,
                                          tab_key, 0x1579}));
}

}  // namespace
}  // namespace pc::web
