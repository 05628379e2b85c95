// Runs a shell command from a test and collects what it writes to standard output, with its
// wait status; quotes text for such a command line; tells whether a program is on PATH.
#pragma once

#include <cstdio>
#include <string>

namespace test_support {

// Quotes text for the shell.
inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command and returns its standard output (and its wait status, if asked: -1
// when the shell could not be started).
inline std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  if (status != nullptr) *status = -1;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int result = pclose(pipe);
  if (status != nullptr) *status = result;
  return out;
}

// Whether a program of that name is on PATH.
inline bool on_path(const std::string& program) {
  return run("command -v " + quoted(program) + " >/dev/null 2>&1 && echo yes") == "yes\n";
}

}  // namespace test_support
