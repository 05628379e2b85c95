// Starts Xvfb on a display of its own choosing (-displayfd), for the window's tests and its
// CPU benchmark. The caller stops it by its pid.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>

namespace tools {

// Returns Xvfb's pid and sets `display` (":N"), or -1 when it did not start within 10 s.
inline pid_t start_xvfb(const std::string& screen, std::string& display) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  std::string number;
  while (pid > 0 && poll(&p, 1, 10'000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  display = ":" + number;
  return number.empty() ? -1 : pid;
}

}  // namespace tools
