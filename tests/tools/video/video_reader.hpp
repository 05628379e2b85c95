// Reads a recording back through libavformat and libavcodec, as a player would: what its
// streams are, how long it lasts, chosen pictures as RGB and the whole sound as 48 kHz, the
// video's packets as the file times them, and the picture a seek lands on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace video_test {

struct DecodedPicture {
  double time = 0;           // seconds, the frame's presentation time
  std::vector<uint8_t> rgb;  // width x height RGB triples
};

struct DecodedVideo {
  std::string video_codec, pixel_format, profile, audio_codec;
  int width = 0, height = 0, audio_rate = 0;
  double duration = 0;                // the container's, seconds, as a player shows it
  int64_t pictures = 0;               // video packets
  std::vector<DecodedPicture> shown;  // the picture on screen at each asked time, in order
  std::vector<float> sound;           // decoded mono samples from the first one that is played
  double sound_start = 0;             // time of sound[0]
};

// `picture_times` (seconds, rising) are the moments whose pictures to decode; with none and
// `with_sound` false the file's packets are only counted, which is fast for a whole show.
DecodedVideo read_video(const std::filesystem::path& file, const std::vector<double>& picture_times,
                        bool with_sound);

struct VideoPacket {
  double time = 0;      // presentation time, seconds
  double duration = 0;  // seconds, as the file stores it (0 where it stores none)
  bool key = false;
};

struct VideoPackets {
  std::vector<VideoPacket> packets;  // in presentation order
  double end = 0;  // where the container says the video stream ends, seconds (0: it does not say)
  double frame_rate = 0;  // the stream's, as libavformat reads it (ffprobe's r_frame_rate)
};

// The video packets as the demuxer gives them, durations included: where the file stores
// none, what libavformat makes of it.
VideoPackets read_video_packets(const std::filesystem::path& file);

// Which picture a seek shows.
enum class SeekShows {
  first_picture_from,  // the first picture that starts at or after the time, as ffmpeg -ss does
  picture_on_screen,   // the picture on screen at the time: the last that starts at or before it
};

// A seek to `time` as a player makes it: the file is entered at the key frame at or before
// `time` and decoded from there. Throws where the seek lands after `time`.
DecodedPicture seek_picture(const std::filesystem::path& file, double time, SeekShows shows);

// Resamples 48 kHz sound to the chip's rate, crystal / 288, as the recorder resampled it the
// other way.
std::vector<float> to_chip_rate(const std::vector<float>& sound_48k);

}  // namespace video_test
