// song-render [--seconds S] OUT.wav: the embedded song as the program plays it -- the player
// in mode 0, ticking itself from the timer interrupt on the headless machine's virtual clock
// -- rendered by our YM3812 emulation for S seconds (default 60) into a 16-bit mono WAV at
// 49,716 Hz. Sample 0 is the chip sample at machine time 0, when the player starts.
#include <cmath>
#include <cstdio>

#include "data/song/embedded_song.hpp"
#include "platform/headless.hpp"
#include "platform/opl2/emulated_chip.hpp"
#include "platform/pc.hpp"
#include "player/player.hpp"
#include "tools/common/command_line.hpp"
#include "tools/common/wav_file.hpp"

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

const tools::CommandLineSyntax syntax = {
    .tool = "song-render",
    .usage = "usage: song-render [--seconds S] OUT.wav\n",
    .help = "  writes the first S seconds (default 60) of the embedded song, as the program plays it\n",
    .options = {{.name = "--seconds", .value = "S",
                 .number = tools::NumberRange{.lowest = 0, .highest = 24 * 3600, .above_lowest = true}}},
    .arguments = {"OUT.wav"},
    .required_arguments = 1,
};

}  // namespace

int main(int argc, char** argv) {
  const tools::CommandLine line = tools::parse_command_line(syntax, argc, argv);
  if (line.parsed != tools::CommandLine::Parsed::run) return tools::answer_command_line(syntax, line);
  const double seconds = line.number("--seconds", 60);
  const char* out_path = line.argument(0);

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
  sink.samples.resize(pc::chip_samples_before(play_until));

  if (!tools::write_wav(out_path, sink.samples, opl2::sample_rate)) {
    std::fprintf(stderr, "song-render: cannot write %s\n", out_path);
    return 1;
  }
  return 0;
}
