// Polling against a deadline, for the tests that watch another process (a terminal, an X
// server, the built program): they never wait a fixed time to be safe.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

// Polls `condition` until it holds or `limit` passes; generous, since other work may load the
// machine.
inline bool wait_for(const std::function<bool()>& condition,
                     std::chrono::milliseconds limit = std::chrono::seconds(30),
                     std::chrono::milliseconds interval = std::chrono::milliseconds(50)) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < give_up) {
    if (condition()) return true;
    std::this_thread::sleep_for(interval);
  }
  return condition();
}

}  // namespace test_support
