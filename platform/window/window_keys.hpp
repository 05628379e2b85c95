// The window's keyboard as the PC's: SDL's key-down and key-up events become make and break
// codes (scan code set 1) on port 0x60, and keystrokes become BIOS key words, their
// characters taken from SDL's text input so that every layout types what it shows. Pure:
// events in, keyboard events out, for the key feeder of the real clock's core.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/realtime/input_event.hpp"

namespace pc::window {

using realtime::InputEvent;

// The set 1 make code of a key where it is found on a PC keyboard (0: none there). Keys
// that the PC sends with an E0 prefix give the byte after it, which is what port 0x60 shows
// last.
uint8_t make_code(SDL_Scancode scancode);

// What a key-down asks of the window itself rather than of the program.
enum class WindowAction : uint8_t { none, toggle_fullscreen, paste_clipboard };

// The front end's own keys: Alt+Enter and F11 switch full screen, Shift+Insert pastes.
WindowAction window_action(const SDL_Keysym& key);

class KeyTranslator {
 public:
  // A key went down (or repeats, as the keyboard's typematic sends it again). Keys without
  // a character (Esc, Enter, the cursor and function keys, Ctrl and Alt combinations) give
  // their word here; the others only show their make code and give their word with the
  // text that follows.
  void key_down(const SDL_Keysym& key, std::vector<InputEvent>& out);
  void key_up(const SDL_Keysym& key, std::vector<InputEvent>& out);
  // SDL's text input (UTF-8): each character with a CP437 form is a keystroke with the scan
  // code of the key that typed it; the others are dropped. Text that comes alone, without a
  // key-down of its own (an input method, a tool typing characters the keymap lacks), is
  // typed as a paste, whatever came before it.
  void text(std::string_view utf8, std::vector<InputEvent>& out);

 private:
  // Whose the next text event is: SDL sends a key's text straight after its key-down.
  enum class NextText : uint8_t {
    not_this_keys,      // text of its own
    typed_by_this_key,  // the key just pressed types it
    left_out,           // a Ctrl or Alt combination's, which gave its word (or none) already
  };
  uint8_t typing_scan_ = 0;  // the make code of the last key that may type text
  NextText next_text_ = NextText::not_this_keys;
};

// Pasted text typed in as every front end types a paste (platform/realtime/paste_typer.hpp),
// its Esc bytes left out.
void paste_events(std::string_view utf8, std::vector<InputEvent>& out);

}  // namespace pc::window
