// The exit sequence, in the fixed order every path out of the program takes.
#include "app/exit_sequence.hpp"

#include <cstring>

#include "app/version.hpp"
#include "platform/pc.hpp"
#include "player/player.hpp"
#include "screen/sweep_attributes.hpp"
#include "screen/text_mode.hpp"

namespace {

constexpr std::size_t cleared_bytes = 16'000;  // the 100 rows the program ever draws in
constexpr char exit_line_feed[] = "\r\n\n$";   // below the two lines, for the DOS prompt

// One Cell per character from Cell `first_cell`, in black on black; the NUL is not written.
void write_hidden_line(const char* text, std::size_t length, std::size_t first_cell) {
  uint8_t* memory = pc::text_memory();
  for (std::size_t i = 0; i < length; ++i) {
    memory[(first_cell + i) * 2] = static_cast<uint8_t>(text[i]);
    memory[(first_cell + i) * 2 + 1] = 0x00;
  }
}

}  // namespace

void exit_sequence() {
  std::memset(pc::text_memory(), 0, cleared_bytes);
  set_text_mode();
  hide_cursor();
  write_hidden_line(title_text.data(), title_length, 0);
  write_hidden_line(credits_text.data(), credits_length, 80);
  pc::dos_print_string(exit_line_feed);

  // The music stops before interrupts are masked: the timer and its vector go back, then
  // the chip is reset.
  player_stop();

  pc::disable_interrupts();
  sweep_attributes(0, 40);
  sweep_attributes(80, 81);
  show_cursor();
  pc::enable_interrupts();
  pc::dos_terminate(0);
}
