// A small stand-in SongModule (one pattern of nine empty tracks, no instruments) until the
// real song is packed; it has the real signature and version so readers can walk it.
#include "data/song/embedded_song.hpp"

#include <array>

namespace {

constexpr std::array<uint8_t, 1072 + 18 + 2 + 3> make_placeholder()
{
    std::array<uint8_t, 1072 + 18 + 2 + 3> m{};
    for (int i = 0; i < 26; ++i)
        for (int k = 0; k < 23; ++k)
            m[48 + 34 * i + k] = 0xFF;
    m[932] = 1;  // song_length
    m[933] = 0;  // last_pattern
    constexpr std::array<uint8_t, 10> signature{0x3C, 0x6F, 0xEF, 0x51, 0x55,
                                                0xEE, 0x52, 0x6F, 0x52, 0x11};
    for (int k = 0; k < 10; ++k)
        m[1062 + k] = signature[k];
    // pattern 0 names track 0 on every channel (table already zero)
    m[1090] = 1;  // track_count
    m[1092] = 0;  // track 0
    m[1093] = 0;
    m[1094] = 0xC0;  // 64 empty rows
    return m;
}

constexpr auto placeholder_module = make_placeholder();

}  // namespace

std::span<const uint8_t> embedded_song_module()
{
    return placeholder_module;
}
