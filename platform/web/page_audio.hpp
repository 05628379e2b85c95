// The page's sound card: our YM3812 behind the machine's ports, its samples into the project's
// audio feed, which holds them a steady latency behind against the audio clock. The page's
// audio device (an AudioWorklet, or a ScriptProcessor where no worklet runs) asks for a block
// of 1,024 samples whenever it has played one, as SDL's callback does, and gets it from fill().
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/audio/audio_feed.hpp"
#include "platform/machine.hpp"
#include "platform/opl2/emulated_chip.hpp"

namespace pc::web {

class PageAudioChip : public SoundChip {
 public:
  PageAudioChip();

  void write(uint8_t reg, uint8_t value, MachineTime when) override;
  uint8_t read_status(MachineTime when) override;
  void advance_to(MachineTime when) override;
  // How far the machine runs ahead of the real clock from now on.
  void set_lead(int64_t nanoseconds) { feed_.set_lead(nanoseconds); }

  // The device's next block: `count` samples (at most a block), played a steady latency
  // behind the machine.
  std::span<const int16_t> fill(std::size_t count);

  const AudioFeed& feed() const { return feed_; }

 private:
  EmulatedChip& emulation(MachineTime when);

  AudioFeed feed_;
  std::optional<EmulatedChip> chip_;
  std::array<int16_t, AudioFeed::callback_samples> block_{};
};

}  // namespace pc::web
