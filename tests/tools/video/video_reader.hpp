// Reads a recording back through libavformat and libavcodec, as a player would: what its
// streams are, how long it lasts, chosen pictures as RGB and the whole sound as 48 kHz.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace video_test {

struct DecodedPicture {
  double time = 0;            // seconds, the frame's presentation time
  std::vector<uint8_t> rgb;   // width x height RGB triples
};

struct DecodedVideo {
  std::string video_codec, pixel_format, profile, audio_codec;
  int width = 0, height = 0, audio_rate = 0;
  double duration = 0;          // the container's, seconds, as a player shows it
  double end = 0;               // its start (below zero by the sound's pre-skip) plus duration
  int64_t pictures = 0;         // video packets
  std::vector<DecodedPicture> shown;  // the picture on screen at each asked time, in order
  std::vector<float> sound;     // decoded mono samples from the first one that is played
  double sound_start = 0;       // time of sound[0]
};

// `picture_times` (seconds, rising) are the moments whose pictures to decode; with none and
// `with_sound` false the file's packets are only counted, which is fast for a whole show.
DecodedVideo read_video(const std::filesystem::path& file, const std::vector<double>& picture_times,
                        bool with_sound);

// Resamples 48 kHz sound to the chip's rate, crystal / 288, as the recorder resampled it the
// other way.
std::vector<float> to_chip_rate(const std::vector<float>& sound_48k);

}  // namespace video_test
