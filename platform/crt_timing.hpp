// The display's timing in mode 3, worked out from the machine clock: 28.322 MHz dot clock,
// 900 dots by 449 lines a frame (70.087 Hz), vertical retrace during lines 412 and 413.
// Exact integer arithmetic, so frame n starts where it should however long the machine runs.
#pragma once

#include "platform/machine.hpp"

namespace pc {

constexpr uint64_t crt_dot_hz = 28'322'000;
constexpr uint64_t crt_dots_per_line = 900;
constexpr uint64_t crt_lines_per_frame = 449;
constexpr uint64_t crt_dots_per_frame = crt_dots_per_line * crt_lines_per_frame;
constexpr uint64_t crt_retrace_first_line = 412;
constexpr uint64_t crt_retrace_lines = 2;
constexpr uint64_t crt_retrace_start_dot = crt_retrace_first_line * crt_dots_per_line;
constexpr uint64_t crt_retrace_end_dot =
    crt_retrace_start_dot + crt_retrace_lines * crt_dots_per_line;

// Dots shown since power-on at machine time `t` (whole dots only).
uint64_t crt_dots_at(MachineTime t);
// The first machine time at which dot `dot` has been reached.
MachineTime crt_time_of_dot(uint64_t dot);

// Port 0x3DA bit 3 at machine time `t`.
bool crt_in_retrace(MachineTime t);
// The first machine time after `t` at which the retrace bit changes.
MachineTime crt_next_retrace_edge(MachineTime t);
// Start and end of the vertical retrace of frame `n` (frame 0 is the first after power-on).
MachineTime crt_retrace_start(uint64_t n);
MachineTime crt_retrace_end(uint64_t n);

}  // namespace pc
