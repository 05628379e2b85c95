// Settings into FFmpeg's dictionaries.
#include "tools/video/ffmpeg_options.hpp"

#include <string>

extern "C" {
#include <libavutil/dict.h>
}

namespace video {

// Makes null-terminated copies for av_dict_set; a repeated key replaces the earlier value, and no
// options give a null dictionary.
AVDictionary* dictionary_of(std::span<const Option> options) {
  AVDictionary* dictionary = nullptr;
  for (const Option& option : options) {
    av_dict_set(&dictionary, std::string(option.key).c_str(), std::string(option.value).c_str(), 0);
  }
  return dictionary;
}

}  // namespace video
