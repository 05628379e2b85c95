// The SDL2 audio device behind the emulated sound card. SDL's callback thread takes samples
// from the feed; everything else runs on the machine thread.
#include "platform/audio/audio_output.hpp"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/audio/audio_feed.hpp"
#include "platform/opl2/emulated_chip.hpp"
#include "platform/opl2/opl2.hpp"

namespace pc {
namespace {

// Audio libraries print their complaints (no sound card, no server) on standard error, which
// is the terminal the program is drawn on. They are kept off it while the device is opened.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(::dup(2)) {
    int null = ::open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
    if (null >= 0) ::close(null);
  }
  ~QuietStandardError() {
    if (saved_ >= 0) {
      ::dup2(saved_, 2);
      ::close(saved_);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

void SDLCALL fill_callback(void* userdata, Uint8* stream, int length) {
  auto* feed = static_cast<AudioFeed*>(userdata);
  feed->fill(std::span<int16_t>(reinterpret_cast<int16_t*>(stream),
                                static_cast<std::size_t>(length) / sizeof(int16_t)));
}

class DeviceChip : public AudioChip {
 public:
  explicit DeviceChip(std::unique_ptr<AudioFeed> feed) : feed_(std::move(feed)) {}
  ~DeviceChip() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for a running callback
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    write_stats();
  }
  DeviceChip(const DeviceChip&) = delete;
  DeviceChip& operator=(const DeviceChip&) = delete;

  bool open() {
    SDL_AudioSpec want{}, have{};
    want.freq = opl2::sample_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = AudioFeed::callback_samples;
    want.callback = fill_callback;
    want.userdata = feed_.get();
    // No changes allowed: SDL converts our rate and format to the device's.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return false;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void write(uint8_t reg, uint8_t value, MachineTime when) override {
    emulation(when).write(reg, value, when);
  }
  uint8_t read_status(MachineTime when) override { return emulation(when).read_status(when); }
  void advance_to(MachineTime when) override { emulation(when).advance_to(when); }
  void set_lead(int64_t nanoseconds) override { feed_->set_lead(nanoseconds); }

 private:
  // The chip starts rendering at the first access, not at machine time 0, so a machine that
  // ran a while before its first sound does not pour that silence into the buffer at once.
  EmulatedChip& emulation(MachineTime when) {
    if (!chip_) {
      chip_.emplace(*feed_, when);
      first_sample_ = chip_->next_sample();
    }
    return *chip_;
  }

  // With QUARN_AUDIO_STATS=FILE the feed's counts go to FILE when the device is closed, for
  // tests that run the program with SDL's disk driver.
  void write_stats() const {
    const char* path = std::getenv("QUARN_AUDIO_STATS");
    if (path == nullptr || *path == '\0') return;
    if (std::FILE* f = std::fopen(path, "w")) {
      const AudioFeed::Counts& c = feed_->counts();
      std::fprintf(
          f,
          "rendered %llu\nplayed %llu\nsilent %llu\ndropped %llu\nrepeated %llu\n"
          "skipped %llu\ntrimmed %llu\nunderruns %llu\noverflowed %llu\n"
          "first_sample %llu\n",
          static_cast<unsigned long long>(chip_ ? chip_->next_sample() : 0),
          static_cast<unsigned long long>(c.played), static_cast<unsigned long long>(c.silent),
          static_cast<unsigned long long>(c.dropped), static_cast<unsigned long long>(c.repeated),
          static_cast<unsigned long long>(c.skipped), static_cast<unsigned long long>(c.trimmed),
          static_cast<unsigned long long>(c.underruns),
          static_cast<unsigned long long>(feed_->overflowed()),
          static_cast<unsigned long long>(first_sample_));
      std::fclose(f);
    }
  }

  std::unique_ptr<AudioFeed> feed_;
  std::optional<EmulatedChip> chip_;
  uint64_t first_sample_ = 0;
  SDL_AudioDeviceID device_ = 0;
};

}  // namespace

std::unique_ptr<AudioChip> open_audio_chip(std::string* reason) {
  QuietStandardError quiet;
  const auto no_device = [&]() -> std::unique_ptr<AudioChip> {
    if (reason != nullptr) {
      const char* sdl = SDL_GetError();
      *reason = sdl != nullptr && *sdl != '\0' ? sdl : "no audio device";
    }
    return nullptr;
  };
  // The front ends end the program on SIGINT and SIGTERM themselves, restoring the terminal;
  // SDL's own handlers would only queue a quit event that nobody reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return no_device();
  auto chip = std::make_unique<DeviceChip>(std::make_unique<AudioFeed>());
  if (!chip->open()) {
    std::unique_ptr<AudioChip> none = no_device();  // SDL's reason, before the subsystem quits
    chip.reset();
    return none;
  }
  return chip;
}

}  // namespace pc
