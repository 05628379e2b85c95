// pc.hpp's functions: each goes to the machine that runs the program.
#include "platform/pc.hpp"

#include <stdexcept>

#include "platform/machine.hpp"

namespace pc {

namespace {
Machine* running_machine = nullptr;
}

Machine& current_machine() {
  if (running_machine == nullptr) throw std::logic_error("no PC machine is running the program");
  return *running_machine;
}

Machine* current_machine_if_any() { return running_machine; }

void set_current_machine(Machine* machine) { running_machine = machine; }

bool Frame::cursor_visible() const {
  const unsigned first = cursor_shape >> 8, last = cursor_shape & 0xFF;
  return (first & 0x20) == 0 && first <= last;
}

uint8_t port_in(uint16_t port) { return current_machine().port_in(port); }
void port_out(uint16_t port, uint8_t value) { current_machine().port_out(port, value); }
uint8_t* text_memory() { return current_machine().text_memory(); }
void disable_interrupts() { current_machine().disable_interrupts(); }
void enable_interrupts() { current_machine().enable_interrupts(); }
void bios_set_video_mode(uint8_t mode) { current_machine().bios_set_video_mode(mode); }
void bios_set_cursor_shape(uint8_t first_line, uint8_t last_line) {
  current_machine().bios_set_cursor_shape(first_line, last_line);
}
uint16_t bios_read_key() { return current_machine().bios_read_key(); }
void dos_print_string(const char* text) { current_machine().dos_print_string(text); }
std::optional<FileHandle> dos_create(const char* name, uint8_t attributes) {
  return current_machine().dos_create(name, attributes);
}
std::optional<uint16_t> dos_write(FileHandle handle, const void* data, uint16_t count) {
  return current_machine().dos_write(handle, data, count);
}
bool dos_close(FileHandle handle) { return current_machine().dos_close(handle); }
InterruptHandler dos_get_interrupt_vector(uint8_t number) {
  return current_machine().dos_get_interrupt_vector(number);
}
void dos_set_interrupt_vector(uint8_t number, InterruptHandler handler) {
  current_machine().dos_set_interrupt_vector(number, handler);
}
void dos_terminate(uint8_t return_code) { current_machine().dos_terminate(return_code); }
void host_keep_message(std::string_view text) { current_machine().host_keep_message(text); }

}  // namespace pc
