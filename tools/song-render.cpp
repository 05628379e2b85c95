// song-render [--seconds S] OUT.wav: the embedded song as the program plays it -- the player
// in mode 0, ticking itself from the timer interrupt on the headless machine's virtual clock
// -- rendered by our YM3812 emulation for S seconds (default 60) into a 16-bit mono WAV at
// 49,716 Hz. Sample 0 is the chip sample at machine time 0, when the player starts.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/song/embedded_song.hpp"
#include "platform/headless.hpp"
#include "platform/opl2/emulated_chip.hpp"
#include "tools/common/wav_file.hpp"
#include "platform/pc.hpp"
#include "player/player.hpp"

namespace {

pc::HeadlessMachine* machine_running = nullptr;
pc::MachineTime play_until = 0;

// Starts the player, then polls the display status port as the program's screen loops do,
// which lets machine time run on to each retrace and each timer tick in turn.
void play() {
  player_start(embedded_song_module(), &system_player_state, 0);
  while (machine_running->now() < play_until) pc::port_in(0x3DA);
  pc::dos_terminate(0);
}

int usage() {
  std::fprintf(stderr, "usage: song-render [--seconds S] OUT.wav\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  const char* out_path = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--seconds") {
      if (++i == argc) return usage();
      char* end = nullptr;
      seconds = std::strtod(argv[i], &end);
      if (*argv[i] == '\0' || *end != '\0' || !(seconds > 0) || seconds > 24 * 3600) {
        std::fprintf(stderr, "song-render: --seconds wants a number of seconds above 0\n");
        return 2;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      return usage();
    } else if (out_path) {
      return usage();
    } else {
      out_path = argv[i];
    }
  }
  if (!out_path) return usage();

  pc::HeadlessMachine machine;
  pc::VectorSink sink;
  pc::EmulatedChip chip(sink);
  machine.attach_sound_chip(&chip);
  machine.set_time_limit(~pc::MachineTime{0});
  machine_running = &machine;
  play_until = static_cast<pc::MachineTime>(std::llround(seconds * pc::crystal_hz));
  machine.run(play);
  chip.advance_to(play_until);
  // Exactly the samples that start before the end of the span.
  sink.samples.resize((play_until + pc::ticks_per_chip_sample - 1) / pc::ticks_per_chip_sample);

  if (!tools::write_wav(out_path, sink.samples, opl2::sample_rate)) {
    std::fprintf(stderr, "song-render: cannot write %s\n", out_path);
    return 1;
  }
  return 0;
}
