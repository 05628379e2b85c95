// Sound through the default audio device (SDL2): the machine's sound card with our YM3812
// emulation behind it, its samples played a fixed latency (about 80 ms) behind the machine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine.hpp"

namespace pc {

// The sound card's chip with the device behind it.
class AudioChip : public SoundChip {
 public:
  // How far the machine runs ahead of the real clock from now on (0 when it keeps to it): the
  // samples it renders next are that much early, which the latency control allows for.
  virtual void set_lead(int64_t nanoseconds) = 0;
};

// Opens the default audio device for 16-bit mono at the chip's 49,716 Hz (SDL converts to the
// device's own rate). Returns nullptr when there is no audio device: the machine then has no
// sound card and the program runs silently; `reason`, if given, then holds SDL's account of
// why. Attach the result to the machine and destroy it after the run; destroying it stops
// the device.
std::unique_ptr<AudioChip> open_audio_chip(std::string* reason = nullptr);

}  // namespace pc
