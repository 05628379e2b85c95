// The headless machine itself: the current directory during and after a run, the temporary
// directory's lifetime, the time limit that keeps an endless program from hanging a test, and
// frames handed on as they come rather than kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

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
  // clang-format off
  const Program endless[] = {
      [] { for (;;) pc::port_in(0x3DA); },  // polls, so the machine waits
      [] { for (;;) pc::port_in(0x61); },   // never waits: stopped as its frames come
  };
  // clang-format on
  for (Program program : endless) {
    pc::HeadlessMachine machine;
    machine.set_time_limit(2 * pc::crystal_hz);
    EXPECT_THROW(machine.run(program), std::runtime_error);
    EXPECT_LE(machine.now(), 2 * pc::crystal_hz + pc::crystal_hz / 50);
    EXPECT_GE(machine.frames().size(), 140u);
    EXPECT_EQ(pc::current_machine_if_any(), nullptr);
  }
}

// Writes a count into text memory at each retrace for a second, so that frames differ.
void counting_program() {
  for (uint8_t count = 0; pc::current_machine().now() < pc::crystal_hz; ++count) {
    pc::text_memory()[0] = count;
    while ((pc::port_in(0x3DA) & 0x08) == 0) {
    }
    while ((pc::port_in(0x3DA) & 0x08) != 0) {
    }
  }
  pc::dos_terminate(0);
}

TEST(HeadlessMachine, FramesSentToAFunctionComeAsTheLogWouldHoldThemAndAreNotKept) {
  pc::HeadlessMachine keeping;
  keeping.run(counting_program);
  pc::HeadlessMachine sending;
  std::vector<pc::Frame> sent;
  sending.send_frames_to([&sent](const pc::Frame& frame) { sent.push_back(frame); });
  sending.run(counting_program);

  EXPECT_TRUE(sending.frames().empty());
  const std::vector<pc::Frame>& kept = keeping.frames();
  ASSERT_GE(kept.size(), 70u);
  ASSERT_EQ(sent.size(), kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(sent[i].number, kept[i].number) << i;
    EXPECT_EQ(sent[i].time, kept[i].time) << i;
    EXPECT_EQ(sent[i].cells, kept[i].cells) << i;
  }
  EXPECT_NE(kept[10].cells[0], kept[11].cells[0]) << "the frames do not differ";
}

}  // namespace
