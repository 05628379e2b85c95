// The built program on a pseudo-terminal of the test's own, the test playing the terminal:
// it reads what the program sends (or stops reading, as a stuck terminal does), answers its
// queries as a given terminal would, types bytes, and sends signals. Standard error goes to
// a file, so that the lines after the run can be read apart from the screen.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/read_file.hpp"

namespace pc::terminal {

class PtyProgram {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `program` in `directory` with `environment` set on top of the test's own (an
  // empty value removes the variable) and TERM=xterm, on a terminal of `columns` x `rows`.
  // `typed_first` is typed before the program starts, as keys a person types while it loads.
  PtyProgram(const std::string& program, const std::filesystem::path& directory,
             const std::map<std::string, std::string>& environment,
             const std::string& typed_first = "", int columns = 100, int rows = 30)
      : stderr_path_(directory / "stderr") {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    int go[2];
    if (pipe(go) != 0) return;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      close(go[1]);
      char byte;
      if (read(go[0], &byte, 1) != 1) _exit(126);  // the keys are typed

      if (chdir(directory.c_str()) != 0) _exit(126);
      const int err = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      setenv("TERM", "xterm", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      for (const auto& [name, value] : environment) {
        if (value.empty())
          unsetenv(name.c_str());
        else
          setenv(name.c_str(), value.c_str(), 1);
      }
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(go[0]);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (pid_ > 0) type(typed_first);
    (void)!write(go[1], "", 1);
    close(go[1]);
  }
  ~PtyProgram() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  bool started() const { return pid_ > 0 && master_ >= 0; }
  pid_t pid() const { return pid_; }

  // The terminal's answers: each time the program's output holds `query` (counted once per
  // time it is sent), `answer` is typed back at once.
  void answer(std::string query, std::string reply) {
    answers_.push_back({std::move(query), std::move(reply), 0});
  }

  // Types `bytes` at the program.
  void type(const std::string& bytes) const {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0)
        done += static_cast<std::size_t>(n);
      else
        poll_for(POLLOUT, 10);
    }
  }

  // Reads and answers until `done(output)` holds or `limit` has passed; false on the limit.
  bool read_until(const std::function<bool(const std::string&)>& done,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(10'000)) {
    const Clock::time_point end = Clock::now() + limit;
    for (;;) {
      if (done(output_)) return true;
      if (Clock::now() >= end) return false;
      if (hung_up_) {
        poll(nullptr, 0, 10);
      } else if (poll_for(POLLIN, 20)) {
        char buffer[65536];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0)
          output_.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
          hung_up_ = true;  // the program closed it
        answer_queries();
      }
      if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    }
  }
  bool read_until_text(const std::string& text) {
    return read_until([&](const std::string& out) { return out.find(text) != std::string::npos; });
  }
  // Reads until the program has ended (and its output is drained); false if it has not
  // ended within `limit`.
  bool read_until_exit(std::chrono::milliseconds limit = std::chrono::milliseconds(10'000)) {
    return read_until([&](const std::string&) { return exited_; }, limit);
  }
  // Waits for the program to end without reading anything.
  bool wait_for_exit_unread(std::chrono::milliseconds limit) {
    const Clock::time_point end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) return exited_ = true;
      poll(nullptr, 0, 10);
    }
    return false;
  }

  const std::string& output() const { return output_; }
  std::string standard_error() const { return test_support::read_file(stderr_path_); }
  int status() const { return status_; }
  bool exited() const { return exited_; }

  // The terminal's modes as the program left them (the pty's own line discipline).
  termios modes() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
  }

 private:
  struct Answer {
    std::string query, reply;
    std::size_t searched;  // how far the output was searched for it
  };

  bool poll_for(short events, int milliseconds) const {
    pollfd p{master_, events, 0};
    return poll(&p, 1, milliseconds) > 0;
  }

  void answer_queries() {
    for (Answer& a : answers_) {
      for (;;) {
        const std::size_t at = output_.find(a.query, a.searched);
        if (at == std::string::npos) {
          a.searched = output_.size() >= a.query.size() ? output_.size() - a.query.size() + 1 : 0;
          break;
        }
        a.searched = at + a.query.size();
        type(a.reply);
      }
    }
  }

  std::filesystem::path stderr_path_;
  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
  bool hung_up_ = false;
  std::string output_;
  std::vector<Answer> answers_;
};

}  // namespace pc::terminal
