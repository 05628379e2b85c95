// SDL key events as the PC keyboard and BIOS give them: the set 1 codes of the keys by their
// place on the keyboard, and the INT 16h words of the keys that carry no character.
#include "platform/window/window_keys.hpp"

#include <string>
#include <utility>

#include "platform/key_words.hpp"
#include "platform/realtime/paste_typer.hpp"

namespace pc::window {
namespace {

// SDL scan codes (USB usage order) and the set 1 make codes of the same keys.
constexpr std::pair<SDL_Scancode, uint8_t> make_code_table[] = {
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_PRINTSCREEN, 0x37}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_INSERT, 0x52}, {SDL_SCANCODE_HOME, 0x47}, {SDL_SCANCODE_PAGEUP, 0x49},
    {SDL_SCANCODE_DELETE, 0x53}, {SDL_SCANCODE_END, 0x4F}, {SDL_SCANCODE_PAGEDOWN, 0x51},
    {SDL_SCANCODE_RIGHT, 0x4D}, {SDL_SCANCODE_LEFT, 0x4B}, {SDL_SCANCODE_DOWN, 0x50},
    {SDL_SCANCODE_UP, 0x48}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_KP_DIVIDE, 0x35}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_ENTER, 0x1C}, {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_APPLICATION, 0x5D},
    {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_LGUI, 0x5B}, {SDL_SCANCODE_RCTRL, 0x1D}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_RALT, 0x38}, {SDL_SCANCODE_RGUI, 0x5C},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73}, {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
    {SDL_SCANCODE_KP_EQUALS, 0x59},
};

// Ctrl means Ctrl without AltGr (which some layouts report as Ctrl and right Alt), Alt the
// left Alt key: the right one is AltGr on most layouts and types characters.
bool ctrl_held(const SDL_Keysym& key) { return (key.mod & KMOD_CTRL) && !(key.mod & KMOD_RALT); }
bool alt_held(const SDL_Keysym& key) { return (key.mod & KMOD_LALT) != 0; }
bool shift_held(const SDL_Keysym& key) { return (key.mod & KMOD_SHIFT) != 0; }

// The Ctrl+key code of the key that types `symbol` on the layout in use (0: none).
uint8_t control_code(SDL_Keycode symbol) {
  if (symbol >= SDLK_a && symbol <= SDLK_z) return static_cast<uint8_t>(symbol - SDLK_a + 1);
  switch (symbol) {
    case SDLK_LEFTBRACKET: return 0x1B;
    case SDLK_BACKSLASH: return 0x1C;
    case SDLK_RIGHTBRACKET: return 0x1D;
    default: return 0;
  }
}

// The INT 16h word of a key that carries no character of its own in this combination, or 0
// when the key types text (or gives no word at all).
uint16_t key_without_text(const SDL_Keysym& key, uint8_t make) {
  const bool ctrl = ctrl_held(key), alt = alt_held(key), shift = shift_held(key);
  switch (key.scancode) {
    case SDL_SCANCODE_ESCAPE: return alt ? key_word(scan::escape, 0) : escape_key;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return alt ? key_word(scan::enter, 0) : ctrl ? key_word(scan::enter, 0x0A) : enter_key;
    case SDL_SCANCODE_BACKSPACE:
      return ctrl ? character_key(0x7F) : alt ? key_word(scan::backspace, 0) : backspace_key;
    case SDL_SCANCODE_TAB: return shift ? key_word(scan::tab, 0) : tab_key;
    case SDL_SCANCODE_INSERT: case SDL_SCANCODE_DELETE: case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END: case SDL_SCANCODE_PAGEUP: case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_UP: case SDL_SCANCODE_DOWN: case SDL_SCANCODE_LEFT: case SDL_SCANCODE_RIGHT:
      return key_word(make, 0);
    default: break;
  }
  if (key.scancode >= SDL_SCANCODE_F1 && key.scancode <= SDL_SCANCODE_F12)
    return function_key(key.scancode - SDL_SCANCODE_F1 + 1, shift, ctrl, alt);
  if (ctrl) {
    const uint8_t code = control_code(key.sym);
    return code != 0 ? key_word(make, code) : 0;
  }
  if (alt && key.sym > 0 && key.sym < 0x80) return alt_key(static_cast<uint8_t>(key.sym));
  return 0;
}

