// Pasted text typed in as keys, the one way every front end types a paste (a terminal's
// bracketed paste, a window's clipboard): CR, LF and CR LF are each one Enter, Tab a Tab,
// other control codes are left out (a pasted Backspace would edit), and each character with a
// code page 437 form is its keystroke on a US keyboard; the others are dropped.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/realtime/input_event.hpp"
#include "platform/utf8.hpp"

namespace pc::realtime {

class PasteTyper {
 public:
  // The text's bytes, UTF-8, which may come in pieces (a character split between two reads).
  void feed(uint8_t byte, std::vector<InputEvent>& out);
  void feed(std::string_view utf8, std::vector<InputEvent>& out);
  // Something that is no text came in between (a terminal's Esc): a character it cut short
  // is dropped, and an LF after it is an Enter of its own.
  void interrupt();

 private:
  void typed(char32_t code_point, std::vector<InputEvent>& out);

  bool last_cr_ = false;  // CR LF is one Enter
  Utf8Decoder utf8_;
};

}  // namespace pc::realtime
