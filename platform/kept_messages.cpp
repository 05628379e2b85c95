// Saying the kept messages: what the program printed on a screen that its exit sequence
// cleared straight after, and why the platform failed it.
#include "platform/kept_messages.hpp"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_files.hpp"

namespace pc {

void say_kept_messages(const Machine& machine) {
  const std::vector<std::string>& messages = machine.kept_messages();
  std::string why = machine.dos_files().failure();
  for (std::size_t i = 0; i < messages.size(); ++i) {
    std::string line = messages[i];
    while (!line.empty() && line.back() == '\n') line.pop_back();
    if (i + 1 == messages.size() && !why.empty()) line += " (" + std::exchange(why, "") + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  if (!why.empty()) std::fprintf(stderr, "quarnapp: %s\n", why.c_str());
}

}  // namespace pc
