// The machine: one clock, the devices, and the rules of time. Every port access costs one
// timer input clock; IRQ 0 is taken only at the start of an operation or inside a wait;
// frames are presented as time passes each retrace start; a poll whose answer cannot change
// before the next retrace edge, and a key wait, hand the time in between to the host.
#include "platform/machine.hpp"

#include <algorithm>
#include <limits>

#include "platform/crt_timing.hpp"
#include "platform/display.hpp"
#include "platform/dos_files.hpp"
#include "platform/interrupt_controller.hpp"
#include "platform/keyboard.hpp"
#include "platform/sound_card.hpp"
#include "platform/timer.hpp"

namespace pc {

namespace {
constexpr MachineTime never = std::numeric_limits<MachineTime>::max();
constexpr uint16_t input_status_port = 0x3DA;
constexpr uint8_t input_status_retrace = 0x08;
}  // namespace

struct Machine::Devices {
  Display display;
  Keyboard keyboard;
  Timer timer;
  InterruptController interrupts;
  SoundCard sound_card;
  DosFiles dos_files;
};

Machine::Machine(Host& host) : host_(host), devices_(std::make_unique<Devices>()) {
  next_frame_time_ = crt_retrace_start(0);
}

Machine::~Machine() = default;

int Machine::run(void (*program)()) {
  struct Current {
    Machine* previous;
    Machine& self;
    explicit Current(Machine& m) : previous(current_machine_if_any()), self(m) {
      set_current_machine(&m);
    }
    ~Current() {
      self.devices_->dos_files.close_all();
      set_current_machine(previous);
    }
  } current(*this);
  try {
    program();
    return 0;
  } catch (const Terminated& terminated) {
    return terminated.return_code;
  }
}

Keyboard& Machine::keyboard() { return devices_->keyboard; }
Display& Machine::display() { return devices_->display; }
Timer& Machine::timer() { return devices_->timer; }
InterruptController& Machine::interrupts() { return devices_->interrupts; }
SoundCard& Machine::sound_card() { return devices_->sound_card; }
DosFiles& Machine::dos_files() { return devices_->dos_files; }

void Machine::attach_sound_chip(SoundChip* chip) { devices_->sound_card.attach(chip); }

Frame Machine::current_frame() const {
  return devices_->display.frame(now_, next_frame_);
}

// ---- Time ----------------------------------------------------------------------------------

void Machine::advance_to(MachineTime t) {
  while (next_frame_time_ <= t) {
    // The CRTC latches the start address as the retrace begins; that is the frame shown.
    now_ = std::max(now_, next_frame_time_);
    devices_->display.latch_display_start();
    last_frame_ = devices_->display.frame(next_frame_time_, next_frame_);
    ++next_frame_;
    next_frame_time_ = crt_retrace_start(next_frame_);
    host_.present(last_frame_);
  }
  now_ = std::max(now_, t);
  if (devices_->timer.pass_deadlines(now_)) devices_->interrupts.request();
}

MachineTime Machine::step_target(MachineTime limit) const {
  MachineTime event = std::min(limit, next_frame_time_);
  // A deadline that cannot be taken now only latches a request; it is no reason to wake.
  if (devices_->interrupts.could_take_new()) {
    event = std::min(event, devices_->timer.next_deadline());
  }
  return event;
}

MachineTime Machine::next_event() const { return step_target(never); }

// One wait of the host: up to `event`, then what fell due on the way.
MachineTime Machine::host_wait(MachineTime event, bool waiting_for_key) {
  MachineTime t = host_.wait_until(event, waiting_for_key);
  t = std::clamp(t, now_, event);
  advance_to(t);
  host_.deliver_input(now_);
  take_interrupts();
  return t;
}

// At most one: a request latched while the handler ran waits until the interrupted code has
// done its next operation, as the CPU runs one instruction after IRET before the next INT.
void Machine::take_interrupts() {
  InterruptController& ic = devices_->interrupts;
  if (ic.can_take()) {
    devices_->sound_card.advance_to(now_);
    ic.take();
    // The handler's own port accesses are no part of the program's polling pattern.
    const bool saved_valid = poll_valid_, saved_answer = poll_answer_;
    if (InterruptHandler handler = ic.vector(timer_interrupt_vector)) {
      handler();
    } else {
      ic.write_command(pic_end_of_interrupt);  // no handler: end the interrupt, run on
    }
    poll_valid_ = saved_valid;
    poll_answer_ = saved_answer;
    // IRET restores the interrupted code's flags, and the interrupt was taken with IF set.
    ic.set_interrupt_flag(true);
  }
}

void Machine::begin_operation() {
  host_.deliver_input(now_);
  take_interrupts();
}

// A BIOS or DOS call between two status reads means the program is not simply polling.
void Machine::begin_service() {
  begin_operation();
  poll_valid_ = false;
}

void Machine::end_access() { advance_to(now_ + ticks_per_port_access); }

// ---- Ports ---------------------------------------------------------------------------------

uint8_t Machine::read_input_status() {
  bool retrace = crt_in_retrace(now_);
  if (poll_valid_ && poll_answer_ == retrace) {
    // Polled twice with the same answer: nothing can change it before the next edge, so the
    // host may sleep (taking any timer interrupt on the way) until the last moment at which
    // this read still gives that answer; the program's next access then lands on the edge.
    // Every answer is the true one for the time it is given, so a program that stops
    // polling after this read only finds itself later, never told a wrong bit. A host that
    // wakes early for input makes the machine answer as of that moment.
    const MachineTime edge = crt_next_retrace_edge(now_);
    const MachineTime quiet_until = edge - ticks_per_port_access;
    while (now_ < quiet_until) {
      const MachineTime event = step_target(quiet_until);
      if (host_wait(event, false) < event) break;
    }
    retrace = crt_in_retrace(now_);
  }
  poll_valid_ = true;
  poll_answer_ = retrace;
  return retrace ? input_status_retrace : 0x00;
}

uint8_t Machine::port_in(uint16_t port) {
  begin_operation();
  uint8_t value = 0xFF;
  switch (port) {
    case input_status_port:
      value = read_input_status();
      break;
    case keyboard_data_port:
      value = devices_->keyboard.scan_code();  // reading the key port keeps the poll going
      break;
    case sound_index_port:
      poll_valid_ = false;
      value = devices_->sound_card.read_status(now_);
      break;
    case crtc_data_port:
      poll_valid_ = false;
      value = devices_->display.read_crtc_data();
      break;
    default:
      poll_valid_ = false;
      break;
  }
  end_access();
  return value;
}

void Machine::port_out(uint16_t port, uint8_t value) {
  begin_operation();
  poll_valid_ = false;
  switch (port) {
    case pic_command_port:
      devices_->interrupts.write_command(value);
      break;
    case timer_channel_0_port:
      devices_->timer.write_reload_byte(value, now_);
      break;
    case crtc_index_port:
      devices_->display.write_crtc_index(value);
      break;
    case crtc_data_port:
      devices_->display.write_crtc_data(value);
      break;
    case sound_index_port:
      devices_->sound_card.write_index(value);
      break;
    case sound_data_port:
      devices_->sound_card.write_data(value, now_);
      break;
    default:
      break;
  }
  end_access();
}

// ---- Memory and the interrupt flag ---------------------------------------------------------

uint8_t* Machine::text_memory() { return devices_->display.text_memory(); }

void Machine::disable_interrupts() { devices_->interrupts.set_interrupt_flag(false); }

// STI: an interrupt waiting for it is taken at the next operation, not here.
void Machine::enable_interrupts() { devices_->interrupts.set_interrupt_flag(true); }

// ---- BIOS ----------------------------------------------------------------------------------

void Machine::bios_set_video_mode(uint8_t mode) {
  begin_service();
  if (mode == 0x03) devices_->display.set_mode_3();
}

void Machine::bios_set_cursor_shape(uint8_t first_line, uint8_t last_line) {
  begin_service();
  devices_->display.set_cursor_shape(static_cast<uint16_t>(first_line << 8 | last_line));
}

uint16_t Machine::bios_read_key() {
  begin_service();
  while (devices_->keyboard.empty()) host_wait(step_target(never), true);
  return devices_->keyboard.take();
}

// ---- DOS -----------------------------------------------------------------------------------

void Machine::dos_print_string(const char* text) {
  begin_service();
  for (const char* p = text; *p != '$'; ++p) {
    devices_->display.teletype(static_cast<uint8_t>(*p));
    printed_ += *p;
  }
}

std::optional<FileHandle> Machine::dos_create(const char* name, uint8_t /*attributes*/) {
  begin_service();
  return devices_->dos_files.create(name);
}

std::optional<uint16_t> Machine::dos_write(FileHandle handle, const void* data, uint16_t count) {
  begin_service();
  return devices_->dos_files.write(handle, data, count);
}

bool Machine::dos_close(FileHandle handle) {
  begin_service();
  return devices_->dos_files.close(handle);
}

InterruptHandler Machine::dos_get_interrupt_vector(uint8_t number) {
  begin_service();
  return devices_->interrupts.vector(number);
}

void Machine::dos_set_interrupt_vector(uint8_t number, InterruptHandler handler) {
  begin_service();
  devices_->interrupts.set_vector(number, handler);
}

void Machine::dos_terminate(uint8_t return_code) {
  begin_service();
  throw Terminated{return_code};
}

void Machine::host_keep_message(std::string_view text) { kept_messages_.emplace_back(text); }

// ---- The machine's own BIOS ----------------------------------------------------------------

void bios_timer_handler() {
  current_machine().count_bios_tick();
  port_out(pic_command_port, pic_end_of_interrupt);
}

}  // namespace pc
