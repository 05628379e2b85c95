// SDL's key events as the PC keyboard: make and break codes by the key's place, BIOS words
// by what it types on the layout in use, the front end's own keys, and pastes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.hpp"
#include "platform/realtime/key_feeder.hpp"
#include "platform/window/window_keys.hpp"

namespace pc::window {
namespace {

using Kind = InputEvent::Kind;

SDL_Keysym keysym(SDL_Scancode scancode, SDL_Keycode symbol, Uint16 mod = KMOD_NONE) {
  SDL_Keysym k{};
  k.scancode = scancode;
  k.sym = symbol;
  k.mod = mod;
  return k;
}

// One key as SDL reports it: down, the text it types (if any), up.
struct Stroke {
  const char* name;
  SDL_Scancode scancode;
  SDL_Keycode symbol;
  Uint16 mod = KMOD_NONE;
  const char* text = nullptr;
  // What the program gets: the words in the BIOS buffer, the make code on port 0x60.
  std::vector<uint16_t> words;
  uint8_t make = 0;
};

TEST(WindowKeys, EachKeyGivesItsWordAndItsMakeAndBreakCodes) {
  // clang-format off
  const Stroke strokes[] = {
      {.name = "a", .scancode = SDL_SCANCODE_A, .symbol = SDLK_a, .text = "a", .words = {0x1E61}, .make = 0x1E},
      {.name = "Shift+a", .scancode = SDL_SCANCODE_A, .symbol = SDLK_a, .mod = KMOD_LSHIFT, .text = "A",
       .words = {0x1E41}, .make = 0x1E},
      // A German layout: the key where US has Y types z; the word keeps the key's own code.
      {.name = "z on a German Y key", .scancode = SDL_SCANCODE_Y, .symbol = SDLK_z, .text = "z",
       .words = {0x157A}, .make = 0x15},
      {.name = "a-umlaut", .scancode = SDL_SCANCODE_APOSTROPHE, .symbol = 0xE4, .text = "\xC3\xA4",
       .words = {0x2884}, .make = 0x28},
      {.name = "euro sign, no CP437 form", .scancode = SDL_SCANCODE_E, .symbol = SDLK_e, .mod = KMOD_RALT,
       .text = "\xE2\x82\xAC", .words = {}, .make = 0x12},
      {.name = "AltGr+q types @", .scancode = SDL_SCANCODE_Q, .symbol = SDLK_q, .mod = KMOD_RALT | KMOD_LCTRL,
       .text = "@", .words = {0x1040}, .make = 0x10},
      {.name = "Esc", .scancode = SDL_SCANCODE_ESCAPE, .symbol = SDLK_ESCAPE, .words = {0x011B}, .make = 0x01},
      {.name = "Enter", .scancode = SDL_SCANCODE_RETURN, .symbol = SDLK_RETURN, .words = {0x1C0D}, .make = 0x1C},
      {.name = "keypad Enter", .scancode = SDL_SCANCODE_KP_ENTER, .symbol = SDLK_KP_ENTER, .words = {0x1C0D},
       .make = 0x1C},
      {.name = "Backspace", .scancode = SDL_SCANCODE_BACKSPACE, .symbol = SDLK_BACKSPACE, .words = {0x0E08},
       .make = 0x0E},
      {.name = "Ctrl+Backspace", .scancode = SDL_SCANCODE_BACKSPACE, .symbol = SDLK_BACKSPACE,
       .mod = KMOD_LCTRL, .words = {0x0E7F}, .make = 0x0E},
      {.name = "Tab", .scancode = SDL_SCANCODE_TAB, .symbol = SDLK_TAB, .words = {0x0F09}, .make = 0x0F},
      {.name = "Shift+Tab", .scancode = SDL_SCANCODE_TAB, .symbol = SDLK_TAB, .mod = KMOD_LSHIFT,
       .words = {0x0F00}, .make = 0x0F},
      {.name = "Up", .scancode = SDL_SCANCODE_UP, .symbol = SDLK_UP, .words = {0x4800}, .make = 0x48},
      {.name = "Delete", .scancode = SDL_SCANCODE_DELETE, .symbol = SDLK_DELETE, .words = {0x5300}, .make = 0x53},
      {.name = "F1", .scancode = SDL_SCANCODE_F1, .symbol = SDLK_F1, .words = {0x3B00}, .make = 0x3B},
      {.name = "Shift+F11", .scancode = SDL_SCANCODE_F11, .symbol = SDLK_F11, .mod = KMOD_LSHIFT,
       .words = {0x8700}, .make = 0x57},
      // Ctrl and Alt combinations give their words at key-down; text that SDL might still
      // send for them is not typed a second time.
      {.name = "Ctrl+h is Backspace's code", .scancode = SDL_SCANCODE_H, .symbol = SDLK_h, .mod = KMOD_LCTRL,
       .text = "h", .words = {0x2308}, .make = 0x23},
      {.name = "Ctrl+[ is Esc's code", .scancode = SDL_SCANCODE_LEFTBRACKET, .symbol = SDLK_LEFTBRACKET,
       .mod = KMOD_RCTRL, .words = {0x1A1B}, .make = 0x1A},
      {.name = "Alt+x", .scancode = SDL_SCANCODE_X, .symbol = SDLK_x, .mod = KMOD_LALT, .text = "x",
       .words = {0x2D00}, .make = 0x2D},
      {.name = "Ctrl+1, no word", .scancode = SDL_SCANCODE_1, .symbol = SDLK_1, .mod = KMOD_LCTRL, .text = "1",
       .words = {}, .make = 0x02},
      {.name = "left Shift alone", .scancode = SDL_SCANCODE_LSHIFT, .symbol = SDLK_LSHIFT, .words = {},
       .make = 0x2A},
      {.name = "a key the PC has not", .scancode = SDL_SCANCODE_VOLUMEUP, .symbol = SDLK_VOLUMEUP, .words = {},
       .make = 0},
      {.name = "a key code mapped for one character", .scancode = SDL_SCANCODE_UNKNOWN, .symbol = 0xE9,
       .text = "\xC3\xA9", .words = {0x0082}, .make = 0},
  };
  // clang-format on
  for (const Stroke& s : strokes) {
    KeyTranslator keys;
    std::vector<InputEvent> events;
    const SDL_Keysym k = keysym(s.scancode, s.symbol, s.mod);
    keys.key_down(k, events);
    if (s.text != nullptr) keys.text(s.text, events);
    const std::size_t before_release = events.size();
    keys.key_up(k, events);

    // Played into the machine's keyboard as the window host does.
    realtime::KeyFeeder feeder;
    feeder.set_releases_reported(true);
    Keyboard keyboard;
    realtime::KeyboardSink sink(keyboard);
    for (std::size_t i = 0; i < before_release; ++i) feeder.push(events[i]);
    feeder.pump(0, sink);
    EXPECT_EQ(keyboard.scan_code(), s.make) << s.name << ": port 0x60 while held";
    // Held for as long as the key is down: no release is made up.
    feeder.pump(60 * crystal_hz, sink);
    EXPECT_EQ(keyboard.scan_code(), s.make) << s.name << ": still held a minute later";
    for (std::size_t i = before_release; i < events.size(); ++i) feeder.push(events[i]);
    feeder.pump(60 * crystal_hz, sink);
    EXPECT_EQ(keyboard.scan_code(), s.make == 0 ? 0 : s.make | 0x80)
        << s.name << ": port 0x60 let go";
    std::vector<uint16_t> words;
    while (!keyboard.empty()) words.push_back(keyboard.take());
    EXPECT_EQ(words, s.words) << s.name;
  }
}

// SDL sends a character that no key of the keymap types (an input method's, an auto-type or
// accessibility tool's, xdotool's) as text alone, with no key-down before it. It is typed
// as a paste types it, whatever key events came before; only the text SDL sends for a Ctrl
// or Alt combination itself is not.
TEST(WindowKeys, TextWithoutAKeyPressOfItsOwnIsTypedWhateverCameBefore) {
  enum class Event { down, up, text };
  struct Step {
    Event event;
    SDL_Keysym key = {};
    const char* text = nullptr;
  };
  const SDL_Keysym enter = keysym(SDL_SCANCODE_RETURN, SDLK_RETURN);
  const SDL_Keysym backspace = keysym(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  const SDL_Keysym tab = keysym(SDL_SCANCODE_TAB, SDLK_TAB);
  const SDL_Keysym left = keysym(SDL_SCANCODE_LEFT, SDLK_LEFT);
  const SDL_Keysym shift = keysym(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT);
  const SDL_Keysym x = keysym(SDL_SCANCODE_X, SDLK_x);
  const SDL_Keysym alt_x = keysym(SDL_SCANCODE_X, SDLK_x, KMOD_LALT);
  struct Case {
    const char* before_it;
    std::vector<Step> steps;
    std::vector<uint16_t> words_before;  // the words of the steps themselves
  };
  // clang-format off
  const Case cases[] = {
      {.before_it = "nothing (first in a field)", .steps = {}, .words_before = {}},
      {.before_it = "Enter", .steps = {{Event::down, enter}, {Event::up, enter}}, .words_before = {0x1C0D}},
      {.before_it = "Enter still held", .steps = {{Event::down, enter}}, .words_before = {0x1C0D}},
      {.before_it = "Backspace", .steps = {{Event::down, backspace}, {Event::up, backspace}},
       .words_before = {0x0E08}},
      {.before_it = "Tab", .steps = {{Event::down, tab}, {Event::up, tab}}, .words_before = {0x0F09}},
      {.before_it = "Left", .steps = {{Event::down, left}, {Event::up, left}}, .words_before = {0x4B00}},
      {.before_it = "Shift held", .steps = {{Event::down, shift}}, .words_before = {}},
      {.before_it = "a typed x", .steps = {{Event::down, x}, {Event::text, {}, "x"}, {Event::up, x}},
       .words_before = {0x2D78}},
      {.before_it = "Alt+x, its own text left out",
       .steps = {{Event::down, alt_x}, {Event::text, {}, "x"}, {Event::up, alt_x}}, .words_before = {0x2D00}},
      {.before_it = "Alt+x still held", .steps = {{Event::down, alt_x}, {Event::text, {}, "x"}},
       .words_before = {0x2D00}},
      {.before_it = "another character alone", .steps = {{Event::text, {}, "\xC3\xBC"}},
       .words_before = {0x0081}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before_it);
    KeyTranslator keys;
    std::vector<InputEvent> events;
    for (const Step& step : c.steps) {
      if (step.event == Event::down)
        keys.key_down(step.key, events);
      else if (step.event == Event::up)
        keys.key_up(step.key, events);
      else
        keys.text(step.text, events);
    }
    keys.text("\xC3\xA4\xC3\xA9", events);  // a-umlaut and e-acute, as xdotool types them
    keys.text("a", events);
    std::vector<uint16_t> words;
    for (const InputEvent& e : events)
      if (e.kind == Kind::key) words.push_back(e.word);
    std::vector<uint16_t> expected = c.words_before;
    // As a paste: the US keyboard's scan code where it has the character, else none.
    for (const uint16_t word : {0x0084, 0x0082, 0x1E61}) expected.push_back(word);
    EXPECT_EQ(words, expected);
  }
}

TEST(WindowKeys, TypematicRepeatGivesAWordForEachRepeat) {
  KeyTranslator keys;
  std::vector<InputEvent> events;
  const SDL_Keysym k = keysym(SDL_SCANCODE_K, SDLK_k);
  for (int i = 0; i < 3; ++i) {
    keys.key_down(k, events);
    keys.text("k", events);
  }
  std::vector<uint16_t> words;
  for (const InputEvent& e : events)
    if (e.kind == Kind::key) words.push_back(e.word);
  EXPECT_EQ(words, (std::vector<uint16_t>{0x256B, 0x256B, 0x256B}));
  for (const InputEvent& e : events)
    EXPECT_NE(e.kind, Kind::key_release) << "no break between repeats";
}

TEST(WindowKeys, TheFrontEndsOwnKeys) {
  struct Case {
    SDL_Scancode scancode;
    Uint16 mod;
    WindowAction action;
  };
  // clang-format off
  const Case cases[] = {
      {.scancode = SDL_SCANCODE_RETURN, .mod = KMOD_LALT, .action = WindowAction::toggle_fullscreen},
      {.scancode = SDL_SCANCODE_RETURN, .mod = KMOD_RALT, .action = WindowAction::toggle_fullscreen},
      {.scancode = SDL_SCANCODE_F11, .mod = KMOD_NONE, .action = WindowAction::toggle_fullscreen},
      {.scancode = SDL_SCANCODE_INSERT, .mod = KMOD_LSHIFT, .action = WindowAction::paste_clipboard},
      {.scancode = SDL_SCANCODE_RETURN, .mod = KMOD_NONE, .action = WindowAction::none},
      {.scancode = SDL_SCANCODE_RETURN, .mod = KMOD_LALT | KMOD_LCTRL, .action = WindowAction::none},
      {.scancode = SDL_SCANCODE_F11, .mod = KMOD_LSHIFT, .action = WindowAction::none},
      {.scancode = SDL_SCANCODE_INSERT, .mod = KMOD_NONE, .action = WindowAction::none},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(window_action(keysym(c.scancode, 0, c.mod)), c.action)
        << c.scancode << " mod " << c.mod;
}

TEST(WindowKeys, PasteIsTypedAsTheTerminalTypesAPaste) {
  std::vector<InputEvent> events;
  // CR LF is one Enter, Tab a Tab, an Esc byte nothing (nor can it end the paste), the euro
  // sign has no CP437 form.
  paste_events("Ab\r\nc\td\x1b[201~\xE2\x82\xAC\xC3\xA9\n", events);
  std::vector<uint16_t> words;
  for (const InputEvent& e : events) {
    EXPECT_EQ(e.kind, Kind::key);
    words.push_back(e.word);
  }
  EXPECT_EQ(words, (std::vector<uint16_t>{0x1E41, 0x3062, 0x1C0D, 0x2E63, 0x0F09, 0x2064, 0x1A5B,
                                          0x0332, 0x0B30, 0x0231, 0x297E, 0x0082, 0x1C0D}));
}

}  // namespace
}  // namespace pc::window
