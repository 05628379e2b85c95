// Puts back the program's variables as they are at load, for a run after a run in one process.
#include "app/loaded_data.hpp"

#include "app/version.hpp"
#include "appfile/answer_lists.hpp"
#include "appfile/file_header.hpp"
#include "player/player.hpp"
#include "player/player_state.hpp"

void restore_loaded_data() {
  title_text = stored_title_text;
  file_header = stored_file_header;
  general_answers.fill(0);
  artist_answers.fill(0);
  system_player_state = PlayerState{};
  restore_player_variables();
}
