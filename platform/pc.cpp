// pc.hpp's operations, each on the machine that runs the program: the port decoding and the
// BIOS and DOS services, made of the machine's steps (begin, the device, end of the access).
#include "platform/pc.hpp"

#include "platform/display.hpp"
#include "platform/dos_files.hpp"
#include "platform/interrupt_controller.hpp"
#include "platform/keyboard.hpp"
#include "platform/machine.hpp"
#include "platform/sound_card.hpp"
#include "platform/timer.hpp"

namespace pc {

namespace {

// The current machine with a service begun: a BIOS or DOS call, or a port write.
Machine& service() {
  Machine& m = current_machine();
  m.begin_service();
  return m;
}

}  // namespace

// ---- Ports ---------------------------------------------------------------------------------

uint8_t port_in(uint16_t port) {
  Machine& m = current_machine();
  if (port == sound_index_port) return m.read_sound_status();
  // Reading the status port or the key port keeps the polling pattern going; any other
  // access ends it.
  if (port == input_status_port || port == keyboard_data_port) {
    m.begin_operation();
  } else {
    m.begin_service();
  }
  uint8_t value = 0xFF;
  switch (port) {
    case input_status_port: value = m.read_input_status(); break;
    case keyboard_data_port: value = m.keyboard().scan_code(); break;
    case crtc_data_port: value = m.display().read_crtc_data(); break;
    default: break;
  }
  m.end_access();
  return value;
}

void port_out(uint16_t port, uint8_t value) {
  Machine& m = service();
  switch (port) {
    case pic_command_port: m.interrupts().write_command(value); break;
    case timer_channel_0_port: m.timer().write_reload_byte(value, m.now()); break;
    case crtc_index_port: m.display().write_crtc_index(value); break;
    case crtc_data_port: m.display().write_crtc_data(value); break;
    case sound_index_port: m.sound_card().write_index(value); break;
    case sound_data_port: m.sound_card().write_data(value, m.now()); break;
    default: break;
  }
  m.end_access();
}

// ---- Memory and the interrupt flag ---------------------------------------------------------

uint8_t* text_memory() { return current_machine().display().text_memory(); }

void disable_interrupts() { current_machine().interrupts().set_interrupt_flag(false); }

// STI: an interrupt waiting for it is taken at the next operation, not here.
void enable_interrupts() { current_machine().interrupts().set_interrupt_flag(true); }

// ---- BIOS ----------------------------------------------------------------------------------

void bios_set_video_mode(uint8_t mode) {
  Machine& m = service();
  if (mode == 0x03) m.display().set_mode_3();
}

void bios_set_cursor_shape(uint8_t first_line, uint8_t last_line) {
  service().display().set_cursor_shape(static_cast<uint16_t>(first_line << 8 | last_line));
}

uint16_t bios_read_key() {
  Machine& m = service();
  m.wait_for_key();
  return m.keyboard().take();
}

// ---- DOS -----------------------------------------------------------------------------------

void dos_print_string(const char* text) {
  Machine& m = service();
  for (const char* p = text; *p != '$'; ++p) {
    m.display().teletype(static_cast<uint8_t>(*p));
    m.add_printed(*p);
  }
}

std::optional<FileHandle> dos_create(const char* name, uint8_t /*attributes*/) {
  return service().dos_files().create(name);
}

std::optional<uint16_t> dos_write(FileHandle handle, const void* data, uint16_t count) {
  return service().dos_files().write(handle, data, count);
}

bool dos_close(FileHandle handle) { return service().dos_files().close(handle); }

InterruptHandler dos_get_interrupt_vector(uint8_t number) {
  return service().interrupts().vector(number);
}

void dos_set_interrupt_vector(uint8_t number, InterruptHandler handler) {
  service().interrupts().set_vector(number, handler);
}

void dos_terminate(uint8_t return_code) {
  service();
  throw Terminated{return_code};
}

void host_keep_message(std::string_view text) { current_machine().keep_message(text); }

}  // namespace pc
