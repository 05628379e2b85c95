// Failures of FFmpeg's libraries while a video is made or read, as one exception that says
// which step failed and FFmpeg's own words for why.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace video {

struct VideoError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws VideoError("`what`: FFmpeg's message") when `result` is an FFmpeg error (below 0);
// returns `result` otherwise.
int check_av(int result, std::string_view what);

[[noreturn]] void fail(std::string_view what);

// FFmpeg's libraries log every encoder's settings and statistics to standard error; from here
// on only their errors appear.
void log_only_ffmpeg_errors();

}  // namespace video
