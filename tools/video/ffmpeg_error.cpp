// FFmpeg error codes in words.
#include "tools/video/ffmpeg_error.hpp"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace video {

// Turns a negative FFmpeg result into a VideoError joining the caller's words to av_strerror's
// text; other results pass through, so a call can be wrapped in place.
int check_av(int result, std::string_view what) {
  if (result >= 0) return result;
  char message[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(result, message, sizeof message);
  throw VideoError(std::string(what) + ": " + message);
}

void fail(std::string_view what) { throw VideoError(std::string(what)); }

void log_only_ffmpeg_errors() { av_log_set_level(AV_LOG_ERROR); }

}  // namespace video
