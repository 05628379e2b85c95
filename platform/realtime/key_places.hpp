// The keys of a PC keyboard by their place, as the front ends that report places name them:
// the USB HID usage (SDL's scan codes are these numbers) and the browser's KeyboardEvent.code,
// each with the key's set 1 make code. One table, so the window and the web page send the
// same make code for the same key, whatever the layout prints on it.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc::realtime {

// The set 1 make code of the key at USB HID usage `usage` (0: no such key on a PC). Keys
// that the PC sends with an E0 prefix give the byte after it, which is what port 0x60 shows
// last.
uint8_t make_code_of_usage(int usage);

// The same for a KeyboardEvent.code ("KeyA", "Digit7", "Semicolon", "ArrowLeft", ...).
uint8_t make_code_of_code(std::string_view code);

}  // namespace pc::realtime
