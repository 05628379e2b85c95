// The song built into the program: its instruments and pattern grids packed into one
// SongModule at compile time and kept in static data, where the player reads it in place.
#include "data/song/embedded_song.hpp"

#include <array>

#include "data/song/song_instruments.hpp"
#include "data/song/song_packer.hpp"
#include "data/song/song_patterns.hpp"

namespace {

// Each pattern is played once, in order; after the last the song starts again at the first.
constexpr std::array<uint8_t, 5> song_order{0, 1, 2, 3, 4};

constexpr song::SongSource song_source{song::song_instruments, song::song_patterns, song_order};

constexpr auto song_module = song::pack_module<song::packed_size(song_source)>(song_source);

}  // namespace

std::span<const uint8_t> embedded_song_module() { return song_module; }
