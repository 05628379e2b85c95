// Test support for driving the built program in a real terminal: shell helpers and a tmux
// server of the test's own (its own socket and a temporary directory), removed when the test
// ends. Each check polls against a deadline instead of sleeping a fixed time.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/read_file.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/wait_for.hpp"

namespace test_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline bool have_tmux() { return on_path("tmux"); }

// A tmux server of our own with a temporary directory; `name` tells the tests apart.
class TmuxServer {
 public:
  explicit TmuxServer(const std::string& name) {
    static int count = 0;
    socket_ = "quarn-" + name + "-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    directory_ = fs::temp_directory_path() / socket_;
    fs::create_directories(directory_);
  }
  ~TmuxServer() {
    tmux("kill-server");
    // The server leaves its socket behind.
    std::error_code ignored;
    if (!socket_path_.empty()) fs::remove(socket_path_, ignored);
    fs::remove_all(directory_, ignored);
  }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  std::string tmux(const std::string& arguments) const {
    return run("env -u TMUX tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
  }
  // Starts the one session, `session`, running `command`, with no status line.
  void start_session(const std::string& session, int columns, int rows,
                     const std::string& command) {
    tmux("-f /dev/null new-session -d -s " + session + " -x " + std::to_string(columns) + " -y " +
         std::to_string(rows) + " -c " + quoted(directory_.string()) + " " + quoted(command));
    tmux("set-option -t " + session + " status off");
    socket_path_ = tmux("display-message -p -t " + session + " '#{socket_path}'");
    if (!socket_path_.empty() && socket_path_.back() == '\n') socket_path_.pop_back();
  }
  const fs::path& directory() const { return directory_; }

 private:
  std::string socket_;
  std::string socket_path_;
  fs::path directory_;
};

}  // namespace test_support
