// The PC model behind pc.hpp: one clock, the devices, and the seams where a host (terminal,
// headless test machine) and a sound chip attach. The machine never knows which host drives
// it or whether its clock is real or virtual.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc.hpp"

namespace pc {

// Machine time: ticks of the PC's 14.31818 MHz crystal since power-on.
using MachineTime = uint64_t;
constexpr MachineTime crystal_hz = 14'318'180;
constexpr MachineTime ticks_per_timer_clock = 12;   // 8254 input clock, 1,193,182 Hz
constexpr MachineTime ticks_per_chip_sample = 288;  // OPL2 sample, 49,716 Hz = 24 timer clocks
constexpr MachineTime ticks_per_port_access = ticks_per_timer_clock;
// How many chip samples start before machine time `t` (sample k starts at k x 288 ticks).
constexpr uint64_t chip_samples_before(MachineTime t) {
  return (t + ticks_per_chip_sample - 1) / ticks_per_chip_sample;
}

// One displayed frame, taken when the CRT controller latches the display start at the
// start of a vertical retrace.
struct Frame {
  MachineTime time = 0;        // the retrace start
  uint64_t number = 0;         // frames since power-on, 0 first
  uint16_t display_start = 0;  // Cell index shown at the top left
  std::array<uint8_t, screen_columns * screen_rows * 2> cells{};  // the 25 visible rows
  uint8_t cursor_row = 0, cursor_column = 0;
  uint16_t cursor_shape = 0x0607;  // first scan line << 8 | last scan line
  bool cursor_visible() const;     // false for the hidden shapes (first line > last, or bit 5)
};

// The sound chip behind ports 0x388/0x389. The machine latches the index written to 0x388
// and hands each data write to the chip with its machine time.
class SoundChip {
 public:
  virtual ~SoundChip() = default;
  virtual void write(uint8_t reg, uint8_t value, MachineTime when) = 0;
  virtual uint8_t read_status(MachineTime when) = 0;
  // Render or account up to `when`; the machine calls it at every timer interrupt and at
  // least every SoundCard::longest_silence, whatever the CPU does.
  virtual void advance_to(MachineTime /*when*/) {}
};

// What drives the machine in time. The machine calls wait_until whenever it has nothing to do
// before `deadline` (a poll whose answer cannot change earlier, or a key wait). A virtual
// host returns `deadline` at once; a real one sleeps until then. Either may return earlier
// (input arrived, a scripted key fell due): the result is the machine time it returned at,
// never later than `deadline` and never earlier than the machine's present time.
class Host {
 public:
  virtual ~Host() = default;
  virtual MachineTime wait_until(MachineTime deadline, bool waiting_for_key) = 0;
  // Called for every frame, in order, as machine time passes each retrace start.
  virtual void present(const Frame& frame) = 0;
  // Called at the start of every platform operation: move any input that is due by `now`
  // into the keyboard (Machine::keyboard()). A host that only delivers input from
  // wait_until may leave it empty.
  virtual void deliver_input(MachineTime /*now*/) {}
};

// Raised by dos_terminate; the host's entry point catches it.
struct Terminated {
  uint8_t return_code;
};

class Display;
class Keyboard;
class Timer;
class InterruptController;
class SoundCard;
class DosFiles;

// The PC: one clock and the devices, driven in time by a Host. pc.hpp's functions (pc.cpp)
// are made of the steps below, on the current machine. Everything runs on the program's one
// thread: IRQ 0 is taken only at the start of a platform operation or while the machine waits
// inside one.
class Machine {
 public:
  explicit Machine(Host& host);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Runs `program` as the current machine until it terminates (dos_terminate) or returns
  // (return code 0); files it left open are closed. Other exceptions pass through.
  int run(void (*program)());

  // ---- For hosts ----
  MachineTime now() const { return now_; }
  Keyboard& keyboard();
  void attach_sound_chip(SoundChip* chip);
  // The screen as it shows at this moment (latched display start, cursor), and the last
  // frame presented.
  Frame current_frame() const;
  const Frame& last_frame() const { return last_frame_; }
  uint64_t frames_presented() const { return next_frame_; }
  const std::vector<std::string>& kept_messages() const { return kept_messages_; }
  const std::string& printed() const { return printed_; }

  // ---- The devices, for inspection ----
  Display& display();
  Timer& timer();
  InterruptController& interrupts();
  SoundCard& sound_card();
  DosFiles& dos_files();
  const DosFiles& dos_files() const;
  uint32_t bios_tick_count() const { return bios_ticks_; }
  void count_bios_tick() { ++bios_ticks_; }

  // ---- The steps pc.hpp's operations are made of (pc.cpp) ----
  // Every operation starts with one: input due by now reaches the keyboard and IRQ 0 is taken
  // if it can be. A service (BIOS or DOS, or any port access but the polling pattern's reads
  // of 0x3DA and 0x60) also ends the polling pattern.
  void begin_operation();
  void begin_service();
  // A port access takes one timer input clock.
  void end_access();
  // Port 0x388 read: begin_service(), the sound card's status, end_access().
  uint8_t read_sound_status();
  // Port 0x3DA: the retrace bit; a steady poll hands the time to the next edge to the host.
  uint8_t read_input_status();
  // Until the BIOS key buffer holds a word.
  void wait_for_key();
  void add_printed(char byte) { printed_ += byte; }
  void keep_message(std::string_view text) { kept_messages_.emplace_back(text); }

 private:
  struct Devices;

  void advance_to(MachineTime t);
  [[gnu::noinline]] void pass_events(MachineTime t);  // advance_to() where one falls due
  MachineTime host_wait(MachineTime event, bool waiting_for_key);
  MachineTime step_target(MachineTime limit, bool wake_for_frame = true) const;
  MachineTime key_wait_target() const;
  void take_interrupts();
  [[gnu::noinline]] void take_interrupt();  // take_interrupts() where one can be taken

  Host& host_;
  std::unique_ptr<Devices> devices_;
  MachineTime now_ = 0;
  uint64_t next_frame_ = 0;
  MachineTime next_frame_time_ = 0;
  Frame last_frame_{};
  // The polling pattern on port 0x3DA: the last answer, while no other port but 0x60 has
  // been touched since.
  bool poll_valid_ = false;
  bool poll_answer_ = false;
  uint32_t bios_ticks_ = 0;
  std::vector<std::string> kept_messages_;
  std::string printed_;
};

// The machine that pc.hpp's functions reach. Set by whoever runs the program.
// Every port access goes through current_machine, so it is inline.
namespace detail {
inline Machine* running_machine = nullptr;
[[noreturn]] void no_machine_running();  // throws std::logic_error
}  // namespace detail
inline Machine& current_machine() {  // throws std::logic_error when none is running
  if (detail::running_machine == nullptr) [[unlikely]]
    detail::no_machine_running();
  return *detail::running_machine;
}
inline Machine* current_machine_if_any() { return detail::running_machine; }
inline void set_current_machine(Machine* machine) { detail::running_machine = machine; }

}  // namespace pc
