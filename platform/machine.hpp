// The PC model behind pc.hpp: one clock, the devices, and the seams where a host (terminal,
// headless test machine) and a sound chip attach. The machine never knows which host drives
// it or whether its clock is real or virtual.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;

// One displayed frame, taken when the CRT controller latches the display start at the
// start of a vertical retrace.
struct Frame {
  MachineTime time = 0;             // the retrace start
  uint64_t number = 0;              // frames since power-on, 0 first
  uint16_t display_start = 0;       // Cell index shown at the top left
  std::array<uint8_t, screen_columns * screen_rows * 2> cells{};  // the 25 visible rows
  uint8_t cursor_row = 0, cursor_column = 0;
  uint16_t cursor_shape = 0x0607;   // first scan line << 8 | last scan line
  bool cursor_visible() const;      // false for the hidden shapes (first line > last, or bit 5)
};

// The sound chip behind ports 0x388/0x389. The machine latches the index written to 0x388
// and hands each data write to the chip with its machine time.
class SoundChip {
 public:
  virtual ~SoundChip() = default;
  virtual void write(uint8_t reg, uint8_t value, MachineTime when) = 0;
  virtual uint8_t read_status(MachineTime when) = 0;
  // Render or account up to `when`; the machine calls it at least once per timer interrupt.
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
};

// Raised by dos_terminate; the host's entry point catches it.
struct Terminated {
  uint8_t return_code;
};

class Machine;
// The machine that pc.hpp's functions reach. Set by whoever runs the program.
Machine& current_machine();
void set_current_machine(Machine* machine);

}  // namespace pc
