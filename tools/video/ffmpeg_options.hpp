// The encoder and muxer settings of a video format (video_format.hpp) handed to FFmpeg's
// libraries, which take them as a dictionary of key=value pairs.
#pragma once

#include <span>

#include "tools/video/video_format.hpp"

struct AVDictionary;

namespace video {

// A new dictionary holding `options`; the caller frees it with av_dict_free.
AVDictionary* dictionary_of(std::span<const Option> options);

}  // namespace video
