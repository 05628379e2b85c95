// How much memory the tools take: runs the built song-render and show-recording as a person
// would and reports the peak resident memory of each run (the kernel's high-water mark), so
// that a render of twenty minutes stands beside one of a minute, and a video of the first
// seconds beside the whole show and beside the longest show (every answer as long as its
// field, 78 s). A timed tool, not a Google Benchmark.
//
//   bench-tool-memory [--binary-dir DIR]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "screen/question_screens.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Run {
  const char* tool;
  std::vector<std::string> arguments;  // "@" stands for the run's directory's path
};

struct Measured {
  bool ok = false;
  double peak_megabytes = 0, seconds = 0;
};

// Runs the tool with its output thrown away and returns its peak resident memory.
Measured measure(const fs::path& tool, const std::vector<std::string>& arguments) {
  const auto begin = Clock::now();
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    std::vector<char*> argv = {const_cast<char*>(tool.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return {};
  return {.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0,
          .peak_megabytes = static_cast<double>(usage.ru_maxrss) / 1024,  // ru_maxrss is in KiB
          .seconds = std::chrono::duration<double>(Clock::now() - begin).count()};
}

}  // namespace

int main(int argc, char** argv) {
  fs::path binaries = QUARN_BINARY_DIR;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--binary-dir" && i + 1 < argc) {
      binaries = argv[++i];
    } else {
      std::puts("usage: bench-tool-memory [--binary-dir DIR]");
      return a == "--help" ? 0 : 2;
    }
  }
  char directory_template[] = "/tmp/quarn-tool-memory-XXXXXX";
  if (mkdtemp(directory_template) == nullptr) {
    std::perror("bench-tool-memory: mkdtemp");
    return 1;
  }
  const fs::path directory = directory_template;
  const fs::path longest_applicant = directory.string() + "-applicant.txt";
  {
    std::FILE* file = std::fopen(longest_applicant.c_str(), "w");
    if (file == nullptr) {
      std::perror("bench-tool-memory: the applicant file");
      return 1;
    }
    for (const FieldSpec& field : general_fields)
      std::fputs(std::string(field.maximum_length, 'W').append("\n").c_str(), file);
    for (const FieldSpec& field : artist_fields)
      std::fputs(std::string(field.maximum_length, 'W').append("\n").c_str(), file);
    std::fclose(file);
  }

  // clang-format off
  const Run runs[] = {
      {"song-render", {"--seconds", "60", "@/song.wav"}},
      {"song-render", {"--seconds", "1200", "@/song.wav"}},
      {"show-recording", {"@/show.gif"}},
      {"show-recording", {"@/show.webm", "--seconds", "10"}},
      {"show-recording", {"@/show.webm"}},
      {"show-recording", {"@/show.mkv"}},
      {"show-recording", {"@/show.mp4", "--seconds", "10"}},
      {"show-recording", {"@/show.mp4"}},
      {"show-recording", {"@/show.webm", "--applicant", "@-applicant.txt"}},
      {"show-recording", {"@/show.mp4", "--applicant", "@-applicant.txt"}},
  };
  // clang-format on
  std::printf("%-64s %9s %9s\n", "run", "peak MB", "seconds");
  bool all_ok = true;
  for (const Run& run : runs) {
    std::vector<std::string> arguments;
    std::string shown = run.tool;
    for (std::string a : run.arguments) {
      shown += " " + a;
      if (a.rfind('@', 0) == 0) a = directory.string() + a.substr(1);
      arguments.push_back(a);
    }
    const Measured m = measure(binaries / run.tool, arguments);
    all_ok = all_ok && m.ok;
    if (m.ok)
      std::printf("%-64s %9.1f %9.2f\n", shown.c_str(), m.peak_megabytes, m.seconds);
    else
      std::printf("%-64s %9s\n", shown.c_str(), "failed");
    for (const auto& entry : fs::directory_iterator(directory)) fs::remove_all(entry.path());
  }
  fs::remove_all(directory);
  fs::remove(longest_applicant);
  return all_ok ? 0 : 1;
}
