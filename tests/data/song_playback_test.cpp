// The embedded song played by our player on the headless machine, tick by tick, with a
// recording chip: it sounds on every channel from its first row, and its second time round
// leaves the chip's registers exactly as the first did after every tick, so the loop back to
// the top is seamless.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "data/song/embedded_song.hpp"
#include "platform/headless.hpp"
#include "platform/pc.hpp"
#include "platform/recording_chip.hpp"
#include "player/player.hpp"
#include "player/player_state.hpp"

namespace {

// Five patterns of 64 rows at speed 6.
constexpr int ticks_per_loop = 5 * 64 * 6;
// player_start leaves six ticks to the first row; its row tick is the sixth call.
constexpr int first_row_tick = 5;
constexpr int ticks_to_play = first_row_tick + 2 * ticks_per_loop + 64 * 6;

struct Write {
  uint8_t reg, value;
  bool operator==(const Write&) const = default;
};

using Registers = std::array<uint8_t, 256>;

// For every tick played: what it wrote to the chip, and the chip's registers after it.
std::vector<std::vector<Write>> tick_writes;
std::vector<Registers> tick_registers;
pc::RecordingChip* recording = nullptr;
PlayerState song_state{};

void play_song_by_ticks() {
  player_start(embedded_song_module(), &song_state, 1);
  Registers registers{};
  for (const auto& w : recording->writes()) registers[w.reg] = w.value;
  for (int tick = 0; tick < ticks_to_play; ++tick) {
    const std::size_t before = recording->writes().size();
    player_tick(embedded_song_module(), &song_state);
    std::vector<Write>& writes = tick_writes.emplace_back();
    for (std::size_t k = before; k < recording->writes().size(); ++k) {
      writes.push_back({recording->writes()[k].reg, recording->writes()[k].value});
      registers[writes.back().reg] = writes.back().value;
    }
    tick_registers.push_back(registers);
  }
  player_stop();
  pc::dos_terminate(0);
}

void play_once() {
  static bool played = false;
  if (!played) {
    played = true;
    pc::HeadlessMachine machine;
    pc::RecordingChip chip;
    recording = &chip;
    machine.attach_sound_chip(&chip);
    machine.run(play_song_by_ticks);
    recording = nullptr;
  }
}

const std::vector<std::vector<Write>>& played_ticks() {
  play_once();
  return tick_writes;
}

const std::vector<Registers>& registers_after_ticks() {
  play_once();
  return tick_registers;
}

std::set<int> channels_keyed_on(const std::vector<Write>& writes) {
  std::set<int> channels;
  for (const Write& w : writes)
    if (w.reg >= 0xB0 && w.reg <= 0xB8 && (w.value & 0x20)) channels.insert(w.reg - 0xB0);
  return channels;
}

TEST(SongPlayback, EveryChannelStartsOnTheFirstRow) {
  const auto& ticks = played_ticks();
  ASSERT_EQ(ticks.size(), static_cast<std::size_t>(ticks_to_play));
  for (int tick = 0; tick < first_row_tick; ++tick)
    EXPECT_TRUE(ticks[tick].empty()) << "tick " << tick << " comes before the first row";
  EXPECT_EQ(channels_keyed_on(ticks[first_row_tick]), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(SongPlayback, SecondLoopLeavesTheChipExactlyAsTheFirst) {
  // Compared as register contents after each tick: a set-volume that runs before its own
  // note loads the instrument writes a level that the note overwrites within the same tick,
  // and that passing value depends on what the channel played before.
  const auto& registers = registers_after_ticks();
  ASSERT_EQ(registers.size(), static_cast<std::size_t>(ticks_to_play));
  int differing = 0;
  for (int tick = first_row_tick; tick < first_row_tick + ticks_per_loop; ++tick) {
    if (registers[tick] != registers[tick + ticks_per_loop] && ++differing <= 5) {
      ADD_FAILURE() << "tick " << tick - first_row_tick << " of the loop (row "
                    << (tick - first_row_tick) / 6 << ") differs the second time round";
    }
  }
  EXPECT_EQ(differing, 0);
  // And the song does not repeat any sooner: each pattern's first row leaves the chip in
  // another state than the first pattern's.
  for (int pattern = 1; pattern < 5; ++pattern)
    EXPECT_NE(registers[first_row_tick], registers[first_row_tick + pattern * 64 * 6])
        << "pattern " << pattern;
}

}  // namespace
