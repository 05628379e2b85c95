// The US keyboard's scan codes for the ASCII characters, and the BIOS words for Alt and the
// function keys, which the hosts turn their input into.
#include "platform/key_words.hpp"

#include <array>

namespace pc {
namespace {

// Make code of the key that types each ASCII character 0x20-0x7E (shifted or not).
// clang-format off
constexpr std::array<uint8_t, 95> ascii_scan_table = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};
// clang-format on

// Ctrl+key words for the control codes: Ctrl+@ 0x00, Ctrl+A-Z 0x01-0x1A, Ctrl+[ \ ] ^ _.
// clang-format off
constexpr std::array<uint16_t, 32> control_key_table = {
    0x0300, 0x1E01, 0x3002, 0x2E03, 0x2004, 0x1205, 0x2106, 0x2207,
    0x0E08, 0x0F09, 0x240A, 0x250B, 0x260C, 0x1C0D, 0x310E, 0x180F,
    0x1910, 0x1011, 0x1312, 0x1F13, 0x1414, 0x1615, 0x2F16, 0x1117,
    0x2D18, 0x1519, 0x2C1A, 0x011B, 0x2B1C, 0x1B1D, 0x071E, 0x0C1F,
};
// clang-format on

}  // namespace

uint8_t ascii_scan_code(uint8_t character) {
  if (character < 0x20 || character > 0x7E) return 0;
  return ascii_scan_table[character - 0x20];
}

uint16_t character_key(uint8_t character) {
  if (character < 0x20) return control_key_table[character];
  if (character == 0x7F) return key_word(scan::backspace, 0x7F);  // Ctrl+Backspace
  return key_word(ascii_scan_code(character), character);
}

uint16_t alt_key(uint8_t character) {
  if (character >= '1' && character <= '9') return key_word(0x78 + (character - '1'), 0);
  switch (character) {
    case '0': return 0x8100;
    case '-': return 0x8200;
    case '=': return 0x8300;
    default: break;
  }
  const uint8_t code = ascii_scan_code(character);
  // The BIOS has Alt words only for the letter keys among the rest.
  const bool letter = (character | 0x20) >= 'a' && (character | 0x20) <= 'z';
  return letter ? key_word(code, 0) : 0;
}

uint16_t function_key(int n, bool shift, bool ctrl, bool alt) {
  if (n < 1 || n > 12) return 0;
  if (n >= 11) {  // F11 and F12 come after the older keys in each group
    const int i = n - 11;
    if (alt) return key_word(0x8B + i, 0);
    if (ctrl) return key_word(0x89 + i, 0);
    if (shift) return key_word(0x87 + i, 0);
    return key_word(0x85 + i, 0);
  }
  const int i = n - 1;
  if (alt) return key_word(0x68 + i, 0);
  if (ctrl) return key_word(0x5E + i, 0);
  if (shift) return key_word(0x54 + i, 0);
  return key_word(scan::f1 + i, 0);
}

}  // namespace pc
