// The main sequence of the application generator.
#include "app/run_application.hpp"

#include "app/exit_sequence.hpp"
#include "app/version.hpp"
#include "appfile/write_application_file.hpp"
#include "data/screen_images.hpp"
#include "data/song/embedded_song.hpp"
#include "platform/pc.hpp"
#include "player/player.hpp"
#include "player/player_state.hpp"
#include "screen/question_screens.hpp"
#include "screen/text_mode.hpp"
#include "screen/transitions.hpp"

void run_application() {
  // The music starts first, before anything touches the screen.
  player_start(embedded_song_module(), &system_player_state, 0);

  set_text_mode();
  hide_cursor();
  patch_version();

  slide_in_logo();
  ask_general_questions();
  ask_artist_questions();
  write_application_file();
  reveal_rows(closing_image, closing_rows, 10);
  pc::bios_read_key();  // any key, Esc too, starts the scroll-out; the key itself is not used
  scroll_out();

  exit_sequence();
}
