// The machine: one clock, the devices, and the rules of time. Every port access costs one
// timer input clock; IRQ 0 is taken only at the start of an operation or inside a wait;
// frames are presented as time passes each retrace start; the sound card is brought up to
// the present at least every SoundCard::longest_silence; a poll whose answer cannot change
// before the next retrace edge, and a key wait, hand the time in between to the host.
#include "platform/machine.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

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
const DosFiles& Machine::dos_files() const { return devices_->dos_files; }

void Machine::attach_sound_chip(SoundChip* chip) { devices_->sound_card.attach(chip); }

bool Frame::cursor_visible() const {
  const unsigned first = cursor_shape >> 8, last = cursor_shape & 0xFF;
  return (first & 0x20) == 0 && first <= last;
}

Frame Machine::current_frame() const { return devices_->display.frame(now_, next_frame_); }

// ---- Time ----------------------------------------------------------------------------------

void Machine::advance_to(MachineTime t) {
  // Most accesses pass no event: no frame, no catch-up of the sound card, no timer deadline.
  const Devices& d = *devices_;
  if (t < next_frame_time_ && t < d.sound_card.next_advance() && t < d.timer.next_deadline()) {
    now_ = std::max(now_, t);
    return;
  }
  pass_events(t);
}

void Machine::pass_events(MachineTime t) {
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
  if (now_ >= devices_->sound_card.next_advance()) devices_->sound_card.advance_to(now_);
  if (devices_->timer.pass_deadlines(now_)) devices_->interrupts.request();
}

MachineTime Machine::step_target(MachineTime limit, bool wake_for_frame) const {
  MachineTime event = std::min(limit, devices_->sound_card.next_advance());
  if (wake_for_frame) event = std::min(event, next_frame_time_);
  // A deadline that cannot be taken now only latches a request; it is no reason to wake.
  if (devices_->interrupts.could_take_new()) {
    event = std::min(event, devices_->timer.next_deadline());
  }
  return event;
}

// While the program waits for a key only an interrupt handler can change the screen, so a
// frame that would show the picture of the last one again is no reason to wake: it is
// presented, in its place in the order, when the machine next wakes (a tick, a key). A wake
// every 64 frames at least keeps the frames coming with no timer running.
MachineTime Machine::key_wait_target() const {
  if (!devices_->display.would_show(last_frame_) || next_frame_ == 0) return step_target(never);
  return step_target(crt_retrace_start(next_frame_ + 63), false);
}

// One wait of the host: up to `event`, then what fell due on the way.
MachineTime Machine::host_wait(MachineTime event, bool waiting_for_key) {
  MachineTime t = host_.wait_until(event, waiting_for_key);
  t = std::clamp(t, now_, event);
  advance_to(t);
  host_.deliver_input(now_);
  take_interrupts();
  return t;
}

void Machine::take_interrupts() {
  if (devices_->interrupts.can_take()) take_interrupt();
}

// At most one: a request latched while the handler ran waits until the interrupted code has
// done its next operation, as the CPU runs one instruction after IRET before the next INT.
void Machine::take_interrupt() {
  InterruptController& ic = devices_->interrupts;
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

// The player's delay loops read the chip's status dozens of times a register write: one
// call does the whole access (a service, the card's answer, the access's time). It moves
// no input into the keyboard: nothing of the keyboard is seen but through an operation that
// moves it first (port 0x60, INT 16h), so the keys are where they would be either way.
uint8_t Machine::read_sound_status() {
  take_interrupts();
  poll_valid_ = false;
  const uint8_t status = devices_->sound_card.read_status(now_);
  end_access();
  return status;
}

// ---- The polling pattern and the key wait --------------------------------------------------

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

void Machine::wait_for_key() {
  while (devices_->keyboard.empty()) host_wait(key_wait_target(), true);
}

// ---- The machine that pc.hpp's functions reach -----------------------------------------------

void detail::no_machine_running() {
  throw std::logic_error("no PC machine is running the program");
}

}  // namespace pc
