// player-trace: plays a SongModule (the embedded song, or a module file) in caller-driven
// mode on the headless machine and prints every chip register write the player makes, one
// line each, "T RR VV" (T the tick, 0 for player_start; RR VV lower-case hex), and every
// timer reload that effect 7 writes as "T PIT XXXX", in order.
//
//   player-trace [--ticks N] [MODULE]     N ticks (default 3000)
//   player-trace --dump-module FILE       writes the embedded module's bytes to FILE
//
// The probe's write to register 2 is the chip test, not a register write of the player's
// own, and is not printed. Every reload shows, at its place in time among the tick's chip
// writes, also two or three within one tick (effect 7 on several channels of a row).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "data/song/embedded_song.hpp"
#include "platform/headless.hpp"
#include "platform/machine.hpp"
#include "platform/recording_chip.hpp"
#include "platform/timer.hpp"
#include "player/player.hpp"
#include "player/player_state.hpp"
#include "tools/common/command_line.hpp"

namespace {

constexpr std::size_t max_module_bytes = 64 * 1024;
constexpr long default_ticks = 3000;

struct Reload {
  pc::MachineTime when;
  uint32_t value;
};

struct Trace {
  std::span<const uint8_t> module;
  long ticks = default_ticks;
  pc::RecordingChip* chip = nullptr;
  std::vector<Reload> reloads;  // programmed since the last step was printed
  std::string out;
};
Trace trace;

void print_line(long tick, const char* text) {
  trace.out += std::to_string(tick);
  trace.out += ' ';
  trace.out += text;
  trace.out += '\n';
}

// Prints the chip writes from `first` on and the reloads programmed meanwhile, in the order
// of their times (no two port accesses share a time).
void print_step(long tick, std::size_t first) {
  const auto& writes = trace.chip->writes();
  char text[16];
  std::size_t reload = 0;
  for (std::size_t i = first; i < writes.size() || reload < trace.reloads.size();) {
    if (i == writes.size() ||
        (reload < trace.reloads.size() && trace.reloads[reload].when < writes[i].when)) {
      std::snprintf(text, sizeof text, "PIT %04x", trace.reloads[reload++].value & 0xFFFF);
    } else {
      std::snprintf(text, sizeof text, "%02x %02x", writes[i].reg, writes[i].value);
      ++i;
    }
    print_line(tick, text);
  }
  trace.reloads.clear();
}

void play() {
  pc::current_machine().timer().set_reload_listener([](pc::MachineTime when, uint32_t value) {
    trace.reloads.push_back({when, value});
  });
  // Tick 0: player_start. The first write that reaches the chip is the probe.
  player_start(trace.module, &system_player_state, 1);
  print_step(0, trace.chip->writes().empty() ? 0 : 1);
  for (long tick = 1; tick <= trace.ticks; ++tick) {
    std::size_t first = trace.chip->writes().size();
    player_tick(trace.module, &system_player_state);
    print_step(tick, first);
    trace.chip->clear();
    if (trace.out.size() > (1 << 20)) {
      std::fwrite(trace.out.data(), 1, trace.out.size(), stdout);
      trace.out.clear();
    }
  }
  pc::dos_terminate(0);
}

// clang-format off
const tools::CommandLineSyntax syntax = {
    .tool = "player-trace",
    .usage = "usage: player-trace [--ticks N] [MODULE]\n       player-trace --dump-module FILE\n",
    .help = "  N ticks after player_start (default 3000) of MODULE, a song module file (default: the\n"
            "  embedded song); --dump-module writes the embedded module's bytes to FILE\n",
    .options = {{.name = "--ticks", .value = "N",
                 .number = tools::NumberRange{.lowest = 0, .highest = 100'000'000, .whole = true}},
                {.name = "--dump-module", .value = "FILE", .once = true}},
    .arguments = {"MODULE"},
};
// clang-format on

}  // namespace

int main(int argc, char** argv) {
  std::vector<uint8_t> file_bytes;
  const tools::CommandLine line = tools::parse_command_line(syntax, argc, argv);
  if (line.parsed != tools::CommandLine::Parsed::run)
    return tools::answer_command_line(syntax, line);
  const char* module_path = line.argument(0);
  if (const char* dump_path = line.value("--dump-module")) {
    if (module_path)
      return tools::refuse_command_line(syntax,
                                        "--dump-module writes the embedded module, not MODULE");
    std::span<const uint8_t> song = embedded_song_module();
    std::ofstream out(dump_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(song.data()),
              static_cast<std::streamsize>(song.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "player-trace: cannot write %s\n", dump_path);
      return 2;
    }
    return 0;
  }
  trace.ticks = static_cast<long>(line.number("--ticks", default_ticks));

  if (module_path) {
    std::ifstream in(module_path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "player-trace: cannot read %s\n", module_path);
      return 2;
    }
    // Read one byte past the cap to tell a module of exactly 64 KiB from a bigger file.
    file_bytes.resize(max_module_bytes + 1);
    in.read(reinterpret_cast<char*>(file_bytes.data()),
            static_cast<std::streamsize>(file_bytes.size()));
    file_bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
      std::fprintf(stderr, "player-trace: cannot read %s\n", module_path);
      return 2;
    }
    if (file_bytes.size() > max_module_bytes) {
      std::fprintf(stderr, "player-trace: %s is larger than 64 KiB, too big for a song module\n",
                   module_path);
      return 2;
    }
    file_bytes.shrink_to_fit();
    trace.module = file_bytes;
  } else {
    trace.module = embedded_song_module();
  }

  pc::HeadlessMachine machine;
  pc::RecordingChip chip;
  machine.attach_sound_chip(&chip);
  machine.set_time_limit(~pc::MachineTime{0});
  trace.chip = &chip;
  machine.run(play);
  std::fwrite(trace.out.data(), 1, trace.out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
