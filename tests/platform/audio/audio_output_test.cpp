// Opening the audio device: no driver gives no sound card (nullptr) and no complaint on
// standard error; SDL's dummy driver gives a card that answers the probe as a chip does,
// takes rendered time while its device runs, and closes cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/audio/audio_output.hpp"

namespace {

#if !QUARN_AUDIO
TEST(AudioOutput, BuiltWithoutSdl) { GTEST_SKIP() << "built without SDL2: no audio device"; }
#else

TEST(AudioOutput, NoDeviceMeansNoSoundCard) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  testing::internal::CaptureStderr();
  std::string reason;
  auto chip = pc::open_audio_chip(&reason);
  std::string complaints = testing::internal::GetCapturedStderr();
  ::unsetenv("SDL_AUDIODRIVER");
  EXPECT_EQ(chip, nullptr);
  EXPECT_EQ(complaints, "");
  // SDL's own account, for the line the terminal front end prints after the run.
  EXPECT_NE(reason.find("no-such-driver"), std::string::npos) << reason;
}

TEST(AudioOutput, DummyDeviceAnswersTheProbe) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string reason;
  auto chip = pc::open_audio_chip(&reason);
  ::unsetenv("SDL_AUDIODRIVER");
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(reason, "");
  chip->write(0x02, 0x01, 0);
  EXPECT_EQ(chip->read_status(12) & 0x40, 0);
  for (pc::MachineTime t = 0; t < pc::crystal_hz / 2; t += pc::crystal_hz / 50)
    chip->advance_to(t);  // renders into the running device's buffer
  chip.reset();           // stops the device while its callback may be running
}

// A second open after a close works as the first (the subsystem is given back).
TEST(AudioOutput, OpensAgainAfterClose) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (int i = 0; i < 2; ++i) {
    auto chip = pc::open_audio_chip();
    EXPECT_NE(chip, nullptr) << "open number " << i + 1;
  }
  ::unsetenv("SDL_AUDIODRIVER");
}

#endif

}  // namespace
