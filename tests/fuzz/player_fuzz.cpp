// libFuzzer target for the player: every input is played as a SongModule in mode 1 for a few
// hundred ticks. Built with AddressSanitizer and UndefinedBehaviorSanitizer, it shows that no
// byte image makes the player read outside the module or write outside its state.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/machine.hpp"
#include "platform/recording_chip.hpp"
#include "player/player.hpp"
#include "player/player_state.hpp"

namespace {

constexpr int ticks_per_input = 400;

// A host on a virtual clock that keeps nothing: the player never waits, and no frame is
// looked at.
class QuietHost : public pc::Host {
 public:
  pc::MachineTime wait_until(pc::MachineTime deadline, bool) override { return deadline; }
  void present(const pc::Frame&) override {}
};

std::span<const uint8_t> input;
std::unique_ptr<PlayerState> state;

void play_input() {
  player_start(input, state.get(), 1);
  for (int t = 0; t < ticks_per_input; ++t) player_tick(input, state.get());
  pc::dos_terminate(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietHost host;
  static pc::Machine machine(host);
  static pc::RecordingChip chip;
  static bool attached = (machine.attach_sound_chip(&chip), true);
  (void)attached;
  chip.clear();
  // The player variables as at program start, and a fresh state on the heap so that the
  // sanitizer guards its bounds.
  restore_player_variables();
  input = std::span<const uint8_t>(data, size);
  state = std::make_unique<PlayerState>();
  machine.run(play_input);
  state.reset();
  return 0;
}
