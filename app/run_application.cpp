// The main sequence of the application generator.
#include "app/run_application.hpp"

#include "app/exit_sequence.hpp"
#include "app/version.hpp"
#include "screen/display.hpp"

void run_application() {
  // ---- MUSIC START: player_start(embedded song, &system_player_state, 0) is called here,
  //      before anything touches the screen. ----

  set_text_mode();
  hide_cursor();
  patch_version();

  // ---- MAIN STEPS: slide_in_logo, the two question screens, the application file, the
  //      closing screen, the key wait and scroll_out follow here, in that order. ----
  // Until they are in, the mode-3 screen stays up and Esc ends the program.
  for (;;) wait_retrace_or_escape();

  exit_sequence();
}
