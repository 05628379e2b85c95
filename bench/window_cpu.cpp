// How much the window front end costs: runs the built quarnapp --window on an X server of its
// own (Xvfb, software renderer) with SDL's dummy audio driver, so that the sound card is
// there and the chip emulation plays the music to nowhere, and reports the program's CPU time
// (all its threads) per second of run while the logo comes in, while a person types into the
// first field (xdotool, a key every 150 ms: a name typed and rubbed out again), while it
// waits there, and over the whole run. The X server's own time for drawing is shown beside it.
//
//   bench-window-cpu [--binary PATH] [--typing SECONDS] [--idle SECONDS] [--renderer NAME]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/process_cpu.hpp"
#include "tools/common/xvfb.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// CPU time of a process so far, all threads (0 once it cannot be read).
double cpu_seconds(pid_t pid) { return process_cpu_seconds(pid).value_or(0); }

struct Phase {
  const char* label;
  double seconds;
  const char* goal;
  bool typing = false;
};

// Types into the window at a person's pace until stopped: a name into the first field and
// out again with Backspace, a key every 150 ms. Its own process group, so that stopping it
// stops the xdotool it runs as well.
pid_t start_typing(const std::string& display) {
  const pid_t typist = fork();
  if (typist == 0) {
    setpgid(0, 0);
    setenv("DISPLAY", display.c_str(), 1);
    execl("/bin/sh", "sh", "-c",
          "w=$(xdotool search --sync --name 'Quarn Application Generator' | head -n 1) && "
          "xdotool windowfocus --sync \"$w\" && "
          "while :; do xdotool type --delay 150 Nightjar && "
          "xdotool key --delay 150 BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace "
          "BackSpace "
          "BackSpace || exit 1; done",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  if (typist > 0) setpgid(typist, typist);
  return typist;
}

void stop_typing(pid_t typist) {
  if (typist <= 0) return;
  kill(-typist, SIGTERM);
  waitpid(typist, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary = QUARN_BINARY_DIR "/quarnapp";
  std::string renderer = "software";
  double idle_seconds = 10, typing_seconds = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--binary" && i + 1 < argc)
      binary = argv[++i];
    else if (a == "--idle" && i + 1 < argc)
      idle_seconds = std::atof(argv[++i]);
    else if (a == "--typing" && i + 1 < argc)
      typing_seconds = std::atof(argv[++i]);
    else if (a == "--renderer" && i + 1 < argc)
      renderer = argv[++i];
    else {
      std::puts(
          "usage: bench-window-cpu [--binary PATH] [--typing SECONDS] [--idle SECONDS] [--renderer "
          "NAME]");
      return a == "--help" ? 0 : 2;
    }
  }
  if (access(binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "bench-window-cpu: %s is not built\n", binary.c_str());
    return 1;
  }
  std::string display;
  const pid_t xvfb = tools::start_xvfb("1600x900x24", display);
  if (xvfb < 0) {
    std::fprintf(stderr, "bench-window-cpu: Xvfb did not start (apt-get install xvfb)\n");
    return 1;
  }
  char directory_template[] = "/tmp/quarn-window-run-XXXXXX";
  const std::string directory =
      mkdtemp(directory_template) != nullptr ? directory_template : "/tmp";

  const pid_t program = fork();
  if (program == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_RENDER_DRIVER", renderer.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(binary.c_str(), binary.c_str(), "--window", static_cast<char*>(nullptr));
    _exit(127);
  }

  // The logo and the first screen are in after about two seconds; from then on the program
  // waits in the first field with the music playing.
  // clang-format off
  const Phase phases[] = {
      {"start, logo slide-in, first screen's reveal", 2.5, "(no goal)"},
      {"typing into the first field, a key every 150 ms", typing_seconds, "(goal < 3%)", true},
      {"waiting at the first field, music playing", idle_seconds, "(goal < 2%)"},
  };
  // clang-format on
  std::printf(
      "quarnapp --window on Xvfb 1600x900 (a 1440x800 window), SDL renderer %s, SDL audio driver "
      "dummy\n",
      renderer.c_str());
  std::printf("%-48s %8s %9s %8s %12s\n", "phase", "seconds", "cpu ms", "cpu %", "Xvfb cpu %");
  bool ended = false;
  double run_cpu = 0, run_x = 0, run_seconds = 0;
  for (const Phase& phase : phases) {
    if (phase.seconds <= 0) continue;
    const pid_t typist = phase.typing ? start_typing(display) : 0;
    const auto begin = Clock::now();
    const double cpu_before = cpu_seconds(program), x_before = cpu_seconds(xvfb);
    std::this_thread::sleep_for(std::chrono::duration<double>(phase.seconds));
    const double cpu = cpu_seconds(program) - cpu_before, x = cpu_seconds(xvfb) - x_before;
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    stop_typing(typist);
    run_cpu += cpu;
    run_x += x;
    run_seconds += seconds;
    if (waitpid(program, nullptr, WNOHANG) == program) {
      std::fprintf(stderr, "bench-window-cpu: the program ended early\n");
      ended = true;
      break;
    }
    std::printf("%-48s %8.2f %9.1f %7.2f%% %11.2f%%  %s\n", phase.label, seconds, cpu * 1e3,
                100 * cpu / seconds, 100 * x / seconds, phase.goal);
  }
  if (!ended) {
    std::printf("%-48s %8.2f %9.1f %7.2f%% %11.2f%%  %s\n", "the whole run", run_seconds,
                run_cpu * 1e3, 100 * run_cpu / run_seconds, 100 * run_x / run_seconds,
                "(goal < 2%)");
    kill(program, SIGTERM);
    waitpid(program, nullptr, 0);
  }
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  if (directory != "/tmp") fs::remove_all(directory);
  return ended ? 1 : 0;
}
