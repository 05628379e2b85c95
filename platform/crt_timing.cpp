// Display timing from the machine clock. One crystal tick is 1,416,100 / 715,909 dots
// (28.322 MHz over 14.31818 MHz, in lowest terms); products go through 128 bits.
#include "platform/crt_timing.hpp"

namespace pc {

namespace {
constexpr unsigned __int128 dot_ratio_num = 1'416'100;  // dots ...
constexpr unsigned __int128 dot_ratio_den = 715'909;    // ... per this many ticks
// Fails the build if the reduced ratio stops matching the two clock rates exactly; a rounded ratio
// would let frames drift over a long run.
static_assert(crt_dot_hz * dot_ratio_den == crystal_hz * dot_ratio_num);
}  // namespace

uint64_t crt_dots_at(MachineTime t) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(t) * dot_ratio_num / dot_ratio_den);
}

MachineTime crt_time_of_dot(uint64_t dot) {
  const unsigned __int128 scaled = static_cast<unsigned __int128>(dot) * dot_ratio_den;
  // Rounds up, so that crt_dots_at of the result has reached `dot`. Dot 2 gives 1,431,818 /
  // 1,416,100, so tick 2; rounding down would give tick 1, where only dot 1 is reached.
  return static_cast<MachineTime>((scaled + dot_ratio_num - 1) / dot_ratio_num);
}

bool crt_in_retrace(MachineTime t) {
  const uint64_t position = crt_dots_at(t) % crt_dots_per_frame;
  // Half-open: dot 370,800 is in retrace, dot 372,600 no longer.
  return position >= crt_retrace_start_dot && position < crt_retrace_end_dot;
}

MachineTime crt_next_retrace_edge(MachineTime t) {
  const uint64_t dots = crt_dots_at(t);
  const uint64_t frame_first_dot = dots / crt_dots_per_frame * crt_dots_per_frame;
  const uint64_t position = dots - frame_first_dot;
  uint64_t edge;
  if (position < crt_retrace_start_dot) {
    edge = frame_first_dot + crt_retrace_start_dot;
  } else if (position < crt_retrace_end_dot) {
    edge = frame_first_dot + crt_retrace_end_dot;
  } else {
    edge = frame_first_dot + crt_dots_per_frame + crt_retrace_start_dot;
  }
  // The edge lies beyond the dots reached at `t`, so the result is strictly later than `t` and a
  // caller stepping from edge to edge always advances.
  return crt_time_of_dot(edge);
}

MachineTime crt_retrace_start(uint64_t n) {
  return crt_time_of_dot(n * crt_dots_per_frame + crt_retrace_start_dot);
}

MachineTime crt_retrace_end(uint64_t n) {
  return crt_time_of_dot(n * crt_dots_per_frame + crt_retrace_end_dot);
}

}  // namespace pc
