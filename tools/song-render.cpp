// song-render [--seconds S] OUT.wav: the embedded song as the program plays it -- the player
// in mode 0, ticking itself from the timer interrupt on the headless machine's virtual clock
// -- rendered by our YM3812 emulation for S seconds (default 60) into a 16-bit mono WAV at
// 49,716 Hz. Sample 0 is the chip sample at machine time 0, when the player starts. The
// samples go to the file as the chip renders them, so an hour takes the memory of a minute.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>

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

// The chip's samples into the WAV file, exactly the first `wanted` of them: the chip renders
// on to the machine's last moment, which may lie past the end of the span.
class WavSink : public pc::SampleSink {
 public:
  WavSink(tools::WavWriter& out, uint64_t wanted) : out_(out), wanted_(wanted) {}
  void take(std::span<const int16_t> samples) override {
    const uint64_t room = wanted_ - std::min(taken_, wanted_);
    const auto kept =
        samples.first(static_cast<std::size_t>(std::min<uint64_t>(room, samples.size())));
    out_.write(kept);
    taken_ += kept.size();
  }

 private:
  tools::WavWriter& out_;
  uint64_t wanted_;
  uint64_t taken_ = 0;
};

// The longest span a WAV file holds, so that a render too long for one is refused before it
// starts rather than after hours of samples (whole seconds).
constexpr double longest_seconds = static_cast<double>(
    static_cast<uint64_t>(static_cast<double>(tools::wav_max_samples) / opl2::sample_rate));

// clang-format off
const tools::CommandLineSyntax syntax = {
    .tool = "song-render",
    .usage = "usage: song-render [--seconds S] OUT.wav\n",
    .help = "  writes the first S seconds (default 60) of the embedded song, as the program plays it\n",
    .options = {{.name = "--seconds", .value = "S",
                 .number = tools::NumberRange{.lowest = 0, .highest = longest_seconds, .above_lowest = true}}},
    .arguments = {"OUT.wav"},
    .required_arguments = 1,
};
// clang-format on

}  // namespace

int main(int argc, char** argv) {
  const tools::CommandLine line = tools::parse_command_line(syntax, argc, argv);
  if (line.parsed != tools::CommandLine::Parsed::run)
    return tools::answer_command_line(syntax, line);
  const double seconds = line.number("--seconds", 60);
  const char* out_path = line.argument(0);

  play_until = static_cast<pc::MachineTime>(std::llround(seconds * pc::crystal_hz));
  tools::WavWriter out(out_path, opl2::sample_rate);
  // Exactly the samples that start before the end of the span.
  WavSink sink(out, pc::chip_samples_before(play_until));
  pc::EmulatedChip chip(sink);
  pc::HeadlessMachine machine;
  machine.attach_sound_chip(&chip);
  machine.set_time_limit(~pc::MachineTime{0});
  machine.send_frames_to([](const pc::Frame&) {});  // only the sound is wanted
  machine_running = &machine;
  if (out.ok()) {
    machine.run(play);
    chip.advance_to(play_until);
  }

  if (!out.finish()) {
    std::fprintf(stderr, "song-render: cannot write %s\n", out_path);
    return 1;
  }
  return 0;
}
