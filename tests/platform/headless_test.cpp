// The headless machine itself: the current directory during and after a run, the temporary
// directory's lifetime, and the time limit that keeps an endless program from hanging a test.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "platform/headless.hpp"
#include "platform/pc.hpp"

namespace {

std::filesystem::path seen_during_run;

TEST(HeadlessMachine, RunsInItsOwnDirectoryAndRestoresTheOldOne) {
  const auto before = std::filesystem::current_path();
  std::filesystem::path directory;
  {
    pc::HeadlessMachine machine;
    directory = machine.directory();
    EXPECT_EQ(machine.run([] {
      seen_during_run = std::filesystem::current_path();
      pc::dos_terminate(5);
    }),
              5);
    EXPECT_EQ(seen_during_run, std::filesystem::canonical(directory));
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_TRUE(std::filesystem::is_directory(directory));
  }
  EXPECT_FALSE(std::filesystem::exists(directory));
}

TEST(HeadlessMachine, AnEndlessProgramThrowsAtTheTimeLimitAndTheMachineIsReleased) {
  using Program = void (*)();
  const Program endless[] = {
      [] { for (;;) pc::port_in(0x3DA); },  // polls, so the machine waits
      [] { for (;;) pc::port_in(0x61); },   // never waits: stopped as its frames come
  };
  for (Program program : endless) {
    pc::HeadlessMachine machine;
    machine.set_time_limit(2 * pc::crystal_hz);
    EXPECT_THROW(machine.run(program), std::runtime_error);
    EXPECT_LE(machine.now(), 2 * pc::crystal_hz + pc::crystal_hz / 50);
    EXPECT_GE(machine.frames().size(), 140u);
    EXPECT_EQ(pc::current_machine_if_any(), nullptr);
  }
}

}  // namespace
