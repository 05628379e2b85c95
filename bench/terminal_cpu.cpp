// How much the terminal front end costs: runs the built quarnapp on the real clock in a
// pseudo-terminal, plays the terminal's part (answers its queries, types scripted keys) and
// reports the program's CPU time (all its threads) per second of run in each phase of the
// script, and the bytes it sent next to what repainting every frame in full would have sent.
//
//   bench-terminal-cpu [--binary PATH] [--sync] [--kitty] [--truecolor] [--audio-driver NAME]
//                      [STEP...]
//     --sync, --kitty       answer the front end's queries as a terminal with those features
//     --audio-driver NAME   SDL_AUDIODRIVER for the program ("dummy" plays to no device, so
//                           the chip emulation runs as with sound)
//     run:SECONDS:LABEL     measure for SECONDS (the program animates by itself)
//     idle:SECONDS:LABEL    the same, for a phase in which the program waits for a key
//     until:TEXT:LABEL      measure until the program's output contains TEXT (30 s at most)
//     exit:LABEL            measure until the program ends
//     keys:TEXT             type TEXT, one key every 20 ms (\r \n \e \t and \\ understood)
//     paste:TEXT            paste TEXT at once, bracketed
// Without steps, a whole applicant's run: the logo, a wait in the first field, both screens
// pasted, a wait at the closing screen, a key, the scroll-out and the exit.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_cpu.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Step {
  std::string kind, argument, label;
};

struct Phase {
  std::string label;
  bool waiting_for_key = false;
  bool until_end = false;  // the program ended within it
  double seconds = 0, cpu_seconds = 0;
  uint64_t bytes = 0;
};

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 'e' ? '\x1b' : c == 't' ? '\t' : c;
  }
  return out;
}

class Session {
 public:
  Session(const std::string& binary, const std::string& stats_path, const std::string& directory,
          bool truecolor, const std::string& audio_driver) {
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 30;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) {
      std::perror("forkpty");
      std::exit(1);
    }
    if (pid_ == 0) {
      // The scripted applicant's file goes into a directory of the run's own.
      if (chdir(directory.c_str()) != 0) _exit(127);
      setenv("QUARN_TERMINAL_STATS", stats_path.c_str(), 1);
      setenv("TERM", "xterm-256color", 1);
      if (truecolor)
        setenv("COLORTERM", "truecolor", 1);
      else
        unsetenv("COLORTERM");
      if (!audio_driver.empty()) setenv("SDL_AUDIODRIVER", audio_driver.c_str(), 1);
      execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      std::perror("exec");
      _exit(127);
    }
    start_ = Clock::now();
  }

  // Reads what the program sends until `until`, answering its queries. Stops early when
  // `text` appears (if given) or the program ends. Returns true if `text` appeared.
  bool pump(Clock::time_point until, const std::string& text = "") {
    while (!ended_) {
      if (!text.empty() && output_.find(text, search_from_) != std::string::npos) return true;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[65536];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        ended_ = true;
        break;
      }
      bytes_ += static_cast<uint64_t>(n);
      output_.append(buffer, static_cast<std::size_t>(n));
      answer_queries();
      // Keep the search window bounded; texts looked for are short.
      if (output_.size() > (1u << 20)) {
        output_.erase(0, output_.size() - 4096);
        query_scan_ = search_from_ = 0;
      }
    }
    return !text.empty() && output_.find(text, search_from_) != std::string::npos;
  }

  void send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  // CPU time of the program so far, every thread counted. Nothing once the program has ended;
  // its last figure then comes from wait4.
  std::optional<double> cpu_seconds() const {
    return ended_ ? std::nullopt : process_cpu_seconds(pid_);
  }

  int finish(rusage& usage) {
    int status = 0;
    if (!ended_) kill(pid_, SIGTERM);
    while (read(master_, nullptr, 0) > 0) {
    }
    wait4(pid_, &status, 0, &usage);
    close(master_);
    return status;
  }

  void mark_search() { search_from_ = output_.size(); }
  bool ended() const { return ended_; }
  uint64_t bytes() const { return bytes_; }

  bool kitty = false, sync = false;

 private:
  void answer_queries() {
    // The front end asks at start: kitty flags, mode 2026, then device attributes; with the
    // kitty protocol it pushes its flags and asks again which ones the terminal took.
    const std::size_t at = output_.find("\x1b[c", query_scan_);
    if (at == std::string::npos) {
      query_scan_ = output_.size() > 3 ? output_.size() - 3 : 0;
      return;
    }
    query_scan_ = at + 3;
    std::string reply;
    if (kitty) {
      const std::size_t push = output_.rfind("\x1b[>", at);
      const std::size_t end = push == std::string::npos ? push : output_.find('u', push);
      reply += end == std::string::npos ? std::string("\x1b[?0u")
                                        : "\x1b[?" + output_.substr(push + 3, end - push - 3) + "u";
    }
    if (sync) reply += "\x1b[?2026;2$y";
    reply += "\x1b[?62;22c";
    send(reply);
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool ended_ = false;
  uint64_t bytes_ = 0;
  std::string output_;
  std::size_t query_scan_ = 0, search_from_ = 0;
  Clock::time_point start_;
};

