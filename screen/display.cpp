// Text mode, cursor, display start and the retrace waits, on the BIOS and the display ports.
#include "screen/display.hpp"

#include "app/exit_sequence.hpp"
#include "platform/pc.hpp"

namespace {

constexpr uint16_t crtc_index_port = 0x3D4;
constexpr uint16_t crtc_data_port = 0x3D5;
constexpr uint8_t crtc_start_address_high = 0x0C;
constexpr uint8_t crtc_start_address_low = 0x0D;
constexpr uint16_t input_status_port = 0x3DA;
constexpr uint8_t vertical_retrace_bit = 0x08;
constexpr uint16_t keyboard_data_port = 0x60;
constexpr uint8_t esc_make_code = 0x01;

bool in_retrace() { return (pc::port_in(input_status_port) & vertical_retrace_bit) != 0; }

// The Esc watch: Esc is held while its make code is the last scan code the keyboard sent.
bool in_retrace_watching_escape() {
  if (pc::port_in(keyboard_data_port) == esc_make_code) exit_sequence();
  return in_retrace();
}

}  // namespace

void set_text_mode() { pc::bios_set_video_mode(0x03); }

void hide_cursor() { pc::bios_set_cursor_shape(0x08, 0x00); }

void show_cursor() { pc::bios_set_cursor_shape(0x06, 0x07); }

void set_display_start(uint16_t cell) {
  pc::port_out(crtc_index_port, crtc_start_address_high);
  pc::port_out(crtc_data_port, static_cast<uint8_t>(cell >> 8));
  pc::port_out(crtc_index_port, crtc_start_address_low);
  pc::port_out(crtc_data_port, static_cast<uint8_t>(cell & 0xFF));
}

void wait_retrace() {
  while (!in_retrace()) {
  }
  while (in_retrace()) {
  }
}

void wait_retrace_or_escape() {
  while (!in_retrace_watching_escape()) {
  }
  while (in_retrace_watching_escape()) {
  }
}
