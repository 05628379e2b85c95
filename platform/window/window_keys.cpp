// SDL key events as the PC keyboard and BIOS give them: the set 1 codes of the keys by their
// place on the keyboard, and the INT 16h words of the keys that carry no character.
#include "platform/window/window_keys.hpp"

#include <string>
#include <utility>

#include "platform/key_words.hpp"
#include "platform/realtime/key_places.hpp"
#include "platform/realtime/paste_typer.hpp"

namespace pc::window {
namespace {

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
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT: return key_word(make, 0);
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

// SDL's scan codes are the USB HID usages of the keys.
uint8_t make_code(SDL_Scancode scancode) { return realtime::make_code_of_usage(scancode); }

WindowAction window_action(const SDL_Keysym& key) {
  const bool plain = !(key.mod & (KMOD_CTRL | KMOD_SHIFT | KMOD_ALT | KMOD_GUI));
  if (key.scancode == SDL_SCANCODE_F11 && plain) return WindowAction::toggle_fullscreen;
  if ((key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER) &&
      (key.mod & KMOD_ALT) && !(key.mod & (KMOD_CTRL | KMOD_SHIFT)))
    return WindowAction::toggle_fullscreen;
  if (key.scancode == SDL_SCANCODE_INSERT && (key.mod & KMOD_SHIFT) &&
      !(key.mod & (KMOD_CTRL | KMOD_ALT)))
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
      out.push_back(
          {.kind = InputEvent::Kind::key, .word = word, .scan = make, .from_sequence = true});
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
