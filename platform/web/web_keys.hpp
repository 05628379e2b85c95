// The page's keyboard as the PC's: the browser's keydown and keyup become make and break codes
// (set 1) on port 0x60 by KeyboardEvent.code, the key's place, and keystrokes become BIOS key
// words, their characters from KeyboardEvent.key in the person's own layout (code page 437;
// characters without a CP437 form are dropped). Pure: events in, keyboard events out.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/realtime/input_event.hpp"

namespace pc::web {

using realtime::InputEvent;

struct KeyModifiers {
  bool shift = false, ctrl = false, alt = false;
  bool alt_graph = false;  // AltGr, which types characters (some systems also report Ctrl+Alt)
  bool meta = false;
};

// What the page does with a key-down besides handing it on.
enum class KeyUse : uint8_t {
  program,      // the program's own key: kept from the browser (preventDefault)
  browser,      // the browser's too (its shortcuts, the function keys): left to it
  composition,  // a dead key or an input method: its text follows as composed text
};

class WebKeyTranslator {
 public:
  // A key went down (or repeats). Keys without a character give their word here; a key that
  // types a character gives the word of that character.
  KeyUse key_down(std::string_view code, std::string_view key, KeyModifiers modifiers,
                  std::vector<InputEvent>& out);
  void key_up(std::string_view code, std::vector<InputEvent>& out);
  // Text that a dead key, a compose sequence or an input method made (UTF-8): keystrokes with
  // the make code of the key that finished it.
  void composed_text(std::string_view utf8, std::vector<InputEvent>& out);
  // The page lost the focus: every key held is let go, as no keyup will come for it.
  void release_all(std::vector<InputEvent>& out);

 private:
  std::vector<uint8_t> held_;  // the make codes of the keys down, once for each key
  uint8_t typing_scan_ = 0;    // the make code of the last key that may finish composed text
};

// Pasted text typed in as every front end types a paste (platform/realtime/paste_typer.hpp).
void paste_events(std::string_view utf8, std::vector<InputEvent>& out);

}  // namespace pc::web
