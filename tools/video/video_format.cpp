// The three containers. Text of 9 x 16 dots in 16 colours has coloured glyphs one dot wide,
// so every container keeps full chroma (4:4:4): halving the colour resolution would bleed a
// red letter on blue into a purple smudge.
//   WebM, MKV: VP9 profile 1 (4:4:4) and Opus, the codecs WebM allows and browsers play,
//              written by libmatroska, which keeps each picture's duration.
//   MP4:       H.264 High 4:4:4 Predictive (libx264, 4:4:4) and AAC. Players that know only
//              the common 4:2:0 profiles cannot decode it; the colours of the text come first.
// The encoder settings favour speed (a whole show must encode faster than it plays) at a
// quality that keeps the text sharp; static screens cost almost nothing in either codec.
#include "tools/video/video_format.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace video {
namespace {

// VP9 in constant-quality mode (b=0 with crf) at libvpx's fastest settings that still keep
// single-dot text sharp; row-mt and tile columns spread the work over the cores. The recorder
// asks for a key frame at least every 2 s of the show; g only bounds the gap in frames.
// clang-format off
constexpr std::array vp9_options = {
    Option{"deadline", "realtime"}, Option{"cpu-used", "8"},     Option{"crf", "24"},
    Option{"b", "0"},               Option{"row-mt", "1"},       Option{"tile-columns", "2"},
    Option{"g", "1000"},             Option{"threads", "8"},      Option{"lag-in-frames", "0"},
};
// clang-format on
// No B-frames: MP4 times each sample by its decode order, and only with that the same as the
// order shown does each picture keep its own duration and the video end when the show ends.
// clang-format off
constexpr std::array h264_options = {
    Option{"preset", "veryfast"}, Option{"crf", "20"}, Option{"g", "1000"}, Option{"threads", "8"},
    Option{"bf", "0"},
};
// clang-format on
// The index at the front, so that a player on the web can start before the whole file is in.
constexpr std::array mp4_muxer_options = {Option{"movflags", "+faststart"}};

// clang-format off
constexpr std::array formats = {
    VideoFormat{.extension = ".webm", .written_by = ContainerLibrary::libmatroska, .muxer = "webm",
                .video_codec = "libvpx-vp9", .pixel_format = "yuv444p", .video_options = vp9_options,
                .audio_codec = "libopus", .audio_sample_format = "flt", .audio_bit_rate = 96'000,
                .muxer_options = {}},
    VideoFormat{.extension = ".mkv", .written_by = ContainerLibrary::libmatroska, .muxer = "matroska",
                .video_codec = "libvpx-vp9", .pixel_format = "yuv444p", .video_options = vp9_options,
                .audio_codec = "libopus", .audio_sample_format = "flt", .audio_bit_rate = 96'000,
                .muxer_options = {}},
    VideoFormat{.extension = ".mp4", .written_by = ContainerLibrary::libavformat, .muxer = "mp4",
                .video_codec = "libx264", .pixel_format = "yuv444p", .video_options = h264_options,
                .audio_codec = "aac", .audio_sample_format = "fltp", .audio_bit_rate = 128'000,
                .muxer_options = mp4_muxer_options},
};
// clang-format on

}  // namespace

std::optional<VideoFormat> video_format_for(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const VideoFormat& format : formats) {
    if (format.extension == extension) return format;
  }
  return std::nullopt;
}

}  // namespace video
