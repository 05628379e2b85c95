// The song built into the program: one SongModule byte image, placed in static data and
// played in place by the music player. The span carries the module's size.
#pragma once

#include <cstdint>
#include <span>

std::span<const uint8_t> embedded_song_module();