std::vector<Step> default_script() {
  const char* answers[] = {"Nightjar",
                           "NJ",
                           "Nina Jarvinen",
                           "19",
                           "Oulu, Finland",
                           "nj@example.net",
                           "Dark Hall",
                           "+358 555 0199",
                           "",
                           "none",
                           "Fluxus, Polar",
                           "six years",
                           "a week",
                           "two days",
                           "four or five",
                           "Deluxe Paint IIe",
                           "320x200x256",
                           "logos",
                           "Quarn",
                           "the ones with lines",
                           "#amiga"};
  std::string paste;
  for (const char* a : answers) paste += std::string(a) + "\\r";
  return {
      {"run", "1.5", "logo slide-in and the first screen's reveal"},
      {"idle", "3", "waiting for a key in the first field"},
      {"paste", paste, ""},
      {"until", "E-Mail", "typing, erasing and revealing both screens"},
      {"run", "1", "the closing screen's reveal"},
      {"idle", "3", "waiting for a key on the closing screen"},
      {"keys", "x", ""},
      {"exit", "", "scroll-out and exit sequence"},
  };
}

Step parse_step(const std::string& text) {
  Step step;
  const std::size_t colon = text.find(':');
  step.kind = text.substr(0, colon);
  std::string rest = colon == std::string::npos ? "" : text.substr(colon + 1);
  if (step.kind == "keys" || step.kind == "paste") {
    step.argument = rest;
    return step;
  }
  if (step.kind == "exit") {
    step.label = rest;
    return step;
  }
  const std::size_t second = rest.find(':');
  step.argument = rest.substr(0, second);
  step.label = second == std::string::npos ? step.kind : rest.substr(second + 1);
  return step;
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary = QUARN_BINARY_DIR "/quarnapp";
  bool sync = false, kitty = false, truecolor = false;
  std::string audio_driver;
  std::vector<Step> script;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--binary" && i + 1 < argc)
      binary = argv[++i];
    else if (a == "--sync")
      sync = true;
    else if (a == "--kitty")
      kitty = true;
    else if (a == "--truecolor")
      truecolor = true;
    else if (a == "--audio-driver" && i + 1 < argc)
      audio_driver = argv[++i];
    else if (a == "--help") {
      std::puts(
          "usage: bench-terminal-cpu [--binary PATH] [--sync] [--kitty] [--truecolor] "
          "[--audio-driver NAME] [STEP...]\n"
          "steps: run:S:LABEL idle:S:LABEL until:TEXT:LABEL exit:LABEL keys:TEXT paste:TEXT");
      return 0;
    } else
      script.push_back(parse_step(a));
  }
  if (script.empty()) script = default_script();
  if (access(binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "bench-terminal-cpu: %s is not built\n", binary.c_str());
    return 1;
  }

  char stats_template[] = "/tmp/quarn-terminal-stats-XXXXXX";
  const int stats_fd = mkstemp(stats_template);
  if (stats_fd >= 0) close(stats_fd);
  const std::string stats_path = stats_template;
  char directory_template[] = "/tmp/quarn-terminal-run-XXXXXX";
  const std::string directory =
      mkdtemp(directory_template) != nullptr ? directory_template : "/tmp";
  binary = std::filesystem::absolute(binary).string();

  Session session(binary, stats_path, directory, truecolor, audio_driver);
  session.kitty = kitty;
  session.sync = sync;
  std::vector<Phase> phases;
  const auto run_start = Clock::now();

  for (const Step& step : script) {
    if (step.kind == "keys") {
      for (char c : unescape(step.argument)) {
        session.send(std::string(1, c));
        session.pump(Clock::now() + std::chrono::milliseconds(20));
      }
      continue;
    }
    if (step.kind == "paste") {
      session.send("\x1b[200~" + unescape(step.argument) + "\x1b[201~");
      continue;
    }
    Phase phase;
    phase.label = step.label;
    phase.waiting_for_key = step.kind == "idle";
    const auto begin = Clock::now();
    const double cpu_before = session.cpu_seconds().value_or(0);
    const uint64_t bytes_before = session.bytes();
    if (step.kind == "run" || step.kind == "idle") {
      session.pump(begin + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(std::atof(step.argument.c_str()))));
    } else if (step.kind == "until") {
      session.mark_search();
      if (!session.pump(begin + std::chrono::seconds(30), step.argument))
        std::fprintf(stderr, "bench-terminal-cpu: \"%s\" did not appear\n", step.argument.c_str());
    } else if (step.kind == "exit") {
      session.pump(begin + std::chrono::seconds(30));
    } else {
      std::fprintf(stderr, "bench-terminal-cpu: unknown step %s\n", step.kind.c_str());
      continue;
    }
    phase.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    // A phase in which the program ended is completed from the whole run's figure below.
    const std::optional<double> cpu_after = session.cpu_seconds();
    phase.cpu_seconds = cpu_after ? *cpu_after - cpu_before : -cpu_before;
    phase.until_end = !cpu_after;
    phase.bytes = session.bytes() - bytes_before;
    phases.push_back(phase);
    if (session.ended() && step.kind != "exit") break;
  }

  rusage usage{};
  const int status = session.finish(usage);
  const double total_seconds = std::chrono::duration<double>(Clock::now() - run_start).count();
  const double total_cpu =
      static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  for (Phase& p : phases)
    if (p.until_end) p.cpu_seconds += total_cpu;

  std::printf("quarnapp in a 100x30 pseudo-terminal: %s colour%s%s%s%s\n",
              truecolor ? "24-bit" : "16", sync ? ", synchronized update" : "",
              kitty ? ", kitty keyboard" : "", audio_driver.empty() ? "" : ", SDL audio driver ",
              audio_driver.c_str());
  std::printf("%-48s %8s %9s %8s %10s\n", "phase", "seconds", "cpu ms", "cpu %", "bytes");
  for (const Phase& p : phases) {
    std::printf("%-48s %8.2f %9.1f %7.2f%% %10llu%s\n", p.label.c_str(), p.seconds,
                p.cpu_seconds * 1e3, p.seconds > 0 ? 100 * p.cpu_seconds / p.seconds : 0.0,
                static_cast<unsigned long long>(p.bytes),
                p.waiting_for_key ? "  (goal < 1%)" : "  (goal < 3%)");
  }
  std::printf("%-48s %8.2f %9.1f %7.2f%%  (getrusage of the child)\n", "whole run", total_seconds,
              total_cpu * 1e3, 100 * total_cpu / total_seconds);

  std::map<std::string, unsigned long long> stats;
  std::ifstream in(stats_path);
  std::string key;
  unsigned long long value;
  while (in >> key >> value) stats[key] = value;
  std::remove(stats_path.c_str());
  if (directory != "/tmp") std::filesystem::remove_all(directory);
  if (stats.count("frames")) {
    std::printf(
        "frames presented %llu; frame bytes sent %llu (%.1f a frame); repainting every frame in "
        "full: "
        "about %llu (%.0f a frame), %.1f times as much\n",
        stats["frames"], stats["bytes_sent"],
        static_cast<double>(stats["bytes_sent"]) / static_cast<double>(stats["frames"]),
        stats["full_repaint_bytes"],
        static_cast<double>(stats["full_repaint_bytes"]) / static_cast<double>(stats["frames"]),
        stats["bytes_sent"] ? static_cast<double>(stats["full_repaint_bytes"]) /
                                  static_cast<double>(stats["bytes_sent"])
                            : 0.0);
  }
  std::printf("all bytes from the program, setup and exit included: %llu; exit status %d\n",
              static_cast<unsigned long long>(session.bytes()),
              WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
  return 0;
}
