// BIOS key words as a US keyboard gives them: scan code (set 1) in the high byte, character
// code in the low byte, as the keyboard (keyboard.hpp) holds them. Every host builds its
// keystrokes from these: the terminal's input decoder, the headless machine's typed text.
#pragma once

#include <cstdint>

namespace pc {

// Make codes of the keys without a character (the BIOS word has character 0).
namespace scan {
constexpr uint8_t escape = 0x01, backspace = 0x0E, tab = 0x0F, enter = 0x1C;
constexpr uint8_t left_ctrl = 0x1D, left_shift = 0x2A, right_shift = 0x36, left_alt = 0x38;
constexpr uint8_t f1 = 0x3B, f10 = 0x44, f11 = 0x57, f12 = 0x58;
constexpr uint8_t home = 0x47, up = 0x48, page_up = 0x49, left = 0x4B, right = 0x4D;
constexpr uint8_t end = 0x4F, down = 0x50, page_down = 0x51, insert = 0x52, del = 0x53;
constexpr uint8_t break_bit = 0x80;  // port 0x60 reads make | 0x80 once the key is released
}  // namespace scan

constexpr uint16_t key_word(uint8_t scan_code, uint8_t character) {
  return static_cast<uint16_t>(scan_code << 8 | character);
}

constexpr uint16_t escape_key = 0x011B;
constexpr uint16_t enter_key = 0x1C0D;
constexpr uint16_t backspace_key = 0x0E08;
constexpr uint16_t tab_key = 0x0F09;

// The word for a code page 437 character typed as itself. ASCII gets the scan code of the key
// that types it; control codes 0x00-0x1F are the Ctrl+key forms (0x08, 0x09, 0x0D and 0x1B are
// Backspace, Tab, Enter and Esc, as the PC gives them); characters above 0x7E, which a US
// keyboard types only with Alt and the keypad, have scan code 0.
uint16_t character_key(uint8_t character);

// The make code of the key that types an ASCII character (0 for none).
uint8_t ascii_scan_code(uint8_t character);

// Alt with the key that types `character` (Alt+X is 0x2D00); 0 where the BIOS has no word.
uint16_t alt_key(uint8_t character);

// Function key n (1-12) with modifiers as the BIOS reports them through INT 16h.
uint16_t function_key(int n, bool shift, bool ctrl, bool alt);

}  // namespace pc