bool is_modifier(SDL_Scancode scancode) {
  return scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI;
}

}  // namespace

uint8_t make_code(SDL_Scancode scancode) {
  for (const auto& [key, code] : make_code_table)
    if (key == scancode) return code;
  return 0;
}

WindowAction window_action(const SDL_Keysym& key) {
  const bool plain = !(key.mod & (KMOD_CTRL | KMOD_SHIFT | KMOD_ALT | KMOD_GUI));
  if (key.scancode == SDL_SCANCODE_F11 && plain) return WindowAction::toggle_fullscreen;
  if ((key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER) &&
      (key.mod & KMOD_ALT) && !(key.mod & (KMOD_CTRL | KMOD_SHIFT)))
    return WindowAction::toggle_fullscreen;
  if (key.scancode == SDL_SCANCODE_INSERT && (key.mod & KMOD_SHIFT) && !(key.mod & (KMOD_CTRL | KMOD_ALT)))
    return WindowAction::paste_clipboard;
  return WindowAction::none;
}

void KeyTranslator::key_down(const SDL_Keysym& key, std::vector<InputEvent>& out) {
  // A key the PC has not (0) may still type text: a layout's extra key. Its characters come
  // with scan code 0.
  const uint8_t make = make_code(key.scancode);
  next_text_ = NextText::not_this_keys;
  if (make != 0) {
    if (const uint16_t word = key_without_text(key, make)) {
      out.push_back({.kind = InputEvent::Kind::key, .word = word, .scan = make, .from_sequence = true});
      // SDL sends no text for Esc, Enter, Backspace, Tab and the keys without characters; it
      // does for a Ctrl or Alt combination, which is not typed a second time.
      if (ctrl_held(key) || alt_held(key)) next_text_ = NextText::left_out;
      return;
    }
    out.push_back({.kind = InputEvent::Kind::key_down, .scan = make});
  }
  if (is_modifier(key.scancode)) return;
  // A Ctrl or Alt combination without a BIOS word types nothing either.
  typing_scan_ = make;
  next_text_ = ctrl_held(key) || alt_held(key) ? NextText::left_out : NextText::typed_by_this_key;
}

void KeyTranslator::key_up(const SDL_Keysym& key, std::vector<InputEvent>& out) {
  next_text_ = NextText::not_this_keys;
  if (const uint8_t make = make_code(key.scancode))
    out.push_back({.kind = InputEvent::Kind::key_release, .scan = make});
}

void KeyTranslator::text(std::string_view utf8, std::vector<InputEvent>& out) {
  const NextText whose = std::exchange(next_text_, NextText::not_this_keys);
  if (whose == NextText::left_out) return;
  // The same decoding and code page as a paste. Text of its own comes in as a paste does,
  // with a US keyboard's scan codes and made-up releases on port 0x60; the key's text gets
  // the key's scan code, wherever the layout put the character, and port 0x60 already shows
  // it from the key-down.
  std::vector<InputEvent> typed;
  paste_events(utf8, typed);
  for (InputEvent& event : typed) {
    if (whose == NextText::typed_by_this_key) {
      event.word = key_word(typing_scan_, static_cast<uint8_t>(event.word));
      event.scan = 0;
    }
    out.push_back(event);
  }
}

void paste_events(std::string_view utf8, std::vector<InputEvent>& out) {
  // Esc bytes are no text: a terminal's paste drops them too.
  realtime::PasteTyper typer;
  for (const char c : utf8)
    if (c != '\x1b') typer.feed(static_cast<uint8_t>(c), out);
}

}  // namespace pc::window
