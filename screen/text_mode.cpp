// Text mode, cursor, display start and the retrace waits, on the BIOS and the display ports.
#include "screen/text_mode.hpp"

#include "app/exit_sequence.hpp"
#include "platform/pc.hpp"

namespace {

constexpr uint8_t esc_make_code = 0x01;

bool in_retrace() { return (pc::port_in(pc::input_status_port) & pc::input_status_retrace) != 0; }

// The Esc watch: Esc is held while its make code is the last scan code the keyboard sent.
bool in_retrace_watching_escape() {
  if (pc::port_in(pc::keyboard_data_port) == esc_make_code) exit_sequence();
  return in_retrace();
}

}  // namespace

void set_text_mode() { pc::bios_set_video_mode(0x03); }

void hide_cursor() { pc::bios_set_cursor_shape(0x08, 0x00); }

void show_cursor() { pc::bios_set_cursor_shape(0x06, 0x07); }

void set_display_start(uint16_t cell) {
  pc::port_out(pc::crtc_index_port, pc::crtc_start_address_high);
  pc::port_out(pc::crtc_data_port, static_cast<uint8_t>(cell >> 8));
  pc::port_out(pc::crtc_index_port, pc::crtc_start_address_low);
  pc::port_out(pc::crtc_data_port, static_cast<uint8_t>(cell & 0xFF));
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
