// The keyboard as the program sees it: the BIOS key buffer (15 words, scan code in the high
// byte, character code in the low byte) that INT 16h empties, and the controller's data port.
//
//   port 0x60  the last scan code byte received (make code, or make | 0x80 on release);
//              reading it takes nothing out of the buffer
// Hosts fill both: a word goes in only while there is room, so nothing typed is lost.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.hpp"

namespace pc {

class Keyboard {
 public:
  static constexpr int buffer_words = 15;

  int room() const { return buffer_words - count_; }
  bool empty() const { return count_ == 0; }
  // False (and nothing stored) when the buffer is full.
  bool put(uint16_t key_word);
  // The oldest word; only when not empty.
  uint16_t take();

  void set_scan_code(uint8_t byte) { scan_code_ = byte; }
  uint8_t scan_code() const { return scan_code_; }

 private:
  std::array<uint16_t, buffer_words> words_{};
  int head_ = 0, count_ = 0;
  uint8_t scan_code_ = 0;
};

}  // namespace pc
